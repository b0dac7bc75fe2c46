// Runs kernel.exe (and the box probe) as a user would and checks exit codes,
// files and the message boxes they show.  Every box is found, read and
// answered here, so no run can hang on one.
#include "test_support.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

// default_button is the id of whichever found button has the default-push style, or 0 if none
// does.
struct Box {
    std::string caption, text;
    bool has_ok = false, has_yes = false, has_no = false;
    int default_button = 0;
};

struct Outcome {
    // exit_code starts at a marker value, which stays when the process could not be started.
    DWORD exit_code = 0xDEADBEEF;
    std::vector<Box> boxes;
    int image_dialogs = 0; // the image selection dialog, cancelled each time
};

using Answer = std::function<int(const Box&)>;

// The default answer for run: press OK on every box.
int press_ok(const Box&) {
    return IDOK;
}

Box read_box(HWND w) {
    Box b;
    char buf[512];
    // GetWindowTextA cuts the caption to fit the 512-byte buffer and terminates it.
    GetWindowTextA(w, buf, sizeof buf);
    b.caption = buf;
    // The body text is taken to be the dialog's longest Static text.
    b.text = test::longest_static_text(w);
    const int ids[] = {IDOK, IDYES, IDNO};
    for (int id : ids) {
        HWND button = GetDlgItem(w, id);
        if (!button) continue;
        (id == IDOK ? b.has_ok : id == IDYES ? b.has_yes : b.has_no) = true;
        // The low four bits of a button's style hold its type, which tells a default push button
        // apart from a plain one.
        if ((GetWindowLongA(button, GWL_STYLE) & 0xF) == BS_DEFPUSHBUTTON) b.default_button = id;
    }
    return b;
}

