// Which image the start-up loads: the command line's, the configuration's,
// or one the user picks in the selection dialog.
#include "host/host.h"
#include "image/image.h"
#include "image/image_format.h"
#include <cstdio>
#include <cstring>
#include <windows.h>

namespace lisp {

// Picks the image the start-up loads and copies its name into g.image_name. choose_image tries
// three sources in order: a first command-line argument not starting with '-', the ImageName
// setting, and then, only when no argument remains, a modal dialog. The dialog's DialogState
// travels through DWLP_USER to every handler. Every candidate must pass image_check. Tests set
// this hook to stand in for the dialog, and its result counts as the dialog's.
bool (*image_dialog_hook)(const char*, const char*, char*, size_t) = nullptr;

namespace {

enum DialogControl {
    kCancel = 273,
    kSelect = 274,
    kFiles = 275,
    kDirectories = 276,
    kDirectoryText = 280,
    kFileName = 288,
};

const char kDefaultPattern[] = "*.img";

// The dialog's own texts are whole paths: a directory or name that does not
// fit is refused rather than cut, since a cut path names another file.
struct DialogState {
    const char* title;
    const char* pattern;
    char directory[MAX_PATH]; // always ends in a backslash, or is a drive root
    // The caller's buffer, which gets directory + name on Select; result_size counts the
    // terminator.
    char* result;
    size_t result_size;
};

bool has_wildcard(const char* text) {
    return std::strchr(text, '*') || std::strchr(text, '?');
}

// Writes a then b into out only when both and the terminator fit. For example, "c:\img\" (7) plus
// "a.img" (5) needs size 13.
bool append(char* out, size_t size, const char* a, const char* b) {
    const size_t la = std::strlen(a), lb = std::strlen(b);
    if (la + lb + 1 > size) return false;
    std::memmove(out, a, la);
    std::memcpy(out + la, b, lb + 1);
    return true;
}

// If the pattern is too long or the listing fails, this falls back to the root of drive c. It then
// reads back the directory that DlgDirListA shows.
void list_directories(HWND dialog, DialogState& st) {
    char pattern[MAX_PATH];
    if (!append(pattern, sizeof pattern, st.directory, "*.*") ||
        !DlgDirListA(dialog, pattern, kDirectories, kDirectoryText,
                     DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY)) {
        std::strcpy(st.directory, "c:\\");
        std::strcpy(pattern, "c:\\*.*");
        DlgDirListA(dialog, pattern, kDirectories, kDirectoryText,
                    DDL_EXCLUSIVE | DDL_DRIVES | DDL_DIRECTORY);
    }
    char shown[MAX_PATH];
    const int n = GetDlgItemTextA(dialog, kDirectoryText, shown, sizeof shown);
    // An empty or possibly cut read-back leaves st.directory unchanged; the bound also leaves room
    // for the strcat below.
    if (n <= 0 || n >= static_cast<int>(sizeof shown) - 1) return; // keep what was listed
    // A three-character text such as "c:\" is a drive root that already ends in a backslash;
    // "c:\img" becomes "c:\img\".
    if (n != 3) std::strcat(shown, "\\");
    std::strcpy(st.directory, shown);
}

void list_files(HWND dialog, DialogState& st) {
    char pattern[MAX_PATH], path[MAX_PATH];
    GetDlgItemTextA(dialog, kFileName, pattern, sizeof pattern);
    // If directory + pattern is too long, the file list keeps what it showed before.
    if (!append(path, sizeof path, st.directory, pattern)) return;
    DlgDirListA(dialog, path, kFiles, 0, 0);
}

// Select: a name without wildcards ends the dialog with directory + name.
void select(HWND dialog, DialogState& st) {
    char name[MAX_PATH];
    GetDlgItemTextA(dialog, kFileName, name, sizeof name);
    // A name with wildcards is a pattern, so Select leaves the dialog open.
    if (has_wildcard(name)) return;
    if (!append(st.result, st.result_size, st.directory, name)) return;
    EndDialog(dialog, 1);
}

INT_PTR CALLBACK dialog_procedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    // The slot is zero until WM_INITDIALOG stores the state, so WM_COMMAND checks st for null.
    auto* st = reinterpret_cast<DialogState*>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        st = reinterpret_cast<DialogState*>(lparam);
        SetWindowLongPtrA(dialog, DWLP_USER, lparam);
        host::centre_window(dialog);
        SetWindowTextA(dialog, st->title);
        SetDlgItemTextA(dialog, kFileName, st->pattern);
        list_directories(dialog, *st);
        list_files(dialog, *st);
        return TRUE;
    case WM_COMMAND: {
        if (!st) return FALSE;
        const int id = LOWORD(wparam), code = HIWORD(wparam);
        if (id == kCancel || id == IDCANCEL) { // the Cancel button or the Esc key
            EndDialog(dialog, 0);
        } else if (id == kSelect) {
            select(dialog, *st);
        } else if (id == kFiles && code == LBN_SELCHANGE) {
            char name[MAX_PATH];
            // A zero result means a file, not a directory or drive, was selected; its name fills
            // the name box, fully selected.
            if (DlgDirSelectExA(dialog, name, 79, kFiles) == 0 && name[0]) {
                SetDlgItemTextA(dialog, kFileName, name);
                SendDlgItemMessageA(dialog, kFileName, EM_SETSEL, 0, -1);
            }
        } else if (id == kFiles && code == LBN_DBLCLK) {
            select(dialog, *st);
        } else if (id == kDirectories && code == LBN_DBLCLK) {
            // A drive entry ("x:...") replaces the directory and any other entry is appended to
            // it; list_directories then takes the directory text the listing shows.
            char entry[MAX_PATH];
            DlgDirSelectExA(dialog, entry, sizeof entry, kDirectories);
            if (entry[0] && entry[1] == ':') {
                if (std::strlen(entry) < sizeof st->directory) std::strcpy(st->directory, entry);
            } else if (entry[0]) {
                char joined[MAX_PATH];
                if (append(joined, sizeof joined, st->directory, entry))
                    std::strcpy(st->directory, joined);
            }
            char name[MAX_PATH];
            GetDlgItemTextA(dialog, kFileName, name, sizeof name);
            // A concrete file name is reset to the pattern, so the file list shows the new
            // directory's matches.
            if (!has_wildcard(name)) SetDlgItemTextA(dialog, kFileName, st->pattern);
            list_directories(dialog, *st);
            list_files(dialog, *st);
        } else {
            return FALSE;
        }
        return TRUE;
    }
    default:
        return FALSE;
    }
}

