/*
 * Tests the host's hook-library support. It checks the calling thunks, which must keep the stack
 * balanced under both calling conventions, and the call_* helpers, which fall back to calling the
 * routine directly when no hook entry is loaded. It also covers loading a library named by
 * -hookdll and looking up entries in a library that lacks some of them. The HookLibrary fixture
 * runs each test in a scratch directory as the current directory, so the hook's log file lands
 * there. After each test it resets host::hooks, so loaded entries never leak into the next test.
 */
#include "host/host.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The two __stdcall helpers pop their own arguments and the two __cdecl ones leave that to the
// caller. Each result encodes its arguments, e.g. std2(4,5) = 4*10+5 = 45 and c2(4,5) = 4*100+5 =
// 405, so a swapped or dropped argument shows up in the result as well as in the stack check.
uint32_t __stdcall std1(uint32_t a) { return a + 1; }
uint32_t __stdcall std2(uint32_t a, uint32_t b) { return a * 10 + b; }
uint32_t __cdecl c1(uint32_t a) { return a + 2; }
uint32_t __cdecl c2(uint32_t a, uint32_t b) { return a * 100 + b; }

// The thunks must leave the stack pointer where it was, whether the callee
// popped its arguments or not.
TEST(HookThunks, StackPointerSurvivesEitherConvention) {
    uint32_t before, after, r1, r2, r3, r4;
    // ESP is read with inline asm before and after all four calls; a thunk that popped too much or
    // too little would leave the two readings different.
    asm volatile("mov %%esp, %0" : "=r"(before));
    r1 = host_call_1(reinterpret_cast<const void*>(&std1), 4);
    r2 = host_call_2(reinterpret_cast<const void*>(&std2), 4, 5);
    r3 = host_call_1(reinterpret_cast<const void*>(&c1), 4);
    r4 = host_call_2(reinterpret_cast<const void*>(&c2), 4, 5);
    asm volatile("mov %%esp, %0" : "=r"(after));
    EXPECT_EQ(before, after);
    EXPECT_EQ(r1, 5u);
    EXPECT_EQ(r2, 45u);
    EXPECT_EQ(r3, 6u);
    EXPECT_EQ(r4, 405u);
}

int routine_42() { return 42; }
uint32_t plus_one(uint32_t a) { return a + 1; }
uint32_t seven() { return 7; }

class HookLibrary : public ::testing::Test {
protected:
    // Assigning a default Hooks clears every entry and has_filter, so the next test starts on the
    // no-library path.
    void TearDown() override { host::hooks = host::Hooks{}; }
    test::ScratchDir dir;
    // cwd is declared after dir, so it is built once the directory exists. Members are destroyed
    // in reverse order, so it restores the old directory before dir removes the scratch folder.
    test::InDirectory cwd{dir.path()};
};

TEST_F(HookLibrary, WithoutLibraryTheRoutinesAreCalledDirectly) {
    // With hooks empty, each call_* helper calls the routine itself, so results carry no mark, and
    // the message filter reports 0.
    EXPECT_EQ(host::call_lisp_wrapper(routine_42), 42);
    EXPECT_EQ(host::call_catch_wrapper(plus_one, 9), 10u);
    EXPECT_EQ(host::call_exception_wrapper(seven), 7u);
    MSG m = {};
    EXPECT_EQ(host::call_message_filter(&m), 0);
}

TEST_F(HookLibrary, AllEntriesWithEitherConvention) {
    // The same checks run against both HOOK_STDCALL_DLL and HOOK_CDECL_DLL, so the host's calls
    // must work whichever convention the library's entries use.
    for (const char* dll : {HOOK_STDCALL_DLL, HOOK_CDECL_DLL}) {
        std::string path = test::windows_path(dll);
        char option[] = "-hookdll";
        char* argv[] = {option, path.data(), nullptr};
        host::load_hook_library(2, argv);
        ASSERT_NE(host::hooks.lisp_wrapper, nullptr) << dll;
        EXPECT_NE(host::hooks.catch_wrapper, nullptr);
        EXPECT_NE(host::hooks.exception_wrapper, nullptr);
        EXPECT_TRUE(host::hooks.has_filter);

        EXPECT_EQ(host::call_lisp_wrapper(routine_42), 42);
        // The test hook's CatchWrapper adds 0x10000 and ExceptionWrapper adds 0x20000. So 9 goes
        // through plus_one to 10 and comes back as 0x1000A, which proves the wrapper ran rather
        // than the direct call.
        EXPECT_EQ(host::call_catch_wrapper(plus_one, 9), 0x10000u + 10);
        EXPECT_EQ(host::call_exception_wrapper(seven), 0x20000u + 7);
        MSG timer = {};
        timer.message = WM_TIMER;
        MSG paint = {};
        paint.message = WM_PAINT;
        // The test hook's MessageFilter returns nonzero only for WM_TIMER, so the timer message
        // counts as consumed and the paint message does not.
        EXPECT_NE(host::call_message_filter(&timer), 0);
        EXPECT_EQ(host::call_message_filter(&paint), 0);
        // Cleared between the two DLLs so the second library's entries are checked starting from
        // an empty table.
        host::hooks = host::Hooks{};
    }
    // LispWrapper appends to this log on every call in the scratch directory, so a "result 42"
    // line shows that routine_42 ran through the hook.
    std::string log = test::read_file("hook_log.txt");
    EXPECT_NE(log.find("result 42"), std::string::npos) << log;
}

TEST_F(HookLibrary, MissingEntriesStayAbsent) {
    // This skips option parsing: the module is loaded here and find_hook_entries is called on it
    // directly.
    HMODULE partial = LoadLibraryA(test::windows_path(HOOK_PARTIAL_DLL).c_str());
    ASSERT_NE(partial, nullptr);
    host::find_hook_entries(partial);
    EXPECT_NE(host::hooks.lisp_wrapper, nullptr);
    EXPECT_EQ(host::hooks.message_filter, nullptr);
    EXPECT_EQ(host::hooks.catch_wrapper, nullptr);
    EXPECT_EQ(host::hooks.exception_wrapper, nullptr);
    EXPECT_FALSE(host::hooks.has_filter);
    // With no CatchWrapper found, the call falls back to plus_one itself: 1 becomes 2, with no
    // 0x10000 mark.
    EXPECT_EQ(host::call_catch_wrapper(plus_one, 1), 2u);
}

TEST_F(HookLibrary, OnlyTheFirstOptionWithAValueCounts) {
    std::string good = test::windows_path(HOOK_CDECL_DLL);
    char option[] = "-hookdll";
    char missing[] = "Z:\\no\\such\\hook.dll";
    // The second one would fail to load and end the process.
    char* argv[] = {option, good.data(), option, missing, nullptr};
    host::load_hook_library(4, argv);
    EXPECT_NE(host::hooks.lisp_wrapper, nullptr);

    host::hooks = host::Hooks{};
    char* last[] = {option, nullptr}; // an option without a value is ignored
    // With argc 1 the option is the last argument, so it has no value to read and no library is
    // loaded.
    host::load_hook_library(1, last);
    EXPECT_EQ(host::hooks.lisp_wrapper, nullptr);
}

} // namespace
