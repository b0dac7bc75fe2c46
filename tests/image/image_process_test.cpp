// kernel.exe run twice: the first run makes data and an INTERPRETER with %CG
// and saves images; later runs start from those images, by the command line
// and by the `ImageName` setting, with the heap at another address, and the
// INTERPRETER finds the data, saves the same bytes again and collects.  Then
// the failures a person sees: the boxes, their texts and the exit codes.
#include "../host/test_support.h"
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace {

const std::string kernel = test::windows_path(KERNEL_EXE);
const std::string scripts = test::windows_path(SCRIPT_DIR);

struct Box {
    std::string caption, text;
};
struct Outcome {
    DWORD exit_code = 0xDEADBEEF;
    std::vector<Box> boxes;
};

// Runs the kernel in `dir` with `env` added to the environment; answers every
// message box with OK.  A run that waits for input at its console once its
// work is done (`ends_by_itself` false) has the console closed after a while,
// as a person would close it.
Outcome run(const std::string& args, const std::string& dir,
            const std::vector<std::string>& env = {}, bool ends_by_itself = true) {
    Outcome result;
    for (const std::string& e : env) {
        const size_t eq = e.find('=');
        SetEnvironmentVariableA(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str());
    }
    std::string line = "\"" + kernel + "\" " + args;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    const BOOL started = CreateProcessA(kernel.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                                        nullptr, dir.c_str(), &si, &pi);
    for (const std::string& e : env)
        SetEnvironmentVariableA(e.substr(0, e.find('=')).c_str(), nullptr);
    if (!started) {
        ADD_FAILURE() << "cannot start the kernel: " << GetLastError();
        return result;
    }
    std::set<HWND> answered;
    const DWORD start = GetTickCount();
    DWORD idle_since = 0;
    while (WaitForSingleObject(pi.hProcess, 100) == WAIT_TIMEOUT) {
        if (GetTickCount() - start > 120000) {
            ADD_FAILURE() << "timed out: " << line;
            TerminateProcess(pi.hProcess, 99);
            WaitForSingleObject(pi.hProcess, 5000);
            break;
        }
        for (HWND w : test::dialogs_of(pi.dwProcessId)) {
            if (answered.count(w)) continue;
            if (GetDlgItem(w, 514) && GetDlgItem(w, 515)) {
                if (ends_by_itself) continue;
                if (!idle_since) idle_since = GetTickCount();
                if (GetTickCount() - idle_since > 8000) {
                    PostMessageA(w, WM_CLOSE, 0, 0);
                    answered.insert(w);
                }
                continue;
            }
            Sleep(200);
            Box b;
            char caption[512];
            GetWindowTextA(w, caption, sizeof caption);
            b.caption = caption;
            b.text = test::longest_static_text(w);
            result.boxes.push_back(b);
            PostMessageA(w, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED),
                         reinterpret_cast<LPARAM>(GetDlgItem(w, IDOK)));
            answered.insert(w);
        }
    }
    GetExitCodeProcess(pi.hProcess, &result.exit_code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return result;
}

std::string without_cr(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != '\r') out.push_back(c);
    return out;
}

// The lines that the INTERPRETER printed: the save's result, the address of
// NIL, and the data.
struct InterpreterOutput {
    bool saved = false;
    std::string nil_address, data;
};
InterpreterOutput interpreter_output(const std::string& out) {
    InterpreterOutput r;
    std::vector<std::string> lines;
    std::string line;
    for (char c : without_cr(out) + "\n") {
        if (c == '\n') {
            if (!line.empty()) lines.push_back(line);
            line.clear();
        } else {
            line.push_back(c);
        }
    }
    // The last three printed lines are the INTERPRETER's.
    if (lines.size() < 3) return r;
    r.saved = lines[lines.size() - 3] == "T";
    r.nil_address = lines[lines.size() - 2];
    // The data as the printer writes it, without any blank before a closing
    // parenthesis.
    for (char c : lines[lines.size() - 1]) {
        if (c == ')' && !r.data.empty() && r.data.back() == ' ') r.data.pop_back();
        r.data.push_back(c);
    }
    return r;
}

std::string data_of(const std::string& file) {
    const std::string bytes = test::read_file(file);
    return bytes.size() < 36 ? "" : bytes.substr(36);
}

const char kData[] = "(\"saved text\" 12345 SOME-SYMBOL (NESTED (1 2)) -7)";

class KernelImages : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir = new test::ScratchDir;
        test::write_file(dir->file("first.ini"), "[Brindle CL]\nHeapSize=16\n");
        first = run("-inifile \"" + dir->file("first.ini") + "\" -script \"" + scripts +
                        "\\make_image.lsp\" -dlgout out1.txt",
                    dir->path());
        // The script saves the segments; its INTERPRETER, run as soon as it
        // is defined, saves again.img: the image of the next runs.
        CopyFileA(dir->file("again.img").c_str(), dir->file("world.img").c_str(), FALSE);
    }
    static void TearDownTestSuite() {
        delete dir;
        dir = nullptr;
    }
    static test::ScratchDir* dir;
    static Outcome first;
};
test::ScratchDir* KernelImages::dir = nullptr;
Outcome KernelImages::first;

TEST_F(KernelImages, TheFirstRunSavesAndItsInterpreterRuns) {
    EXPECT_EQ(first.exit_code, 0u);
    EXPECT_TRUE(first.boxes.empty());
    EXPECT_TRUE(test::file_exists(dir->file("world.img")));
    EXPECT_TRUE(test::file_exists(dir->file("seg.img")));
    EXPECT_TRUE(test::file_exists(dir->file("seg.im2")));
    const InterpreterOutput o = interpreter_output(test::read_file(dir->file("out1.txt")));
    EXPECT_TRUE(o.saved);
    EXPECT_EQ(o.data, kData);
}

