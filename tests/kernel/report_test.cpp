// The post-mortem report: the backtrace over frame chains laid out by hand,
// and whole reports written by the guard's filter for real processor
// exceptions raised by machine code that sits in a base frame, a Lisp frame
// and a primitive's kernel frame, as compiled code would.
#include "exec/frame.h"
#include "exec/primitive_table.h"
#include "exec/report.h"
#include "heap_fixture.h"
#include "host/host.h"
#include "machine_code.h"
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace lisp;

namespace {

std::string format(const char* f, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* f, ...) {
    char buffer[512];
    va_list args;
    va_start(args, f);
    std::vsnprintf(buffer, sizeof buffer, f, args);
    va_end(args);
    return buffer;
}

std::string temp_path(const char* name) {
    char dir[MAX_PATH];
    GetTempPathA(sizeof dir, dir);
    return std::string(dir) + name;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a text-mode file holds for `text`.
std::string crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

Ref fixnum_marker(int k) {
    return g.fixnum_zero + static_cast<uint32_t>(k);
}

// Instruction bytes that a kernel frame's return address can follow.
uint8_t call_bytes[16][6];
uint32_t after_call(int i, uint8_t op, int32_t disp) {
    call_bytes[i][0] = 0xFF;
    call_bytes[i][1] = op;
    std::memcpy(&call_bytes[i][2], &disp, 4);
    return reinterpret_cast<uint32_t>(&call_bytes[i][6]);
}
int32_t primitive_disp(int index) {
    return nilrel::kPrimitiveTable + 4 * index;
}
int32_t support_disp(int index) {
    return nilrel::kSupportTable + 4 * index;
}

// A frame chain laid out by hand in a block on the caller's stack (the
// backtrace refuses a start far from its own stack).
struct Chain {
    uint32_t words[1100];
    Chain() { std::memset(words, 0, sizeof words); }
    uint32_t fp(int i) { return reinterpret_cast<uint32_t>(&words[i]); }
    void frame(int i, uint32_t marker, uint32_t next, uint32_t ret = 0) {
        words[i - 1] = marker;
        words[i] = next;
        words[i + 1] = ret;
    }
};

std::string backtrace_text(const char* label, uint32_t fp) {
    const std::string path = temp_path("report_test_bt.txt");
    FILE* f = std::fopen(path.c_str(), "wb");
    backtrace(label, fp, f);
    std::fclose(f);
    return read_file(path);
}

class Backtrace : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    void TearDown() override { g.unsafe = 0; }
};

TEST_F(Backtrace, DescribesEveryKindOfFrameAndNamesKernelFrames) {
    Chain c;
    struct Row {
        uint32_t marker;
        uint32_t ret;
        std::string text;
    } rows[] = {
        {fixnum_marker(F_KERNEL), after_call(0, 0x97, primitive_disp(87)), "kernel frame (CONS)"},
        {fixnum_marker(F_KERNEL), after_call(1, 0xA7, primitive_disp(123)),
         "kernel frame (KERNEL-ERROR)"},
        {fixnum_marker(F_KERNEL), after_call(2, 0x97, support_disp(24)),
         "kernel frame (WrongArgsErr)"},
        {fixnum_marker(F_KERNEL), after_call(3, 0x97, primitive_disp(0)), "kernel frame (+)"},
        // Entry 363 has no name, 17 is reserved, 26 is past the support table.
        {fixnum_marker(F_KERNEL), after_call(4, 0x97, primitive_disp(363)),
         "kernel frame (-unknown-)"},
        {fixnum_marker(F_KERNEL), after_call(5, 0x97, primitive_disp(17)),
         "kernel frame (-unknown-)"},
        {fixnum_marker(F_KERNEL), after_call(6, 0x97, support_disp(26)),
         "kernel frame (-unknown-)"},
        {fixnum_marker(F_KERNEL), after_call(7, 0x97, primitive_disp(87) + 2),
         "kernel frame (-unknown-)"},
        {fixnum_marker(F_KERNEL), after_call(8, 0x15, primitive_disp(87)),
         "kernel frame (-unknown-)"},
        {fixnum_marker(F_KERNEL), 0, "kernel frame (-unknown-)"}, // nothing readable before it
        {fixnum_marker(F_CATCH), 0x1001, "catch frame"},
        {fixnum_marker(F_TRAP), 0x1002, "trap frame"},
        {fixnum_marker(F_OS), 0x1003, "os frame"},
        {fixnum_marker(F_TRAPMOST), 0x1004, "trap-most frame"},
        {fixnum_marker(9), 0x1005, "unexpected frame code=9"},
        {fixnum_marker(0xBEEF), 0x1006, "unexpected frame code=beef"},
        {g.sym[S_SYS_ERROR], 0x1007, "lisp frame: SYS-ERROR"},
        {g.undefined_function, 0x1008, "lisp frame: #<non-symbol>"},
        {0x00000010, 0x1009, "non-lisp frame"},
        {g.alloc_ptr, 0x100A, "non-lisp frame"}, // the heap ends below the allocation pointer
        {g.char_zero, 0x100B, "non-lisp frame"}, // a character is no frame marker
    };
    const int n = sizeof rows / sizeof rows[0];
    std::string expected = "--Backtrace for test\n";
    uint32_t resume = 0;
    int i = 0;
    for (; i < n; ++i) {
        const int at = 10 + 20 * i;
        c.frame(at, rows[i].marker, c.fp(at + 20), rows[i].ret);
        expected += format("  fp=%08x resume @=%08x: ", c.fp(at), resume) + rows[i].text + "\n";
        resume = rows[i].ret;
    }
    // A callback frame continues at the os frame in its word -8, skipping
    // the frame that its saved frame pointer names; a base frame ends the walk.
    const int callback = 10 + 20 * i, skipped = callback + 20, os = skipped + 20, base = os + 20;
    c.frame(callback, fixnum_marker(F_CALLBACK), c.fp(skipped), 0x2001);
    c.words[callback - 2] = c.fp(os);
    c.frame(skipped, fixnum_marker(F_CATCH), c.fp(os), 0x2002);
    c.frame(os, fixnum_marker(F_OS), c.fp(base), 0x2003);
    c.frame(base, fixnum_marker(F_BASE), c.fp(base + 20), 0x2004);
    c.frame(base + 20, fixnum_marker(F_CATCH), 0, 0); // never reached
    expected += format("  fp=%08x resume @=%08x: callback frame\n", c.fp(callback), resume);
    expected += format("  fp=%08x resume @=%08x: os frame\n", c.fp(os), 0x2001u);
    expected += format("  fp=%08x resume @=%08x: base frame\n", c.fp(base), 0x2003u);
    expected += "=== end backtrace\n";
    EXPECT_EQ(backtrace_text("test", c.fp(10)), expected);
}

TEST_F(Backtrace, AChainThatDoesNotClimbOrJumpsTooFarIsBroken) {
    struct Case {
        int32_t step; // bytes from the first frame to the next
        bool broken;
    } cases[] = {{2000, false}, {2004, true}, {0, true}, {-16, true}, {4000, true}};
    for (const Case& k : cases) {
        Chain c;
        const uint32_t first = c.fp(20);
        const uint32_t next = first + static_cast<uint32_t>(k.step);
        c.frame(20, fixnum_marker(F_CATCH), next, 0x3000);
        if (!k.broken) c.frame(20 + k.step / 4, fixnum_marker(F_BASE), 0, 0);
        std::string expected =
            "--Backtrace for chain\n" + format("  fp=%08x resume @=00000000: catch frame\n", first);
        if (k.broken)
            expected += format("=== backtrace chain broken (%08x)\n", next);
        else
            expected += format("  fp=%08x resume @=00003000: base frame\n", next);
        expected += "=== end backtrace\n";
        EXPECT_EQ(backtrace_text("chain", first), expected) << k.step;
    }
}

TEST_F(Backtrace, WarnsWhileACollectionIsInProgress) {
    Chain c;
    c.frame(10, fixnum_marker(F_BASE), 0);
    g.unsafe = 1;
    EXPECT_EQ(backtrace_text("gc", c.fp(10)), format("--Backtrace for gc\n"
                                                     "  ** A garbage collection is in progress.\n"
                                                     "  ** Lisp symbol names are unreliable.\n"
                                                     "  fp=%08x resume @=00000000: base frame\n"
                                                     "=== end backtrace\n",
                                                     c.fp(10)));
}

// Calls backtrace(label, fp, file) with ebp set to `caller_fp`, as a caller
// whose frame is that chain would.
using Trampoline = void(__cdecl*)();
Trampoline call_backtrace_from(uint32_t caller_fp, const char* label, uint32_t fp, FILE* file) {
    test::Code code;
    code.b({0x55}) // push ebp
        .b({0xBD})
        .d(caller_fp)                               // mov ebp, caller_fp
        .push_imm(reinterpret_cast<uint32_t>(file)) // arguments, last first
        .push_imm(fp)
        .push_imm(reinterpret_cast<uint32_t>(label))
        .mov_eax(reinterpret_cast<uint32_t>(&backtrace))
        .b({0xFF, 0xD0})                    // call eax
        .b({0x83, 0xC4, 0x0C, 0x5D, 0xC3}); // add esp, 12; pop ebp; ret
    return code.finish<Trampoline>();
}

TEST_F(Backtrace, AFarOrMissingFramePointerIsReplacedByTheCallers) {
    Chain c;
    c.frame(10, fixnum_marker(F_OS), c.fp(30));
    c.frame(30, fixnum_marker(F_BASE), 0);
    const std::string walk = format("  fp=%08x resume @=00000000: os frame\n"
                                    "  fp=%08x resume @=00000000: base frame\n"
                                    "=== end backtrace\n",
                                    c.fp(10), c.fp(30));
    const std::string path = temp_path("report_test_far.txt");
    struct Case {
        uint32_t fp;
        bool message;
    } cases[] = {{c.fp(10) + 0x20000, true}, {c.fp(10) - 0x20000, true}, {0x10, true}, {0, false}};
    for (const Case& k : cases) {
        FILE* f = std::fopen(path.c_str(), "wb");
        call_backtrace_from(c.fp(10), "far", k.fp, f)();
        std::fclose(f);
        std::string expected = "--Backtrace for far\n";
        if (k.message)
            expected += format(" frame pointer value in exception block  %x is out of bounds\n"
                               " Using current frame pointer value\n",
                               k.fp);
        EXPECT_EQ(read_file(path), expected + walk) << std::hex << k.fp;
    }
}

TEST_F(Backtrace, WithoutAFileItAppendsToTheReportFile) {
    Chain c;
    c.frame(10, fixnum_marker(F_BASE), 0);
    const std::string path = temp_path("report_test_append.txt");
    std::ofstream(path, std::ios::binary) << "before\r\n";
    std::strcpy(host::post_mortem_path, path.c_str());
    backtrace("appended", c.fp(10), nullptr);
    EXPECT_EQ(read_file(path),
              "before\r\n" + crlf(format("--Backtrace for appended\n"
                                         "  fp=%08x resume @=00000000: base frame\n"
                                         "=== end backtrace\n",
                                         c.fp(10))));
    // A report file that cannot be opened suppresses the backtrace quietly.
    std::strcpy(host::post_mortem_path, temp_path("no_such_dir\\report.txt").c_str());
    backtrace("lost", c.fp(10), nullptr);
}

// --- whole reports from real exceptions ---------------------------------------

// Where the machine code records its frame pointers.
uint32_t base_fp, lisp_fp, kernel_fp;
// How far the outer handler moves the instruction pointer past the fault.
uint32_t skip_length;
int resumed;

// The handler outside the guard, standing in for the system's: it steps over
// the faulting instruction so the test goes on.
extern "C" EXCEPTION_DISPOSITION __cdecl step_over(EXCEPTION_RECORD* record, void*,
                                                   CONTEXT* context, void*) {
    if (record->ExceptionFlags & (EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND))
        return ExceptionContinueSearch;
    ++resumed;
    context->Eip = reinterpret_cast<DWORD>(record->ExceptionAddress) + skip_length;
    return ExceptionContinueExecution;
}

struct Fault {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t at, length; // the faulting instruction within the bytes
    const char* cause; // null: not a fault the report describes
};

const Fault kFaults[] = {
    {"read", {0xA1, 0x10, 0, 0, 0}, 0, 5, "Invalid Read Access to 0x00000010\n"},
    {"write", {0xA3, 0x24, 0, 0, 0}, 0, 5, "Invalid Write Access to 0x00000024\n"},
    {"divide", {0x31, 0xC9, 0xF7, 0xF1}, 2, 2, "Divide-by-0\n"}, // xor ecx, ecx; div ecx
    {"illegal", {0x0F, 0x0B}, 0, 2, "Illegal Instruction\n"},    // ud2
    {"privileged", {0xF4}, 0, 1, "Illegal Instruction\n"},       // hlt
    {"breakpoint", {0xCC}, 0, 1, nullptr},                       // int3
};

// The faulting primitive is patched into this primitive-table entry.
const char kFaultingPrimitive[] = "PEEK-OBJECT-LONG";

struct Provoker {
    int (*run)();
    uint32_t fault_address; // the faulting instruction
    uint32_t lisp_resume;   // the return address after the call of the primitive
    uint32_t primitive;     // the faulting primitive's code
};

Trampoline current;
int run_current() {
    current();
    return 0;
}

// Machine code: a base frame, a Lisp frame for `identity` that calls the
// primitive through the table copy below NIL, and the primitive, which builds
// its kernel frame and then runs the fault.
Provoker build_provoker(const Fault& fault, Ref identity) {
    test::Code prim;
    prim.b({0x55, 0x89, 0xE5}).push_imm(g.fixnum_zero + F_KERNEL).store_ebp(&kernel_fp);
    const size_t at = prim.size() + fault.at;
    for (uint8_t b : fault.bytes)
        prim.b({b});
    prim.b({0x89, 0xEC, 0x5D, 0xC3}); // mov esp, ebp; pop ebp; ret
    const uint32_t primitive = reinterpret_cast<uint32_t>(prim.finish<Trampoline>());

    test::Code code;
    code.b({0x55, 0x89, 0xE5}) // push ebp; mov ebp, esp
        .store_ebp(&base_fp)
        .push_imm(g.fixnum_zero + F_BASE)
        .b({0x53, 0x56, 0x57})             // push ebx, esi, edi
        .b({0x6A, 0x00, 0x55, 0x89, 0xE3}) // push 0; push ebp; mov ebx, esp
        .push_imm(identity)
        .push_imm(nil())
        .b({0x89, 0xDD}) // mov ebp, ebx
        .store_ebp(&lisp_fp)
        .mov_edi(nil())
        .call_nil_relative(primitive_disp(find_primitive(kFaultingPrimitive)));
    const size_t resume = code.size();
    code.b({0x89, 0xEC, 0x5D})        // mov esp, ebp; pop ebp
        .b({0x8D, 0x65, 0xF0})        // lea esp, [ebp - 16]
        .b({0x5F, 0x5E, 0x5B})        // pop edi, esi, ebx
        .b({0x89, 0xEC, 0x5D, 0xC3}); // mov esp, ebp; pop ebp; ret
    const uint32_t start = reinterpret_cast<uint32_t>(code.finish<Trampoline>());
    current = reinterpret_cast<Trampoline>(start);
    return {run_current, primitive + static_cast<uint32_t>(at),
            start + static_cast<uint32_t>(resume), primitive};
}

std::string date_line(const SYSTEMTIME& t) {
    return format(">>Brindle CL for Windows Exception Report %02u/%02u/%02u %02u:%02u:%02u.\r\n",
                  t.wMonth, t.wDay, t.wYear % 100u, t.wHour, t.wMinute, t.wSecond);
}

class Report : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { test::ensure_heap(); }
    void SetUp() override {
        path_ = temp_path("report_test_dump.txt");
        std::strcpy(host::post_mortem_path, path_.c_str());
        DeleteFileA(path_.c_str());
        g.report_written = 0;
        g.unsafe = 0;
        entry_ = reinterpret_cast<uint32_t*>(nil() + nilrel::kPrimitiveTable +
                                             4 * find_primitive(kFaultingPrimitive));
        saved_entry_ = *entry_;
    }
    void TearDown() override {
        *entry_ = saved_entry_;
        g.unsafe = 0;
        g.report_written = 0;
    }