// `ImageName` by the read-with-default rule, but never cut: a value that
// fills the buffer may be longer than what came back, and is refused.
bool image_name_setting(char* out, size_t size) {
    const char* file = host::config_file_name();
    // The value "Default" means the key was absent; an empty key is written so later runs read "".
    const DWORD n = GetPrivateProfileStringA("Brindle CL", "ImageName", "Default", out,
                                             static_cast<DWORD>(size), file);
    if (std::strcmp(out, "Default") == 0) {
        WritePrivateProfileStringA("Brindle CL", "ImageName", "", file);
        out[0] = '\0';
    }
    // When a value is cut, n is size - 1 and the value is refused. For example, with size 10 a
    // 12-character value gives 9, and 9 + 1 < 10 fails.
    return n + 1 < size;
}

int choose(const char* name) {
    // Callers check strlen < kImageNameSize before this call. The length comes back, so 0 means no
    // image.
    std::strcpy(g.image_name, name);
    return static_cast<int>(std::strlen(name));
}

} // namespace

void image_dialog_title(char* out, size_t size) {
    std::snprintf(out, size, "Brindle CL for Windows [%s, %c]: Select Image File to Load",
                  image::kKernelVersionText, image::kBuildTag[7]);
}

bool run_image_dialog(const char* title, const char* pattern, char* out, size_t size) {
    if (image_dialog_hook) return image_dialog_hook(title, pattern, out, size);
    // ".\" names the current folder and ends in a backslash, as the directory field requires.
    DialogState st{title, pattern, ".\\", out, size};
    // True only when Select ended the dialog with 1; Cancel, Esc or a failure (-1) give false.
    return DialogBoxParamA(host::startup.instance, "LOADIMAGE", nullptr, dialog_procedure,
                           reinterpret_cast<LPARAM>(&st)) == 1;
}

int choose_image() {
    host::StartupState& s = host::startup;
    g.image_name[0] = '\0';
    // The argument is consumed even when it is refused, so later readers of startup.argv never see
    // it.
    if (s.argc > 0 && s.argv && s.argv[0] && s.argv[0][0] != '-') {
        const char* name = s.argv[0];
        ++s.argv;
        --s.argc;
        if (std::strlen(name) < kImageNameSize && image_check(name)) return choose(name);
        host::message_box("Missing or corrupt image file.  Possibly inappropriate image version.",
                          name, MB_OK);
    }
    // One byte beyond kImageNameSize lets image_name_setting accept up to kImageNameSize - 1
    // characters, matching the strlen test.
    char setting[kImageNameSize + 1];
    if (image_name_setting(setting, sizeof setting) && setting[0] &&
        std::strlen(setting) < kImageNameSize && image_check(setting))
        return choose(setting);
    // For "prog -x", argv[0] starts with '-' and is not consumed, so argc stays 1 and no dialog is
    // shown.
    if (s.argc == 0) {
        char title[100], picked[kImageNameSize];
        image_dialog_title(title, sizeof title);
        if (run_image_dialog(title, kDefaultPattern, picked, sizeof picked) && image_check(picked))
            return choose(picked);
    }
    return 0;
}

} // namespace lisp
