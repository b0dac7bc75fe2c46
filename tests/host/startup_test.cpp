/*
 * Unit tests for the host's start-up steps. They cover the __lispsp script note, the INI path from
 * -inifile, FPU exception masking, the Windows version check, and main_routine's early exit when
 * no heap block can be had. Args turns a list of strings into the writable, null-terminated argv
 * the scanners take. Tests that change globals such as startup.ini_override, message_box_hook or
 * heap_block_allocator put them back before ending.
 */
#include "host/host.h"
#include "memory/heap.h"
#include "test_support.h"

#include <float.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

struct Args {
    // Pointers are taken only after strings is complete and strings is never changed afterwards,
    // so they stay valid. argc counts the strings, not the final null.
    explicit Args(std::vector<std::string> items) : strings(std::move(items)) {
        for (std::string& s : strings)
            pointers.push_back(s.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(strings.size()); }
    char** argv() { return pointers.data(); }
    std::vector<std::string> strings;
    std::vector<char*> pointers;
};

TEST(ScriptNote, DeletedAlwaysWrittenForTheFirstLscriptWithAValue) {
    test::ScratchDir dir;
    test::InDirectory cwd(dir.path());
    struct Case {
        std::vector<std::string> args;
        const char* note; // nullptr: no note afterwards
    } cases[] = {
        {{}, nullptr},
        {{"-lscript", "start.lsp"}, "start.lsp\n0\n"},
        {{"image.img", "-lscript", "a b.lsp", "-lscript", "second.lsp"}, "a b.lsp\n0\n"},
        {{"-lscript"}, nullptr},
        {{"-LSCRIPT", "x.lsp"}, nullptr}, // options are case-sensitive
        {{"-lscript", ""}, "\n0\n"},
    };
    for (const Case& c : cases) {
        // Each case starts with a stale note, so a case that writes nothing must have deleted it.
        test::write_file("__lispsp", "stale\n0\n");
        Args a(c.args);
        host::write_script_note(a.argc(), a.argv());
        // An empty value still counts as a value: it gives a note whose first line is empty.
        if (c.note) {
            EXPECT_EQ(test::read_file("__lispsp"), c.note);
        } else {
            EXPECT_FALSE(test::file_exists("__lispsp")) << "a stale note never survives a start";
        }
    }
}

TEST(IniOverride, LastOptionWithAValueWins) {
    struct Case {
        std::vector<std::string> args;
        const char* override;
    } cases[] = {
        {{}, ""},
        {{"-inifile", "a.ini"}, "a.ini"},
        {{"-inifile", "a.ini", "x", "-inifile", "b.ini"}, "b.ini"},
        {{"-inifile", "a.ini", "-inifile"}, "a.ini"},
        {{"-Inifile", "a.ini"}, ""},
        {{"-inifile", std::string(300, 'p')}, ""}, // too long: ignored, not cut
        {{"-inifile", std::string(259, 'q')}, nullptr},
    };
    // Per the cases, a trailing -inifile with no value keeps the earlier one, and a 300-character
    // path leaves the buffer empty. A 259-character path is stored whole, so the buffer holds at
    // least 260 bytes.
    for (const Case& c : cases) {
        // Cleared before each case so no expectation depends on the case before it.
        host::startup.ini_override[0] = '\0';
        Args a(c.args);
        host::scan_ini_override(a.argc(), a.argv());
        // A null expectation stands for the 259-character path, which the table can't hold as a
        // literal.
        std::string expected = c.override ? c.override : std::string(259, 'q');
        EXPECT_EQ(std::string(host::startup.ini_override), expected);
    }
    host::startup.ini_override[0] = '\0';
}

TEST(Fpu, AllExceptionsMasked) {
    _control87(0, _MCW_EM); // unmask everything first
    host::mask_fpu_exceptions();
    // _control87(0, 0) only reads the control word; every exception mask bit must be set.
    EXPECT_EQ(_control87(0, 0) & _MCW_EM, unsigned(_MCW_EM));
    volatile double zero = 0.0;
    // volatile stops the compiler from folding the division at build time, so it really runs on
    // the FPU.
    volatile double inf = 1.0 / zero; // would trap if division by zero were unmasked
    EXPECT_GT(inf, 1e308);
}

TEST(VersionCheck, RefusesOnlyNtBefore351) {
    struct Case {
        DWORD platform, major, minor;
        bool refused;
    } cases[] = {
        {VER_PLATFORM_WIN32_NT, 3, 10, true},  {VER_PLATFORM_WIN32_NT, 3, 50, true},
        {VER_PLATFORM_WIN32_NT, 3, 51, false}, {VER_PLATFORM_WIN32_NT, 4, 0, false},
        {VER_PLATFORM_WIN32_NT, 5, 1, false},  {VER_PLATFORM_WIN32_NT, 10, 0, false},
        {VER_PLATFORM_WIN32_NT, 2, 60, true},  {VER_PLATFORM_WIN32_WINDOWS, 3, 10, false},
        {VER_PLATFORM_WIN32s, 3, 10, false},
    };
    // Per the cases, only the NT platform is held to 3.51: NT 3.50 and 2.60 are refused, while
    // Windows and Win32s at 3.10 pass.
    for (const Case& c : cases)
        EXPECT_EQ(host::windows_version_too_old(c.platform, c.major, c.minor), c.refused)
            << c.platform << " " << c.major << "." << c.minor;
}

} // namespace

namespace {

// With no heap to be had even at 1 MB, the main routine says so and returns 1
// before anything else runs.
int boxes_seen;
std::string box_text;
const char* box_caption = "unset";
// The caption pointer itself is kept, so null can be told apart from an empty string; box_caption
// starts as "unset" so a missing call shows.
int capture_box(const char* text, const char* caption, unsigned) {
    ++boxes_seen;
    box_text = text;
    box_caption = caption;
    return IDOK;
}

TEST(MainRoutine, NoHeapAtAllEndsWithTheMessageAndOne) {
    test::ScratchDir dir;
    const std::string ini = dir.file("k.ini");
    strcpy(host::startup.ini_override, ini.c_str());
    lisp::HeapAllocator allocator = lisp::heap_block_allocator;
    // The capture-less lambda converts to a plain function pointer; returning null for any size
    // makes every heap request fail.
    lisp::heap_block_allocator = [](uint32_t) -> void* { return nullptr; };
    host::message_box_hook = capture_box;
    EXPECT_EQ(host::main_routine(), 1);
    // Restored before the checks so later tests run with the real allocator, no box hook and no
    // INI override.
    host::message_box_hook = nullptr;
    lisp::heap_block_allocator = allocator;
    host::startup.ini_override[0] = 0;
    EXPECT_EQ(boxes_seen, 1);
    EXPECT_EQ(box_text, "Not Enough Memory To Start Application.");
    EXPECT_EQ(box_caption, nullptr);
    // The configured size stays in the file: shrinking is for this run only.
    EXPECT_EQ(test::ini_value(ini, "HeapSize"), "16.00");
}

} // namespace
