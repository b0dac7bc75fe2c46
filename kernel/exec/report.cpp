#include "exec/report.h"
#include "console/console.h"
#include "exec/frame.h"
#include "exec/primitive_table.h"
#include "host/host.h"
#include "memory/globals.h"
#include <cstring>

namespace lisp {

const char kKernelVersion[] = "3.0.7";

namespace {

// The report runs after a fault, when any pointer may be bad: it reads
// nothing that the memory manager does not say is there and readable.
bool readable_page(uint32_t address) {
    MEMORY_BASIC_INFORMATION info;
    if (!VirtualQuery(reinterpret_cast<const void*>(address), &info, sizeof info)) return false;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
    return (info.Protect & (PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                            PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

bool readable(uint32_t address, uint32_t size) {
    if (address + size < address) return false;
    return readable_page(address) && readable_page(address + size - 1);
}

uint32_t word(uint32_t address) {
    return *reinterpret_cast<const uint32_t*>(address);
}

// The name of the routine whose kernel frame returns to `ret`: the call or
// jump before it must be an indirect one through the NIL register into one
// of the two tables below NIL.
const char* kernel_frame_name(uint32_t ret) {
    if (ret < 6 || !readable(ret - 6, 6)) return "-unknown-";
    const auto* op = reinterpret_cast<const uint8_t*>(ret - 6);
    if (op[0] != 0xFF || (op[1] != 0x97 && op[1] != 0xA7)) return "-unknown-";
    int32_t disp;
    std::memcpy(&disp, op + 2, sizeof disp);
    if (disp % 4 != 0) return "-unknown-";
    const int32_t primitive = disp - nilrel::kPrimitiveTable;
    if (primitive >= 0 && primitive < (kPrimitiveCount - 1) * 4) {
        const char* name = kPrimitives[primitive / 4].name;
        return name && *name ? name : "-unknown-";
    }
    const int32_t support = disp - nilrel::kSupportTable;
    if (support >= 0 && support < kSupportCount * 4) return kSupportNames[support / 4];
    return "-unknown-";
}

void write_symbol_name(FILE* f, Ref symbol) {
    const Ref name = symbol + sym::kName;
    if (!readable(name, str::kData)) return;
    const uint32_t length = u16_at(name, str::kLength);
    if (length == 0 || !readable(name + str::kData, length)) return;
    const char* bytes = reinterpret_cast<const char*>(name + str::kData);
    // As "%s" would: up to the first zero byte.
    std::fwrite(bytes, 1, strnlen(bytes, length), f);
}

void describe_frame(FILE* f, uint32_t fp, uint32_t marker) {
    if ((marker >> 16) == (g.fixnum_zero >> 16)) {
        const uint32_t k = marker & 0xFFFF;
        switch (k) {
        case F_KERNEL:
            std::fprintf(f, "kernel frame (%s)\n", kernel_frame_name(word(fp + 4)));
            return;
        case F_CATCH:
            std::fputs("catch frame\n", f);
            return;
        case F_TRAP:
            std::fputs("trap frame\n", f);
            return;
        case F_BASE:
            std::fputs("base frame\n", f);
            return;
        case F_OS:
            std::fputs("os frame\n", f);
            return;
        case F_CALLBACK:
            std::fputs("callback frame\n", f);
            return;
        case F_TRAPMOST:
            std::fputs("trap-most frame\n", f);
            return;
        default:
            std::fprintf(f, "unexpected frame code=%x\n", static_cast<unsigned>(k));
            return;
        }
    }
    if (marker >= nil() && marker < g.alloc_ptr && readable(marker, 1)) {
        std::fputs("lisp frame: ", f);
        if ((type_of(marker) & 0x7F) == T_SYMBOL)
            write_symbol_name(f, marker);
        else
            std::fputs("#<non-symbol>", f);
        std::fputs("\n", f);
        return;
    }
    std::fputs("non-lisp frame\n", f);
}

void walk(FILE* f, uint32_t fp) {
    uint32_t resume = 0;
    for (;;) {
        // The walk reads the marker and, for a callback frame, the word below
        // it, the saved frame pointer and the return slot.
        if (fp < 8 || !readable(fp - 8, 16)) {
            std::fprintf(f, "=== backtrace chain broken (%08x)\n", static_cast<unsigned>(fp));
            return;
        }
        const uint32_t marker = word(fp - 4);
        std::fprintf(f, "  fp=%08x resume @=%08x: ", static_cast<unsigned>(fp),
                     static_cast<unsigned>(resume));
        describe_frame(f, fp, marker);
        const bool fixnum_marker = (marker >> 16) == (g.fixnum_zero >> 16);
        if (fixnum_marker && (marker & 0xFFFF) == F_BASE) return;
        const uint32_t next =
            fixnum_marker && (marker & 0xFFFF) == F_CALLBACK ? word(fp - 8) : word(fp);
        resume = word(fp + 4);
        if (next <= fp || next - fp > 2000) {
            std::fprintf(f, "=== backtrace chain broken (%08x)\n", static_cast<unsigned>(next));
            return;
        }
        fp = next;
    }
}

FILE* open_report_file() {
    if (!host::post_mortem_path[0]) return nullptr;
    return std::fopen(host::post_mortem_path, "a");
}

// Kernel code that runs off the end of the stack would otherwise end the run
// without a word: what the system does next has hardly any stack left to
// show anything.
void say_stack_overflow(const EXCEPTION_RECORD& record) {
    if (record.ExceptionCode == EXCEPTION_STACK_OVERFLOW)
        console_diagnostic("Stack overflow in the kernel: see the post-mortem report.");
}

// Set while the filter reports a stack overflow from a stack of its own.
uint32_t faulting_stack = 0;

} // namespace

__attribute__((noinline)) void backtrace(const char* label, uint32_t fp, FILE* file) {
    FILE* f = file ? file : open_report_file();
    if (!f) return;
    std::fprintf(f, "--Backtrace for %s\n", label);
    if (g.unsafe)
        std::fputs("  ** A garbage collection is in progress.\n"
                   "  ** Lisp symbol names are unreliable.\n",
                   f);
    const uint32_t own = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    // The saved frame pointer in this routine's frame is its caller's.
    const uint32_t caller = word(own);
    const uint32_t origin = faulting_stack ? faulting_stack : own;
    if (!fp) {
        fp = caller;
    } else if ((fp > origin ? fp - origin : origin - fp) > 0x10000) {
        std::fprintf(f,
                     " frame pointer value in exception block  %x is out of bounds\n"
                     " Using current frame pointer value\n",
                     static_cast<unsigned>(fp));
        fp = caller;
    }
    walk(f, fp);
    std::fputs("=== end backtrace\n", f);
    if (!file) std::fclose(f);
}

LONG write_post_mortem_report(EXCEPTION_POINTERS* info) {
    if (g.report_written || !info || !info->ExceptionRecord) return EXCEPTION_CONTINUE_SEARCH;
    const EXCEPTION_RECORD& record = *info->ExceptionRecord;
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_STACK_OVERFLOW:
        break;
    default:
        // Not a fault this report describes (a breakpoint a debugger takes,
        // an exception the hook library raises and handles): it must not use
        // up the one report that a real fault after it is owed.
        return EXCEPTION_CONTINUE_SEARCH;
    }
    g.report_written = 1;
    FILE* f = open_report_file();
    if (!f) {
        say_stack_overflow(record);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    SYSTEMTIME now;
    GetLocalTime(&now);
    std::fprintf(f, ">>Brindle CL for Windows Exception Report %02u/%02u/%02u %02u:%02u:%02u.\n",
                 now.wMonth, now.wDay, now.wYear % 100u, now.wHour, now.wMinute, now.wSecond);
    std::fprintf(f, "  ZKV Kernel version: %s\n", kKernelVersion);
    std::fprintf(f, "  Execution address = 0x%08x: ",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(record.ExceptionAddress)));
    switch (record.ExceptionCode) {
    case EXCEPTION_ACCESS_VIOLATION:
        std::fprintf(
            f, "Invalid %s Access to 0x%08x\n",
            record.NumberParameters >= 2 && record.ExceptionInformation[0] ? "Write" : "Read",
            static_cast<unsigned>(record.NumberParameters >= 2 ? record.ExceptionInformation[1]
                                                               : 0));
        break;
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
        std::fputs("Divide-by-0\n", f);
        break;
    case EXCEPTION_STACK_OVERFLOW:
        std::fputs("Stack Overflow\n", f);
        break;
    default:
        std::fputs("Illegal Instruction\n", f);
        break;
    }
    if (record.ExceptionCode == EXCEPTION_STACK_OVERFLOW && info->ContextRecord)
        faulting_stack = info->ContextRecord->Esp;
    backtrace("exception", info->ContextRecord ? info->ContextRecord->Ebp : 0, f);
    faulting_stack = 0;
    std::fclose(f);
    say_stack_overflow(record);
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace lisp