    // Runs the fault inside the guard (with the outer handler around it) and
    // returns the report that it should have written.
    std::string provoke(const Fault& fault, Ref identity, SYSTEMTIME* before, SYSTEMTIME* after) {
        const Provoker p = build_provoker(fault, identity);
        *entry_ = p.primitive;
        skip_length = static_cast<uint32_t>(fault.length);
        resumed = 0;
        GetLocalTime(before);
        host_run_with_seh([]() { return host::run_guarded(run_current); },
                          reinterpret_cast<const void*>(&step_over));
        GetLocalTime(after);
        EXPECT_EQ(resumed, 1) << fault.name;
        std::string text;
        if (fault.cause)
            text = format("  ZKV Kernel version: 3.0.7\n"
                          "  Execution address = 0x%08x: %s"
                          "--Backtrace for exception\n",
                          p.fault_address, fault.cause);
        if (g.unsafe)
            text += "  ** A garbage collection is in progress.\n"
                    "  ** Lisp symbol names are unreliable.\n";
        text += format("  fp=%08x resume @=00000000: kernel frame (%s)\n"
                       "  fp=%08x resume @=%08x: lisp frame: %s\n"
                       "  fp=%08x resume @=00000000: base frame\n"
                       "=== end backtrace\n",
                       kernel_fp, kFaultingPrimitive, lisp_fp, p.lisp_resume,
                       test::symbol_name(identity).c_str(), base_fp);
        return crlf(text);
    }

