// The kernel's own top level run in this process: forms typed into the
// console are read, evaluated and printed; every kernel error code raised
// through KERNEL-ERROR prints its line and the loop goes on with the next
// form; EXIT-TO-SHELL ends the run.
#include "../kernel/heap_fixture.h"
#include "../kernel/lisp_call.h"
#include "console/console.h"
#include "console/console_state.h"
#include "data/symbols.h"
#include "exec/lisp_entry.h"
#include "host/host.h"
#include <string>

using namespace lisp;

namespace {

Ref symbol(const char* name) {
    return intern_bytes(reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

std::vector<uint8_t> le32(uint32_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16),
            static_cast<uint8_t>(v >> 24)};
}

std::vector<uint8_t> operator+(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const std::vector<uint8_t> kStoreReturn = {0x8F, 0x45, 0x04}; // pop [ebp+4]
std::vector<uint8_t> jump_to_kernel_error() {                 // jmp [edi + entry 123]
    return std::vector<uint8_t>{0xFF, 0xA7} + le32(nilrel::kPrimitiveTable + 4 * 123);
}

class TopLevel : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        test::ensure_heap();
        host::startup.argc = 0;
        host::startup.argv = nullptr;
        // (RAISE code object) enters KERNEL-ERROR as compiled code does, with
        // the code in eax and the object in ebx, from its own Lisp frame.
        define("RAISE", kStoreReturn + std::vector<uint8_t>{0x8B, 0x45, 0xF4, 0x8B, 0x5D, 0xF0} +
                            jump_to_kernel_error());
        // The object register holds a word that is no object.
        define("RAISE-WILD", kStoreReturn + std::vector<uint8_t>{0x8B, 0x45, 0xF4, 0xBB} +
                                 le32(0x10) + jump_to_kernel_error());
        // Calls CALL-DLL (a primitive this kernel lacks) straight through the
        // table.
        define("CALL-MISSING", kStoreReturn + std::vector<uint8_t>{0x8B, 0x45, 0xF4, 0xFF, 0x97} +
                                   le32(nilrel::kPrimitiveTable + 4 * find_primitive("CALL-DLL")) +
                                   std::vector<uint8_t>{0xC9, 0xC3}); // leave; ret
    }
    static void define(const char* name, const std::vector<uint8_t>& machine) {
        Roots<1> r;
        r[0] = symbol(name);
        const Ref co = test::make_code_object(machine);
        slot(r[0], sym::kFunction) = co;
    }
    void TearDown() override {
        slot(g.sym[S_SYS_ERROR], sym::kFunction) = g.undefined_function;
        close_console();
        console_state.input.clear();
        console_state.position = 0;
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&m);
    }
    // Types `forms` and runs the top level until the last form, which must
    // be (exit-to-shell), ends it; returns what it wrote.  The output goes to
    // a file, as with -dlgout, so the window does not slow the run down.
    static std::string run(const std::string& forms) {
        char dir[MAX_PATH];
        GetTempPathA(sizeof dir, dir);
        std::string out = std::string(dir) + "toplevel_test_out.txt";
        char option[] = "-dlgout";
        char* args[] = {option, out.data(), nullptr};
        host::startup.argv = args;
        host::startup.argc = 2;
        console_state.input = forms;
        console_state.position = 0;
        console_state.script_begin = console_state.script_end = 0;
        const size_t before = console_transcript().size();
        enter_lisp();
        EXPECT_FALSE(console_input_pending()) << "the run ended early";
        host::startup.argv = nullptr;
        host::startup.argc = 0;
        return console_transcript().substr(before);
    }
};

TEST_F(TopLevel, ReadsEvaluatesAndPrintsUntilExitToShell) {
    EXPECT_EQ(run("(quote (a b . c))\n(cons 1 2) \"s\"\n(exit-to-shell)"),
              "\r\n> \r\n(A B . C)\r\n> \r\n(1 . 2)\r\n> \r\n\"s\"\r\n> ");
}

