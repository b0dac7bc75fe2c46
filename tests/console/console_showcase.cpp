// Shows the console as a person sees it after a short session, for a
// screenshot, and ends by itself after the number of seconds given (10).
#include "console/console.h"
#include <cstdlib>
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    using namespace lisp;
    const int seconds = command_line && *command_line ? std::atoi(command_line) : 10;
    const char* session[] = {"\r\n> ", "(cons 1 2)", "\r\n(1 . 2)", "\r\n> ",
                             "(list \"a string\" #\\c 'symbol)",
                             "\r\n(\"a string\" #\\c SYMBOL)", "\r\n> "};
    for (const char* piece : session) console_write(piece);
    SetDlgItemTextA(console_window(), kConsoleInput, "(defun square (x)\r\n  (* x x))");
    const DWORD end = GetTickCount() + 1000u * seconds;
    while (GetTickCount() < end) {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE))
            if (!IsDialogMessageA(console_window(), &m)) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        Sleep(50);
    }
    close_console();
    return 0;
}