// Starts exe with args in cwd, then polls every 50 ms until it exits. Each new dialog is answered
// once: two known dialogs, told apart by their control ids, get fixed actions, and every other box
// is read and answered through answer. After 90 seconds it fails the test and kills the process
// with exit code 99.
Outcome run(const std::string& exe, const std::string& args, const std::string& cwd,
            const Answer& answer = press_ok) {
    Outcome result;
    // The program path is quoted as the first word so paths with spaces stay whole; args are
    // appended as written.
    std::string line = "\"" + exe + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    // CreateProcessA may modify the command-line buffer, so the writable line.data() is passed
    // rather than a constant string.
    if (!CreateProcessA(exe.c_str(), line.data(), nullptr, nullptr, FALSE, 0, nullptr, cwd.c_str(),
                        &si, &pi)) {
        ADD_FAILURE() << "cannot start " << exe << ": " << GetLastError();
        return result;
    }
    // Windows already acted on are remembered, because a posted message may not have closed a
    // window before the next poll finds it again.
    std::set<HWND> answered;
    DWORD start = GetTickCount();
    while (WaitForSingleObject(pi.hProcess, 50) == WAIT_TIMEOUT) {
        // Unsigned subtraction gives the right elapsed time even if the tick count wraps between
        // the two reads.
        if (GetTickCount() - start > 90000) {
            ADD_FAILURE() << "timed out: " << line;
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 5000);
            break;
        }
        for (HWND w : test::dialogs_of(pi.dwProcessId)) {
            if (answered.count(w)) continue;
            // The kernel's console: with nothing to do, the run ends when a
            // person closes it.
            if (GetDlgItem(w, 514) && GetDlgItem(w, 515)) {
                PostMessageA(w, WM_CLOSE, 0, 0);
                answered.insert(w);
                continue;
            }
            // The image selection dialog (an empty command line without an
            // ImageName): cancelled, so the kernel starts without an image.
            if (GetDlgItem(w, 273) && GetDlgItem(w, 274) && GetDlgItem(w, 288)) {
                // Counted so a test can check how many times the kernel asked for an image.
                ++result.image_dialogs;
                // Posts the same WM_COMMAND a real click on control 273 would send, with that
                // control's handle as lParam.
                PostMessageA(w, WM_COMMAND, MAKEWPARAM(273, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(w, 273)));
                answered.insert(w);
                continue;
            }
            Sleep(100); // let the box finish laying itself out
            Box b = read_box(w);
            result.boxes.push_back(b);
            // answer picks the button id. The click is posted, not sent, so this thread never
            // blocks on the child's message loop.
            int id = answer(b);
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(w, id)));
            answered.insert(w);
        }
    }
    // After a timeout this reads 99, or STILL_ACTIVE if the process had not ended within the
    // 5-second wait.
    GetExitCodeProcess(pi.hProcess, &result.exit_code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

// Built once when the test program starts. windows_path turns a path that starts with '/' into a
// Z: drive path.
const std::string kernel = test::windows_path(KERNEL_EXE);

// The program is copied into the scratch directory because the default INI is written beside it.
// The pre-made __lispsp note checks that start-up removes an old note.
TEST(KernelProcess, FirstRunWritesDefaultIniBesideTheProgram) {
    test::ScratchDir dir;
    std::string exe = dir.file("kernel.exe");
    ASSERT_TRUE(CopyFileA(kernel.c_str(), exe.c_str(), FALSE));
    test::write_file(dir.file("__lispsp"), "stale.lsp\n0\n");

    Outcome r = run(exe, "", dir.path());
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_EQ(r.image_dialogs, 1) << "nothing on the command line: the image is asked for";
    EXPECT_FALSE(test::file_exists(dir.file("__lispsp"))) << "a stale note never survives";
    std::string ini = dir.file("Brindle.INI");
    ASSERT_TRUE(test::file_exists(ini));
    // "<missing>" is ini_value's default for an absent key, so those two keys must not be written
    // at all; ImageName must be present but empty.
    const std::pair<const char*, const char*> expected[] = {
        {"HeapSize", "16.00"},
        {"GC_Space", "0.25"},
        {"No_of_Generations", "4"},
        {"Promote_After_GCs", "3"},
        {"GCs_Per_Generation", "6"},
        {"Dynamic_GC", "0"},
        {"Explicit_GC", "-1"},
        {"Post_Mortem_Dump_Path", "<missing>"},
        {"SuppressMouseWarning", "<missing>"},
        {"ImageName", ""},
    };
    for (const auto& [key, value] : expected)
        EXPECT_EQ(test::ini_value(ini, key), value) << key;
}

// The second path holds a space and is quoted. Only that file gets the defaults, and first.ini is
// never created.
TEST(KernelProcess, LastInifileWins) {
    test::ScratchDir dir;
    Outcome r =
        run(kernel,
            "-inifile " + dir.file("first.ini") + " -inifile \"" + dir.file("sec ond.ini") + "\"",
            dir.path());
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_EQ(test::ini_value(dir.file("sec ond.ini"), "HeapSize"), "16.00");
    EXPECT_FALSE(test::file_exists(dir.file("first.ini")));
}

// LispWrapper runs the main routine: it sees the script note the start-up
// wrote, the note is gone once the routine has ended, and the result is 0.
TEST(KernelProcess, HookLibraryWrapsTheMainRoutine) {
    // The partial hook lacks the other entries but still exports LispWrapper, so the main routine
    // is wrapped in all three runs.
    for (const char* dll : {HOOK_STDCALL_DLL, HOOK_CDECL_DLL, HOOK_PARTIAL_DLL}) {
        test::ScratchDir dir;
        Outcome r = run(kernel,
                        "-inifile " + dir.file("k.ini") + " -hookdll " + test::windows_path(dll) +
                            " -lscript \"my script.lsp\"",
                        dir.path());
        EXPECT_EQ(r.exit_code, 0u) << dll;
        EXPECT_TRUE(r.boxes.empty());
        // The hook writes the note's newlines as '|', so "my script.lsp|0|" is the note "my
        // script.lsp\n0\n".
        EXPECT_EQ(test::read_file(dir.file("hook_log.txt")),
                  "LispWrapper\nbefore: [my script.lsp|0|]\nafter: no note\nresult 0\n")
            << dll;
        EXPECT_FALSE(test::file_exists(dir.file("__lispsp")));
    }
}

TEST(KernelProcess, HookLibraryThatFailsToLoadEndsTheRun) {
    test::ScratchDir dir;
    std::string missing = dir.file("nohook.dll");
    Outcome r = run(kernel, "-inifile " + dir.file("k.ini") + " -hookdll " + missing, dir.path());
    EXPECT_EQ(r.exit_code, 1u);
    ASSERT_EQ(r.boxes.size(), 1u);
    EXPECT_EQ(r.boxes[0].caption, "Zkvpc Startup Error");
    EXPECT_EQ(r.boxes[0].text, "The hookdll \"" + missing + "\" failed to load to due error 126\n");
    EXPECT_TRUE(r.boxes[0].has_ok);
    EXPECT_FALSE(test::file_exists(dir.file("k.ini"))) << "the main routine never ran";
}

TEST(KernelProcess, OptionWithoutValueIsIgnored) {
    test::ScratchDir dir;
    // "-hookdll" is the last argument and so has no value. The run goes on as if it were absent
    // and writes its INI.
    Outcome r = run(kernel, "-inifile " + dir.file("k.ini") + " -hookdll", dir.path());
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(r.boxes.empty());
    EXPECT_TRUE(test::file_exists(dir.file("k.ini")));
}

TEST(KernelProcess, MouseDriverWarning) {
    // The load line stays set for the whole test and is restored when driver is destroyed, so
    // every kernel run in between sees it.
    test::LoadLineOverride driver("C:\\MOUSE\\POINTER.EXE");
    test::ScratchDir dir;
    std::string ini = dir.file("m.ini");
    const std::string args = "-inifile " + ini;

    // Three runs share one INI: No leaves it unchanged, Yes writes the suppression, and the third
    // run shows no box at all.
    Outcome no = run(kernel, args, dir.path(), [](const Box&) { return IDNO; });
    EXPECT_EQ(no.exit_code, 0u);
    ASSERT_EQ(no.boxes.size(), 1u);
    const Box& b = no.boxes[0];
    EXPECT_EQ(b.caption, "Brindle CL for Windows Warning");
    EXPECT_EQ(b.text,
              "Brindle CL for Windows has detected that a file POINTER.EXE is being LOADed into "
              "Windows.  Such a file is typically part of a mouse driver package.  There is a "
              "known problem with the Microsoft Mouse driver version 9.01 and Win32 "
              "applications, and you may receive a message about a GP fault in GROWSTUB.  If "
              "this occurs, click \"Close\" on that dialog box to make that message go away.  "
              "After that Brindle CL will function without problem.  To prevent this problem "
              "from occuring in the future, you can remove the POINTER.EXE filename from the "
              "\"LOAD=\" statement in the [windows] section in the system WIN.INI.\n\nYou can "
              "suppress the message you are reading now in future Brindle CL invocations by "
              "setting the \"SuppressMouseWarning\" entry to \"Yes\" in BRINDLE.INI or by "
              "clicking the \"Yes\" button below.");
    EXPECT_TRUE(b.has_yes);
    EXPECT_TRUE(b.has_no);
    EXPECT_FALSE(b.has_ok);
    // With No as the default button, pressing Enter keeps the warning.
    EXPECT_EQ(b.default_button, IDNO);
    EXPECT_EQ(test::ini_value(ini, "SuppressMouseWarning"), "<missing>");

    Outcome yes = run(kernel, args, dir.path(), [](const Box&) { return IDYES; });
    EXPECT_EQ(yes.exit_code, 0u);
    EXPECT_EQ(yes.boxes.size(), 1u);
    EXPECT_EQ(test::ini_value(ini, "SuppressMouseWarning"), "Yes");

    Outcome quiet = run(kernel, args, dir.path());
    EXPECT_EQ(quiet.exit_code, 0u);
    EXPECT_TRUE(quiet.boxes.empty());
}

// The kernel's other boxes, shown by a probe linked with the kernel library.
TEST(KernelBoxes, FatalAndFailureMessages) {
    // Each case names the probe argument, the one OK box it must show and the exit code the probe
    // must end with.
    struct Case {
        const char* which;
        const char* caption;
        const char* text;
        DWORD exit_code;
    } cases[] = {
        {"version", "ZKV Critical Error",
         "Brindle CL for Windows under Windows NT requires Windows NT 3.51 (or later)", 1},
        {"codesize", "ZKV Critical Error",
         "Can not GC code objects larger than 32K in this version.  Lisp is Quitting.", 0xFFFFFFFF},
        {"memory", "Error", "Out of Memory. The Application is Quitting.", 0},
        {"load", "Error", "Image Loading Failed. The Application is Quitting.", 0},
        {"save", "Error", "Image Saving Failed. Is the Disk Full ?", 0},
    };
    test::ScratchDir dir;
    for (const Case& c : cases) {
        // The probe's whole command line is the case name, and all cases run in one shared scratch
        // directory.
        Outcome r = run(test::windows_path(BOX_PROBE_EXE), c.which, dir.path());
        EXPECT_EQ(r.exit_code, c.exit_code) << c.which;
        ASSERT_EQ(r.boxes.size(), 1u) << c.which;
        EXPECT_EQ(r.boxes[0].caption, c.caption) << c.which;
        EXPECT_EQ(r.boxes[0].text, c.text) << c.which;
        EXPECT_TRUE(r.boxes[0].has_ok) << c.which;
    }
}

} // namespace