TEST_F(TopLevel, EveryErrorCodeIsReportedAndTheLoopGoesOn) {
    struct Case {
        int code;
        const char* object_form;
        const char* printed; // the object as the line shows it
        const char* function;
    } cases[] = {
        {2, "nil", "NIL", "RAISE"},
        // The callee that failed on entry is skipped: its caller is reported,
        // and for a wrong argument count the callee is the object.
        {5, "(quote undefined-thing)", "UNDEFINED-THING", "NIL"},
        {7, "nil", "RAISE", "NIL"},
        {8, "5", "5", "RAISE"},
        {9, "(quote (1 2))", "(1 2 )", "RAISE"},
        {10, "(quote end)", "END", "RAISE"},
        {12, "(quote pi)", "PI", "RAISE"},
        {13, "nil", "NIL", "RAISE"},
        {14, "\"not a function\"", "\"not a function\"", "RAISE"},
        {15, "nil", "NIL", "RAISE"},
        {18, "(quote x)", "X", "RAISE"},
        {31, "nil", "NIL", "RAISE"},
        {32, "(quote (a . b))", "(A . B)", "RAISE"},
        {36, "nil", "NIL", "RAISE"},
        {49, "(quote tag)", "TAG", "RAISE"},
        {53, "nil", "NIL", "RAISE"},
        {56, "-3", "-3", "RAISE"},
        {63, "300", "300", "RAISE"},
        {64, "(quote zzz)", "ZZZ", "RAISE"},
        {65, "t", "T", "RAISE"},
        {66, "nil", "NIL", "RAISE"},
        {67, "nil", "NIL", "RAISE"},
        {68, "(quote :key)", ":KEY", "RAISE"},
        {70, "(quote fn)", "FN", "RAISE"},
        {71, "nil", "NIL", "RAISE"},
        {72, "\"lost.lsp\"", "\"lost.lsp\"", "RAISE"},
        {73, "40000", "#x00009C40", "RAISE"},
        {74, "7", "7", "RAISE"},
        {75, "nil", "NIL", "RAISE"},
        {76, "\"ptr\"", "\"ptr\"", "RAISE"},
        {77, "(quote kind)", "KIND", "RAISE"},
        {100, "(quote (1 . 2))", "(1 . 2)", "RAISE"},
        {241, "nil", "NIL", "RAISE"},
    };
    std::string forms, expected;
    for (const Case& c : cases) {
        forms += "(raise " + std::to_string(c.code) + " " + c.object_form + ")\n";
        expected += "\r\n> \r\nERROR : " + std::to_string(c.code) + " Object = " + c.printed +
                    " Function = " + c.function;
    }
    // Each error returned to the top level, which read the next form.
    EXPECT_EQ(run(forms + "(quote done)\n(exit-to-shell)"), expected + "\r\n> \r\nDONE\r\n> ");
}

std::string repeated(const std::string& piece, int n) {
    std::string s;
    for (int i = 0; i < n; ++i)
        s += piece;
    return s;
}

// Lists of any depth read and print; forms nested deeper than the stack
// allows are refused with the stack-overflow error, every time, and the loop
// goes on.
TEST_F(TopLevel, DeepNestingIsReadAndPrintedAndTooDeepAFormIsAnError) {
    const std::string too_deep = repeated("(cons 1 ", 100000) + "2" + repeated(")", 100000);
    const std::string overflow = "\r\n> \r\nERROR : 71 Object = NIL Function = NIL";
    const std::string forms = too_deep + "\n(cons 1 2)\n" + too_deep + "\n" +
                              // nesting the evaluator can take
                              repeated("(cons 1 ", 1000) + "2" + repeated(")", 1000) + "\n" +
                              // a list 200,000 deep, in its cars
                              "(quote " + repeated("(", 200000) + "z" + repeated(")", 200000) +
                              ")\n" +
                              // printed text longer than the printer's buffer, in one
                              // piece and in many
                              "\"" + repeated("0123456789", 1000) + "\"\n(quote (" +
                              repeated("ab ", 3000) + "))\n(exit-to-shell)";
    const std::string expected =
        overflow + "\r\n> \r\n(1 . 2)" + overflow + "\r\n> \r\n(" + repeated("1 ", 1000) +
        ". 2)\r\n> \r\n" + repeated("(", 200000) + "Z" + repeated(" )", 200000) + "\r\n> \r\n\"" +
        repeated("0123456789", 1000) + "\"\r\n> \r\n(" + repeated("AB ", 3000) + ")\r\n> ";
    const std::string got = run(forms);
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << got.substr(0, 600);
}

