/*
 * Helpers shared by the host tests. They cover Windows path conversion, a scratch temp directory
 * and a current-directory switch, and small file and INI readers. There is also a registry
 * override of the Windows load line and lookups of a process's visible dialogs and their longest
 * static text. ScratchDir, InDirectory and LoadLineOverride each undo their change in the
 * destructor, so a test's scope bounds the change.
 */
#include "test_support.h"

#include <cstdio>
#include <cstring>

namespace test {

namespace {
const char kWindowsKey[] = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows";
}

// A path starting with '/' gets a Z: drive prefix and every '/' becomes '\', so "/tmp/k.exe"
// becomes "Z:\tmp\k.exe".
std::string windows_path(const char* path) {
    std::string out = path;
    if (!out.empty() && out[0] == '/') out = "Z:" + out;
    for (char& c : out)
        if (c == '/') c = '\\';
    return out;
}

ScratchDir::ScratchDir() {
    // The process id keeps separate test runs apart and serial keeps each directory within one run
    // distinct, e.g. host-test-1234-3.
    static int serial = 0;
    char base[MAX_PATH];
    GetTempPathA(sizeof base, base);
    char name[MAX_PATH];
    std::snprintf(name, sizeof name, "%shost-test-%lu-%d", base, GetCurrentProcessId(), ++serial);
    path_ = name;
    CreateDirectoryA(path_.c_str(), nullptr);
}

// Deletes each entry found directly inside the directory, then removes the directory itself; "."
// and ".." are also returned by the search, and deleting them simply fails.
ScratchDir::~ScratchDir() {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((path_ + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            DeleteFileA((path_ + "\\" + found.cFileName).c_str());
        } while (FindNextFileA(h, &found));
        FindClose(h);
    }
    RemoveDirectoryA(path_.c_str());
}

InDirectory::InDirectory(const std::string& dir) {
    // The previous directory is saved before switching, so the destructor can go back to it.
    GetCurrentDirectoryA(sizeof previous_, previous_);
    SetCurrentDirectoryA(dir.c_str());
}

InDirectory::~InDirectory() {
    SetCurrentDirectoryA(previous_);
}

bool file_exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::string read_file(const std::string& path) {
    std::string out;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        // Reads in 4 KB chunks until fread returns 0; a file that can't be opened gives an empty
        // string, the same as an empty file.
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
            out.append(buf, n);
        std::fclose(f);
    }
    return out;
}

void write_file(const std::string& path, const std::string& text) {
    // Binary mode writes "\r\n" byte for byte; a path that can't be opened is skipped without a
    // report.
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
}

std::string ini_value(const std::string& file, const char* key) {
    char buf[300];
    // Reads from the "Brindle CL" section, and an absent key yields "<missing>", which the tests
    // compare against. A value longer than the buffer comes back cut short.
    GetPrivateProfileStringA("Brindle CL", key, "<missing>", buf, sizeof buf, file.c_str());
    return buf;
}

// Any existing "load" value is saved before the new one is written, so the destructor can put it
// back; if the key can't be created or opened, nothing changes.
LoadLineOverride::LoadLineOverride(const char* value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kWindowsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    char old[1024];
    DWORD size = sizeof old, type = 0;
    if (RegQueryValueExA(key, "load", nullptr, &type, reinterpret_cast<BYTE*>(old), &size) ==
        ERROR_SUCCESS) {
        had_value_ = true;
        // The size of registry string data usually counts the terminating null, so one trailing
        // '\0' is dropped: size 5 for "abcd" keeps 4 characters.
        old_value_.assign(old, size && old[size - 1] == '\0' ? size - 1 : size);
    }
    RegSetValueExA(key, "load", 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                   static_cast<DWORD>(strlen(value) + 1));
    RegCloseKey(key);
}

// Writes the saved value back with its null counted, or deletes "load" if there was no value
// before.
LoadLineOverride::~LoadLineOverride() {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kWindowsKey, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
        return;
    if (had_value_)
        RegSetValueExA(key, "load", 0, REG_SZ, reinterpret_cast<const BYTE*>(old_value_.c_str()),
                       static_cast<DWORD>(old_value_.size() + 1));
    else
        RegDeleteValueA(key, "load");
    RegCloseKey(key);
}

namespace {
struct Finder {
    DWORD pid;
    std::vector<HWND> found;
};

// Collects the visible top-level windows of the given process whose class is "#32770", the
// standard dialog class. Returning TRUE keeps the enumeration going.
BOOL CALLBACK find_dialog(HWND w, LPARAM param) {
    auto* f = reinterpret_cast<Finder*>(param);
    DWORD pid = 0;
    GetWindowThreadProcessId(w, &pid);
    char cls[64];
    if (pid == f->pid && IsWindowVisible(w) && GetClassNameA(w, cls, sizeof cls) &&
        std::string(cls) == "#32770")
        f->found.push_back(w);
    return TRUE;
}

// Keeps the longest text of any Static child, with the class name compared regardless of case. A
// later control with text of equal length does not replace an earlier one.
BOOL CALLBACK longest_static(HWND w, LPARAM param) {
    auto* text = reinterpret_cast<std::string*>(param);
    char cls[64];
    char buf[4096];
    if (GetClassNameA(w, cls, sizeof cls) && _stricmp(cls, "Static") == 0) {
        const int n = GetWindowTextA(w, buf, sizeof buf);
        if (n > static_cast<int>(text->size())) text->assign(buf, n);
    }
    return TRUE;
}
} // namespace

std::vector<HWND> dialogs_of(DWORD pid) {
    Finder f{pid, {}};
    EnumWindows(find_dialog, reinterpret_cast<LPARAM>(&f));
    return f.found;
}

std::string longest_static_text(HWND dialog) {
    std::string text;
    EnumChildWindows(dialog, longest_static, reinterpret_cast<LPARAM>(&text));
    return text;
}

} // namespace test
