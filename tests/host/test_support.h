// Helpers shared by the host tests: scratch directories, files, the WIN.INI
// "load" value and the paths of the programs built beside the tests.
#pragma once
#include <string>
#include <vector>
#include <windows.h>

namespace test {

// A build path as Windows sees it (Unix paths live on drive Z:).
std::string windows_path(const char* path);

// A fresh, empty directory under the temporary directory, removed with its
// files when the object goes.
class ScratchDir {
  public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const char* name) const { return path_ + "\\" + name; }

  private:
    std::string path_;
};

// Changes the current directory for the life of the object.
class InDirectory {
  public:
    explicit InDirectory(const std::string& dir);
    ~InDirectory();

  private:
    char previous_[MAX_PATH];
};

bool file_exists(const std::string& path);
std::string read_file(const std::string& path); // "" when missing
void write_file(const std::string& path, const std::string& text);
// The value of a key of the configuration section, or "<missing>".
std::string ini_value(const std::string& file, const char* key);

// The visible dialog windows (message boxes, the kernel's console and its
// other dialogs) that process `pid` shows now.
std::vector<HWND> dialogs_of(DWORD pid);
// The longest static text of a dialog: a message box's message.
std::string longest_static_text(HWND dialog);

// Sets the WIN.INI [windows] load value (kept in the registry) and puts the
// old state back afterwards.
class LoadLineOverride {
  public:
    explicit LoadLineOverride(const char* value);
    ~LoadLineOverride();

  private:
    bool had_value_ = false;
    std::string old_value_;
};

} // namespace test