TEST_F(TopLevel, AnObjectRegisterThatHoldsNoObjectIsReportedAsNil) {
    EXPECT_EQ(run("(raise-wild 9)\n(exit-to-shell)"),
              "\r\n> \r\nERROR : 9 Object = NIL Function = RAISE-WILD\r\n> ");
}

TEST_F(TopLevel, AFormWithTheWrongCountForAFixedArityPrimitiveIsRefused) {
    // CONS takes two: with one it would take a kernel stack word for its
    // first argument.  More than it takes is refused as well.
    EXPECT_EQ(run("(cons 1)\n(cons 1 2 3)\n(symbol-name)\n(cons 1 2)\n(exit-to-shell)"),
              "\r\n> \r\nERROR : 7 Object = CONS Function = NIL"
              "\r\n> \r\nERROR : 7 Object = CONS Function = NIL"
              "\r\n> \r\nERROR : 7 Object = SYMBOL-NAME Function = NIL"
              "\r\n> \r\n(1 . 2)\r\n> ");
}

TEST_F(TopLevel, AMissingPrimitiveNamesItselfAndReportsItsCaller) {
    EXPECT_EQ(run("(call-dll (quote (1)))\n(call-missing (quote (1)))\n(exit-to-shell)"),
              "\r\n> The primitive CALL-DLL (entry 127) is not in this kernel.\r\n"
              "\r\nERROR : 5 Object = CALL-DLL Function = NIL"
              "\r\n> The primitive CALL-DLL (entry 127) is not in this kernel.\r\n"
              "\r\nERROR : 5 Object = CALL-DLL Function = CALL-MISSING\r\n> ");
}

// SYS-ERROR's function records what it receives and returns.
uint32_t sys_error_args[4];

TEST_F(TopLevel, SysErrorReceivesCodeObjectAndFunctionAndItsReturnRestartsTheLoop) {
    auto store = [](int i) {
        return std::vector<uint8_t>{0xA3} + le32(reinterpret_cast<uint32_t>(&sys_error_args[i]));
    };
    define("SYS-ERROR", kStoreReturn + std::vector<uint8_t>{0x89, 0x0D} +
                            le32(reinterpret_cast<uint32_t>(&sys_error_args[0])) +
                            std::vector<uint8_t>{0x8B, 0x45, 0xF4} + store(1) + // first
                            std::vector<uint8_t>{0x8B, 0x45, 0xF0} + store(2) + // second
                            std::vector<uint8_t>{0x8B, 0x45, 0xEC} + store(3) + // third
                            std::vector<uint8_t>{0xC9, 0xC3});
    std::memset(sys_error_args, 0, sizeof sys_error_args);
    EXPECT_EQ(run("(raise 9 5)\n(exit-to-shell)"), "\r\n> \r\n> ");
    EXPECT_EQ(sys_error_args[0], 3u);
    EXPECT_EQ(sys_error_args[1], make_fixnum(9));
    EXPECT_EQ(sys_error_args[2], make_fixnum(5));
    EXPECT_EQ(sys_error_args[3], symbol("RAISE"));
    // With no Lisp frame on the stack the function is NIL.
    EXPECT_EQ(run("zzz-unbound\n(exit-to-shell)"), "\r\n> \r\n> ");
    EXPECT_EQ(sys_error_args[1], make_fixnum(64));
    EXPECT_EQ(sys_error_args[2], symbol("ZZZ-UNBOUND"));
    EXPECT_EQ(sys_error_args[3], nil());
}

} // namespace