TEST_F(KernelImages, AnImageOnTheCommandLineStartsElsewhereAndFindsItsData) {
    const std::string before =
        interpreter_output(test::read_file(dir->file("out1.txt"))).nil_address;
    test::write_file(dir->file("second.ini"), "[Brindle CL]\nHeapSize=24\n");
    const Outcome r = run("world.img -inifile \"" + dir->file("second.ini") + "\" -dlgout out2.txt",
                          dir->path(), {"KERNEL_TEST_HEAP_SHIFT=40"});
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(r.boxes.empty());
    const InterpreterOutput o = interpreter_output(test::read_file(dir->file("out2.txt")));
    EXPECT_TRUE(o.saved);
    EXPECT_FALSE(o.nil_address.empty());
    EXPECT_NE(o.nil_address, before) << "the heap must lie elsewhere for this test";
    EXPECT_EQ(o.data, kData);
    // Saved again straight after the load: the very same heap.
    EXPECT_TRUE(data_of(dir->file("again.img")) == data_of(dir->file("world.img")));
}

TEST_F(KernelImages, ImageNameStartsASegmentedImageUnderTheStressSetting) {
    test::write_file(dir->file("third.ini"), "[Brindle CL]\nImageName=seg.img\n");
    const Outcome r = run("-inifile \"" + dir->file("third.ini") + "\" -dlgout out3.txt",
                          dir->path(), {"KERNEL_GC_STRESS=1", "KERNEL_TEST_HEAP_SHIFT=8"});
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(r.boxes.empty());
    const std::string out = without_cr(test::read_file(dir->file("out3.txt")));
    const InterpreterOutput o = interpreter_output(out);
    EXPECT_TRUE(o.saved);
    EXPECT_EQ(o.data, kData);
    // The verifier ran around every collection and said nothing.
    EXPECT_EQ(out.find("Heap check"), std::string::npos) << out;
    EXPECT_EQ(out.find("invalid"), std::string::npos) << out;
}

TEST_F(KernelImages, SysLoadImageHandsTheRunToTheNewInterpreter) {
    const Outcome r = run("-inifile \"" + dir->file("first.ini") + "\" -script \"" + scripts +
                              "\\load_at_run_time.lsp\" -dlgout out4.txt",
                          dir->path());
    EXPECT_EQ(r.exit_code, 0u);
    EXPECT_TRUE(r.boxes.empty());
    const std::string out = without_cr(test::read_file(dir->file("out4.txt")));
    EXPECT_NE(out.find("BEFORE"), std::string::npos) << out;
    EXPECT_EQ(out.find("NOT-REACHED"), std::string::npos) << out;
    const InterpreterOutput o = interpreter_output(out);
    EXPECT_TRUE(o.saved);
    EXPECT_EQ(o.data, kData);
}

TEST_F(KernelImages, FailuresShowTheirBoxes) {
    // An image whose data was cut short still passes the image check.
    const std::string good = test::read_file(dir->file("world.img"));
    test::write_file(dir->file("cut.img"), good.substr(0, good.size() - 100));
    test::write_file(dir->file("fail.ini"), "[Brindle CL]\nImageName=\n");

    const Outcome missing =
        run("missing.img -inifile \"" + dir->file("fail.ini") + "\" -dlgout m.txt", dir->path(), {},
            false);
    EXPECT_EQ(missing.exit_code, 0u);
    ASSERT_EQ(missing.boxes.size(), 1u);
    EXPECT_EQ(missing.boxes[0].caption, "missing.img");
    EXPECT_EQ(missing.boxes[0].text,
              "Missing or corrupt image file.  Possibly inappropriate image version.");

    const Outcome cut =
        run("cut.img -inifile \"" + dir->file("fail.ini") + "\" -dlgout c.txt", dir->path());
    EXPECT_EQ(cut.exit_code, 0u);
    ASSERT_EQ(cut.boxes.size(), 1u);
    EXPECT_EQ(cut.boxes[0].text, "Image Loading Failed. The Application is Quitting.");

    // At run time: a save into a missing folder goes on with NIL, a load of a
    // damaged image ends the run.
    const Outcome at_run_time = run("-inifile \"" + dir->file("fail.ini") + "\" -script \"" +
                                        scripts + "\\image_failures.lsp\" -dlgout f.txt",
                                    dir->path());
    EXPECT_EQ(at_run_time.exit_code, 0u);
    std::string texts;
    for (const Box& b : at_run_time.boxes)
        texts += b.caption + ": " + b.text + "\n";
    ASSERT_EQ(at_run_time.boxes.size(), 2u) << texts;
    EXPECT_EQ(at_run_time.boxes[0].text, "Image Saving Failed. Is the Disk Full ?");
    EXPECT_EQ(at_run_time.boxes[1].text, "Image Loading Failed. The Application is Quitting.");
    const std::string out = without_cr(test::read_file(dir->file("f.txt")));
    EXPECT_NE(out.find("NIL\n"), std::string::npos) << out;
    EXPECT_NE(out.find("17154"), std::string::npos) << out;
    EXPECT_EQ(out.find("NOT-REACHED"), std::string::npos) << out;
    EXPECT_FALSE(test::file_exists(dir->file("no-such-folder\\x.img")));
}

} // namespace
