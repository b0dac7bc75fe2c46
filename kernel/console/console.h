// The kernel's console: a modeless dialog with an input edit (513), an output
// edit (515) and a send button (514), and above it a stack of input files.
// The kernel reader takes its characters from here and the kernel printer and
// the kernel's diagnostics write here.
#pragma once
#include <string>
#include <windows.h>

namespace lisp {

// Control ids of the console dialog.
constexpr int kConsoleInput = 513;
constexpr int kConsoleSend = 514;
constexpr int kConsoleOutput = 515;
// Nine files can be open on the input stack at once.
constexpr int kMaxInputFiles = 9;

// --- the reader's source ---------------------------------------------------
// The next character for the kernel reader: from the innermost open input
// file, else from the console, where it waits in the console's message loop
// until input is sent.
int console_read_char();
// True while characters handed to the console have not been read yet.
bool console_input_pending();

// --- output ----------------------------------------------------------------
// Writes text to the console (or to the -dlgout file while one is open).
void console_write(const char* text);
// Writes the prompt "\r\n> ".
void console_prompt();
// Writes a diagnostic line (collector and heap messages); the run goes on.
void console_diagnostic(const char* text);
// Everything written through console_write since start-up (tests read this).
const std::string& console_transcript();

// --- the window ------------------------------------------------------------
// Creates the dialog when it is not open yet (every console operation does
// this itself; tests call it to look at a fresh console).
void open_console();
// Destroys the dialog and closes the -dlgout file.
void close_console();
// The dialog while it is open, else null.
HWND console_window();

// --- the input file stack --------------------------------------------------
// Opens a file for reading on top of the stack: 0, or -1 when it cannot be
// opened or nine files are already open (the stack is then unchanged).
int push_input_file(const char* name);
// Closes the innermost file (a beep; at the last one also the prompt).
void pop_input_file();
// Closes every input file and drops the unread rest of a -script text, so
// that reading goes on from what a person types.
void close_all_input_files();
// The number of open input files.
int input_file_depth();
// True while the reader takes its characters from an input file.
bool console_reading_files();

} // namespace lisp
