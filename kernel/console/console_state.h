// The console's state, shared by the window side and the input file stack.
#pragma once
#include <cstdio>
#include <string>
#include <windows.h>

namespace lisp {

struct ConsoleState {
    HWND window = nullptr;
    bool open = false;       // the dialog exists
    FILE* output = nullptr;  // the -dlgout file, while open
    // Sent text: input[position] is the next character for the reader.
    // [script_begin, script_end) is the part that came from -script.
    std::string input;
    size_t position = 0;
    size_t script_begin = 0, script_end = 0;
    // The -script text waits here until its send is processed.
    std::string script_text;
    bool script_send = false;
    bool control_last_cr = false, file_last_cr = false;
    WNDPROC input_edit_proc = nullptr;
};
extern ConsoleState console_state;

// The console's own character source (the input file stack sits above it).
int console_read_console_char();
// Drops the unread rest of the -script text.
void drop_script_rest();

} // namespace lisp
