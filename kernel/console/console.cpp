// The console window: a modeless dialog created on first use.  Control 513 is
// the multi-line edit a person types into, 515 a read-only multi-line edit
// that keeps all output since start-up, 514 the send button.
//
// Input is line-at-a-time: a send (the button, Enter in the input edit, or the
// -script text) appends the text to the input queue and posts a quit message,
// which ends the console's nested message loop; the reader then takes the
// queued characters one by one and only waits again when all are read.  The
// queue has no size limit, so a long script or a long typed text reaches the
// reader whole.
#include "console/console.h"
#include "console/console_state.h"
#include "host/host.h"
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lisp {

ConsoleState console_state;

namespace {

const char kExitText[] = "(exit-to-shell)\n";
const char kInitialInput[] = "(exit-to-shell)";

std::string& transcript() {
    static std::string text;
    return text;
}

// Every line end leaves as CR LF, whether the writer used "\n" or "\r\n": the
// edit control shows only CR LF as a line break, and the -dlgout file reads
// the same as the window.  `last_cr` carries a CR at the end of one write over
// to the next.
std::string crlf_text(const char* text, bool& last_cr) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\n' && !last_cr) out += '\r';
        out += *p;
        last_cr = *p == '\r';
    }
    return out;
}

void append_to_output(HWND dialog, const char* text) {
    HWND out = GetDlgItem(dialog, kConsoleOutput);
    if (!out) return;
    const std::string crlf = crlf_text(text, console_state.control_last_cr);
    // Always at the end, wherever a person has put the caret or selection.
    const int end = GetWindowTextLengthA(out);
    SendMessageA(out, EM_SETSEL, end, end);
    SendMessageA(out, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(crlf.c_str()));
    SendMessageA(out, EM_SCROLLCARET, 0, 0);
}

// The -script file, whole: "Can't open file" with the name as caption when it
// cannot be opened, "Can't allocate buffer" when there is no memory for it.
// An empty file gives nothing.
bool read_script_file(const char* name, std::string& text) {
    FILE* f = std::fopen(name, "rb");
    if (!f) {
        host::message_box("Can't open file", name, MB_OK);
        return false;
    }
    bool ok = false;
    long size = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) size = std::ftell(f);
    std::fseek(f, 0, SEEK_SET);
    if (size > 0) {
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(size) + 1));
        if (!buffer) {
            host::message_box("Can't allocate buffer", "script read", MB_OK);
        } else {
            const size_t got = std::fread(buffer, 1, static_cast<size_t>(size), f);
            text.assign(buffer, got);
            std::free(buffer);
            ok = got > 0;
        }
    }
    std::fclose(f);
    return ok;
}

// The leading console options of the command line, consumed as they are
// used.  The scan stops at the first argument that is not an option, at an
// option without its value and at an option it does not know; -inifile and
// -hookdll (used at start-up) are stepped over with their values like
// -lscript, so they may come first.
void consume_options(HWND dialog) {
    host::StartupState& s = host::startup;
    while (s.argc >= 2 && s.argv && s.argv[0] && s.argv[0][0] == '-') {
        const char* option = s.argv[0];
        const char* value = s.argv[1];
        if (std::strcmp(option, "-dlgout") == 0) {
            console_state.output = std::fopen(value, "wb");
            append_to_output(dialog, GetWindowTextLengthA(GetDlgItem(dialog, kConsoleOutput)) > 0
                                         ? "\r\nOutput sent to file: \""
                                         : "Output sent to file: \"");
            append_to_output(dialog, value);
            append_to_output(dialog, "\"");
        } else if (std::strcmp(option, "-script") == 0) {
            std::string text;
            if (read_script_file(value, text)) {
                console_state.script_text = std::move(text);
                console_state.script_send = true;
                PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(kConsoleSend, BN_CLICKED),
                             reinterpret_cast<LPARAM>(GetDlgItem(dialog, kConsoleSend)));
            }
        } else if (std::strcmp(option, "-lscript") != 0 && std::strcmp(option, "-inifile") != 0 &&
                   std::strcmp(option, "-hookdll") != 0) {
            break;
        }
        s.argv += 2;
        s.argc -= 2;
    }
}

