// Runs every scripts/NAME.lsp through kernel.exe (-script NAME.lsp -dlgout
// OUT, in a fresh directory so a default configuration is made) and compares
// the console output with scripts/NAME.out.  Carriage returns are ignored in
// the comparison: the output file is written in text mode.
//
// Scripts about deep nesting would be megabytes of parentheses, so a script
// and its expected output may repeat text: {{N*TEXT}} stands for TEXT written
// N times (TEXT runs to the next "}}").  {{N/M*TEXT}} repeats it M times in
// the run with a collection at every allocation, where N would take hours.
// A script containing {{no-stress}} is not run that way at all.
#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>
#include <windows.h>

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string text = s.str(), out;
    for (char c : text)
        if (c != '\r') out.push_back(c);
    return out;
}

std::vector<std::string> scripts() {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA(SCRIPT_DIR "/*.lsp", &found);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        std::string n = found.cFileName;
        names.push_back(n.substr(0, n.size() - 4));
    } while (FindNextFileA(h, &found));
    FindClose(h);
    return names;
}

bool under_gc_stress() {
    char value[8];
    const DWORD n = GetEnvironmentVariableA("KERNEL_GC_STRESS", value, sizeof value);
    return n > 0 && n < sizeof value && value[0] && value[0] != '0';
}

// Expands the repetitions described above; a malformed one is kept as it is.
std::string expand(const std::string& text, bool stress) {
    std::string out;
    size_t at = 0;
    for (;;) {
        const size_t open = text.find("{{", at);
        if (open == std::string::npos) break;
        const size_t close = text.find("}}", open + 2);
        if (close == std::string::npos) break;
        out.append(text, at, open - at);
        const std::string inside = text.substr(open + 2, close - open - 2);
        at = close + 2;
        if (inside == "no-stress") continue;
        const size_t star = inside.find('*');
        char* end = nullptr;
        unsigned long n = std::strtoul(inside.c_str(), &end, 10);
        if (star == std::string::npos || end == inside.c_str()) {
            out.append(text, open, close + 2 - open);
            continue;
        }
        if (*end == '/') {
            const unsigned long m = std::strtoul(end + 1, &end, 10);
            if (stress) n = m;
        }
        if (static_cast<size_t>(end - inside.c_str()) != star) {
            out.append(text, open, close + 2 - open);
            continue;
        }
        const std::string piece = inside.substr(star + 1);
        out.reserve(out.size() + n * piece.size());
        for (unsigned long i = 0; i < n; ++i)
            out += piece;
    }
    out.append(text, at, std::string::npos);
    return out;
}

void write_file(const std::string& path, const std::string& text) {
    std::ofstream f(path, std::ios::binary);
    f << text;
}

BOOL CALLBACK close_windows_of(HWND w, LPARAM process) {
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    if (pid == static_cast<DWORD>(process)) PostMessageA(w, WM_CLOSE, 0, 0);
    return TRUE;
}

// Runs the kernel; returns its exit code, or -1 when it had to be stopped.
// A script that ends in an error has its remaining input abandoned and the
// kernel then waits at the console: once its output is complete, the console
// is closed as a person would close it, which ends the run.
int run_kernel(const std::string& dir, const std::string& script, const std::string& out,
               const std::string& expected) {
    std::string command =
        std::string("\"") + KERNEL_EXE + "\" -script \"" + script + "\" -dlgout \"" + out + "\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, dir.c_str(), &si,
                        &pi))
        return -2;
    DWORD code = 0;
    // The close is asked for again every few seconds: a close that arrives
    // while the console is still settling after the last line can be lost.
    int next_close = 0;
    for (int waited = 0; waited < 120000; waited += 250) {
        if (WaitForSingleObject(pi.hProcess, 250) == WAIT_OBJECT_0) break;
        if (waited >= next_close && read_file(out) == expected) {
            EnumWindows(close_windows_of, static_cast<LPARAM>(pi.dwProcessId));
            next_close = waited + 5000;
        }
    }
    if (WaitForSingleObject(pi.hProcess, 0) != WAIT_OBJECT_0) {
        TerminateProcess(pi.hProcess, 99);
        WaitForSingleObject(pi.hProcess, 5000);
        code = static_cast<DWORD>(-1);
    } else {
        GetExitCodeProcess(pi.hProcess, &code);
    }
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    return static_cast<int>(code);
}

class Script : public ::testing::TestWithParam<std::string> {};

TEST_P(Script, ProducesItsExpectedOutput) {
    const std::string name = GetParam();
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    const std::string dir = std::string(temp) + "e2e_" + name;
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string out = dir + "\\out.txt";
    DeleteFileA(out.c_str());
    std::string script = std::string(SCRIPT_DIR) + "/" + name + ".lsp";
    const std::string source = read_file(script);
    const bool stress = under_gc_stress();
    if (stress && source.find("{{no-stress}}") != std::string::npos)
        GTEST_SKIP() << "too slow with a collection at every allocation";
    const std::string expected =
        expand(read_file(std::string(SCRIPT_DIR) + "/" + name + ".out"), stress);
    if (source.find("{{") != std::string::npos) {
        // The kernel reads the expanded text from a file of the run's own.
        script = dir + "\\script.lsp";
        write_file(script, expand(source, stress));
    }
    int code = run_kernel(dir, script, out, expected);
    // Under a heavily loaded emulator the Wine desktop sometimes fails to
    // come up, and a kernel without its console window prints nothing at
    // all.  Such a run says nothing about the script: it is run once more.
    // A kernel that prints nothing twice still fails.
    if (read_file(out).empty() && !expected.empty()) {
        DeleteFileA(out.c_str());
        code = run_kernel(dir, script, out, expected);
    }
    EXPECT_EQ(code, 0) << "the kernel did not end by itself";
    EXPECT_EQ(read_file(out), expected);
}

INSTANTIATE_TEST_SUITE_P(Scripts, Script, ::testing::ValuesIn(scripts()),
                         [](const ::testing::TestParamInfo<std::string>& p) {
                             std::string n = p.param;
                             for (char& c : n)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return n;
                         });

TEST(Scripts, ThereAreSome) {
    EXPECT_FALSE(scripts().empty());
}

TEST(Scripts, RepetitionsExpand) {
    struct Case {
        const char* text;
        bool stress;
        const char* expanded;
    } cases[] = {
        {"a{{3*(x }}b", false, "a(x (x (x b"},
        {"{{2/5*)}}", false, "))"},
        {"{{2/5*)}}", true, ")))))"},
        {"{{0*z}}.", false, "."},
        {"{{no-stress}}(quote q)", false, "(quote q)"},
        {"{{x*y}} {{3}} {{4*", false, "{{x*y}} {{3}} {{4*"}, // kept as written
        {"{{2*a}}{{2*b}}", false, "aabb"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(expand(c.text, c.stress), c.expanded) << c.text;
}

} // namespace
