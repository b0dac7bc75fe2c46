// A hook library for the tests.  LispWrapper records in hook_log.txt (in the
// current directory) that it ran, what the script note held when the main
// routine started and after it ended, and the routine's result.
#include <cstdint>
#include <cstdio>
#include <windows.h>

#ifdef HOOK_STDCALL
#define HOOK_CALL __stdcall
#else
#define HOOK_CALL __cdecl
#endif

namespace {

void log_note(FILE* log, const char* when) {
    std::fprintf(log, "%s: ", when);
    FILE* note = std::fopen("__lispsp", "rb");
    if (!note) {
        std::fprintf(log, "no note\n");
        return;
    }
    std::fprintf(log, "[");
    for (int c; (c = std::fgetc(note)) != EOF;)
        std::fputc(c == '\n' ? '|' : c, log);
    std::fprintf(log, "]\n");
    std::fclose(note);
}

} // namespace

extern "C" {

__declspec(dllexport) int HOOK_CALL LispWrapper(int (*routine)()) {
    FILE* log = std::fopen("hook_log.txt", "ab");
    if (log) {
        std::fprintf(log, "LispWrapper\n");
        log_note(log, "before");
        std::fflush(log);
    }
    int result = routine();
    if (log) {
        log_note(log, "after");
        std::fprintf(log, "result %d\n", result);
        std::fclose(log);
    }
    return result;
}

#ifndef HOOK_PARTIAL
// Consumes every timer message.
__declspec(dllexport) int HOOK_CALL MessageFilter(MSG* msg) { return msg->message == WM_TIMER; }

// Calls through and adds a mark, so a test can tell the wrapper ran.
__declspec(dllexport) uint32_t HOOK_CALL CatchWrapper(uint32_t (*routine)(uint32_t),
                                                      uint32_t argument) {
    return routine(argument) + 0x10000;
}

__declspec(dllexport) uint32_t HOOK_CALL ExceptionWrapper(uint32_t (*routine)()) {
    return routine() + 0x20000;
}
#endif
}