// Appends text to the input queue and ends the console's message loop.
void queue_input(const std::string& text, bool from_script) {
    ConsoleState& c = console_state;
    // Drop what has been read, so the queue holds only unread text.
    const size_t read = c.position;
    c.input.erase(0, read);
    c.position = 0;
    c.script_begin = c.script_begin > read ? c.script_begin - read : 0;
    c.script_end = c.script_end > read ? c.script_end - read : 0;
    if (from_script) {
        c.script_begin = c.input.size();
        c.script_end = c.script_begin + text.size();
    }
    c.input += text;
    PostQuitMessage(0);
}

void label_send_button(HWND dialog);

void send(HWND dialog) {
    ConsoleState& c = console_state;
    if (c.script_send) {
        c.script_send = false;
        std::string text;
        text.swap(c.script_text);
        queue_input(text, true);
        return;
    }
    HWND edit = GetDlgItem(dialog, kConsoleInput);
    const int length = GetWindowTextLengthA(edit);
    std::string text(static_cast<size_t>(length) + 1, '\0');
    text.resize(static_cast<size_t>(GetWindowTextA(edit, text.data(), length + 1)));
    SetWindowTextA(edit, "");
    // Not every edit control reports its own WM_SETTEXT as a change.
    label_send_button(dialog);
    // What a person sent stays readable after its prompt, above the results
    // (in the window only: a -dlgout file and the transcript hold the
    // kernel's output).  The printer starts each result on a new line.
    if (!c.output) append_to_output(dialog, text.c_str());
    queue_input(text, false);
}

// The input edit: Enter sends; Shift+Enter and Ctrl+Enter start a new line.
//
// The send happens at once, while the Enter's key message is handled, so the
// text sent is the text at that moment.  The carriage return that the Enter
// also produces (TranslateMessage posts it, and IsDialogMessage translates
// every key it passes on) is then dropped by a rule without state: a carriage
// return without Shift is never typed.  A flag that swallows "the next" one
// goes wrong whenever the key and its character do not come in pairs, for
// example when both a translated and a posted character arrive: the second
// one was typed into the input and sent with the next line.
bool plain_enter() { return GetKeyState(VK_SHIFT) >= 0 && GetKeyState(VK_CONTROL) >= 0; }

LRESULT CALLBACK input_proc(HWND edit, UINT message, WPARAM wp, LPARAM lp) {
    ConsoleState& c = console_state;
    // Every key, Enter included, comes here rather than to the dialog's
    // default button, so a send happens once.
    if (message == WM_GETDLGCODE)
        return CallWindowProcA(c.input_edit_proc, edit, message, wp, lp) | DLGC_WANTALLKEYS;
    if (message == WM_KEYDOWN && wp == VK_RETURN && plain_enter()) {
        HWND dialog = GetParent(edit);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(kConsoleSend, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, kConsoleSend)));
        return 0;
    }
    if (message == WM_CHAR && wp == '\r' && GetKeyState(VK_SHIFT) >= 0) return 0;
    return CallWindowProcA(c.input_edit_proc, edit, message, wp, lp);
}

// The button reads "Quit" while the input is the text that ends the run.
void label_send_button(HWND dialog) {
    char text[sizeof kInitialInput + 1] = {};
    GetDlgItemTextA(dialog, kConsoleInput, text, sizeof text);
    SetDlgItemTextA(dialog, kConsoleSend, std::strcmp(text, kInitialInput) == 0 ? "Quit" : "Send");
}