    // The file holds exactly one report: its date line is the time just
    // before or just after the fault, the rest is `body`.
    void expect_one_report(const std::string& body, const SYSTEMTIME& before,
                           const SYSTEMTIME& after, const char* name) {
        const std::string file = read_file(path_);
        const size_t line_end = file.find('\n');
        ASSERT_NE(line_end, std::string::npos) << name << ": no report";
        const std::string first = file.substr(0, line_end + 1);
        EXPECT_TRUE(first == date_line(before) || first == date_line(after)) << name << first;
        EXPECT_EQ(file.substr(line_end + 1), body) << name;
    }

    std::string path_;
    uint32_t* entry_ = nullptr;
    uint32_t saved_entry_ = 0;
};

TEST_F(Report, EachFaultWritesOneReportWithItsCauseAndTheBacktrace) {
    for (const Fault& fault : kFaults) {
        if (!fault.cause) continue;
        DeleteFileA(path_.c_str());
        g.report_written = 0;
        SYSTEMTIME before, after;
        const std::string body = provoke(fault, g.sym[S_INTERPRETER], &before, &after);
        expect_one_report(body, before, after, fault.name);
        EXPECT_NE(g.report_written, 0u) << fault.name;
    }
}

TEST_F(Report, OneReportUntilTheFlagIsCleared) {
    SYSTEMTIME before, after, b2, a2;
    const std::string body = provoke(kFaults[0], g.sym[S_SYS_ERROR], &before, &after);
    expect_one_report(body, before, after, "first");
    // A cascade of faults adds nothing to the file.
    provoke(kFaults[1], g.sym[S_SYS_ERROR], &b2, &a2);
    provoke(kFaults[3], g.sym[S_SYS_ERROR], &b2, &a2);
    expect_one_report(body, before, after, "cascade");
    // Once the flag is cleared (as entering a callback does), the next fault
    // is reported again, appended.
    g.report_written = 0;
    const size_t size = read_file(path_).size();
    const std::string second = provoke(kFaults[2], g.sym[S_SYS_ERROR], &b2, &a2);
    const std::string tail = read_file(path_).substr(size);
    EXPECT_TRUE(tail == date_line(b2) + second || tail == date_line(a2) + second) << tail;
}