void init_dialog(HWND dialog) {
    ConsoleState& c = console_state;
    c.window = dialog;
    host::centre_window(dialog);
    HFONT fixed = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
    for (int id : {kConsoleInput, kConsoleOutput}) {
        SendDlgItemMessageA(dialog, id, WM_SETFONT, reinterpret_cast<WPARAM>(fixed), FALSE);
        // No limit: the output keeps everything since start-up.
        SendDlgItemMessageA(dialog, id, EM_LIMITTEXT, 0, 0);
    }
    HWND input = GetDlgItem(dialog, kConsoleInput);
    c.input_edit_proc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(input, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(input_proc)));
    consume_options(dialog);
}

INT_PTR CALLBACK console_proc(HWND dialog, UINT message, WPARAM wp, LPARAM) {
    switch (message) {
    case WM_INITDIALOG:
        init_dialog(dialog);
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wp) == kConsoleSend && HIWORD(wp) == BN_CLICKED) {
            send(dialog);
            return TRUE;
        }
        if (LOWORD(wp) == kConsoleInput && HIWORD(wp) == EN_CHANGE) {
            label_send_button(dialog);
            return TRUE;
        }
        return FALSE;
    case WM_CLOSE:
        queue_input(kExitText, false);
        return TRUE;
    default:
        return FALSE;
    }
}

} // namespace

void open_console() {
    ConsoleState& c = console_state;
    if (c.open) return;
    HINSTANCE instance = host::startup.instance ? host::startup.instance : GetModuleHandleA(nullptr);
    HWND dialog = CreateDialogParamA(instance, "IODIALOG", nullptr, console_proc, 0);
    if (!dialog) {
        c.window = nullptr;
        return;
    }
    c.window = dialog;
    c.open = true;
}

void close_console() {
    ConsoleState& c = console_state;
    if (c.open) {
        DestroyWindow(c.window);
        c.window = nullptr;
        c.open = false;
    }
    if (c.output) {
        std::fclose(c.output);
        c.output = nullptr;
    }
    c.file_last_cr = c.control_last_cr = false;
}

HWND console_window() { return console_state.open ? console_state.window : nullptr; }

void console_write(const char* text) {
    ConsoleState& c = console_state;
    transcript() += text;
    open_console();
    if (c.output) {
        const std::string crlf = crlf_text(text, c.file_last_cr);
        std::fwrite(crlf.data(), 1, crlf.size(), c.output);
        std::fflush(c.output);
    } else if (c.open) {
        append_to_output(c.window, text);
    }
}

void console_prompt() { console_write("\r\n> "); }

void console_diagnostic(const char* text) {
    console_write(text);
    console_write("\r\n");
    OutputDebugStringA(text);
}

const std::string& console_transcript() { return transcript(); }

bool console_input_pending() { return console_state.position < console_state.input.size(); }

// The console's side of the reader's source: waits in a nested message loop
// while nothing unread is queued.  Messages for every window of the process
// are dispatched meanwhile, so Lisp's windows keep working.
int console_read_console_char() {
    ConsoleState& c = console_state;
    open_console();
    while (c.position >= c.input.size()) {
        if (!c.open) {
            // No window (its template is missing) means no input can ever
            // come: the run ends as if the console had been closed.
            c.input = kExitText;
            c.position = 0;
            break;
        }
        MSG msg;
        for (;;) {
            const BOOL got = host::filtered_get_message(&msg, nullptr, 0, 0);
            if (got <= 0) break;
            if (!c.window || !IsDialogMessageA(c.window, &msg)) {
                TranslateMessage(&msg);
                DispatchMessageA(&msg);
            }
        }
    }
    return static_cast<unsigned char>(c.input[c.position++]);
}

void drop_script_rest() {
    ConsoleState& c = console_state;
    c.script_text.clear();
    c.script_send = false;
    const size_t begin = c.script_begin > c.position ? c.script_begin : c.position;
    if (c.script_end > begin) {
        c.input.erase(begin, c.script_end - begin);
        c.script_end = begin;
    }
    c.script_begin = c.script_end;
}

} // namespace lisp