TEST_F(Report, ABreakpointWritesNothingAndLeavesTheReportForARealFault) {
    SYSTEMTIME before, after;
    provoke(kFaults[5], g.sym[S_INTERPRETER], &before, &after);
    EXPECT_EQ(GetFileAttributesA(path_.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(g.report_written, 0u);
    const std::string body = provoke(kFaults[0], g.sym[S_INTERPRETER], &before, &after);
    expect_one_report(body, before, after, "after the breakpoint");
}

TEST_F(Report, DuringACollectionTheBacktraceWarns) {
    g.unsafe = 1;
    SYSTEMTIME before, after;
    const std::string body = provoke(kFaults[3], g.sym[S_INTERPRETER], &before, &after);
    g.unsafe = 0;
    expect_one_report(body, before, after, "unsafe");
}

TEST_F(Report, AReportFileThatCannotBeOpenedIsSkippedQuietly) {
    std::strcpy(host::post_mortem_path, temp_path("no_such_dir\\dump.txt").c_str());
    SYSTEMTIME before, after;
    provoke(kFaults[0], g.sym[S_INTERPRETER], &before, &after);
    EXPECT_NE(g.report_written, 0u); // the cascade after it stays quiet too
}

// --- a real stack overflow ---------------------------------------------------

// Recursion without end, as kernel code that follows data too deep would run.
volatile int never = -1;
__attribute__((noinline)) int descend(int depth) {
    volatile char frame[256];
    frame[0] = static_cast<char>(depth);
    if (depth == never) return frame[0];
    return descend(depth + 1) + frame[0];
}

// The overflow ends the process that has it, so it runs in a child: this
// program again, for this one test, told the report's path through its
// environment.
constexpr char kChildVariable[] = "REPORT_TEST_OVERFLOW_PATH";

TEST(StackOverflow, KernelCodeRunningOffTheStackIsReportedBeforeTheRunEnds) {
    char path[MAX_PATH];
    if (GetEnvironmentVariableA(kChildVariable, path, sizeof path)) {
        test::ensure_heap();
        std::strcpy(host::post_mortem_path, path);
        g.report_written = 0;
        host::run_guarded([]() { return descend(0); });
        ADD_FAILURE() << "the recursion came back";
        return;
    }
    const std::string report = temp_path("report_test_overflow.txt");
    DeleteFileA(report.c_str());
    SetEnvironmentVariableA(kChildVariable, report.c_str());
    char self[MAX_PATH];
    GetModuleFileNameA(nullptr, self, sizeof self);
    std::string line = std::string("\"") + self +
                       "\" --gtest_filter=StackOverflow.KernelCodeRunningOffTheStackIsReported*";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    ASSERT_TRUE(CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               &si, &pi));
    SetEnvironmentVariableA(kChildVariable, nullptr);
    const DWORD waited = WaitForSingleObject(pi.hProcess, 120000);
    if (waited != WAIT_OBJECT_0) TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    ASSERT_EQ(waited, WAIT_OBJECT_0) << "the child never ended";
    const std::string text = read_file(report);
    EXPECT_EQ(text.find(">>Brindle CL for Windows Exception Report "), 0u) << text.substr(0, 400);
    EXPECT_NE(text.find(": Stack Overflow\r\n--Backtrace for exception\r\n"), std::string::npos)
        << text.substr(0, 400);
    // The backtrace walked the recursion's frames, from where it faulted.
    EXPECT_NE(text.find("  fp="), std::string::npos);
    EXPECT_NE(text.find("=== end backtrace\r\n"), std::string::npos);
    EXPECT_EQ(text.find(">>Brindle", 1), std::string::npos) << "one report only";
}

} // namespace
