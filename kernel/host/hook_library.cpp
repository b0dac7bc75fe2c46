// The optional hook library named by `-hookdll`: a message filter and three
// wrappers around the kernel's calls into Lisp and into the system.
#include "host/host.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace host {

// Loads an optional hook library named by `-hookdll`, records its four exported entries in the
// shared `hooks` table, and sends four kinds of call through them. Each call_ function calls its
// routine directly, or returns 0 for the filter, when the entry is absent. Otherwise it passes
// addresses as 32-bit words to host_call_1 or host_call_2. win_main runs load_hook_library before
// run_guarded, so every later call sees the final table.
Hooks hooks;

void find_hook_entries(HMODULE library) {
    auto entry = [library](const char* name) {
        return reinterpret_cast<const void*>(GetProcAddress(library, name));
    };
    hooks.message_filter = entry("MessageFilter");
    hooks.lisp_wrapper = entry("LispWrapper");
    hooks.catch_wrapper = entry("CatchWrapper");
    hooks.exception_wrapper = entry("ExceptionWrapper");
    // filtered_get_message tests this flag before it calls call_message_filter.
    hooks.has_filter = hooks.message_filter != nullptr;
}

void load_hook_library(int argc, char** argv) {
    // `i + 1 < argc` makes sure a value follows, so a trailing `-hookdll` with no path is ignored.
    for (int i = 0; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-hookdll") != 0)
            continue;
        const char* path = argv[i + 1];
        HMODULE library = LoadLibraryA(path);
        // A null handle, or any value below 32, counts as a failure to load.
        if (reinterpret_cast<uintptr_t>(library) < 32) {
            DWORD error = GetLastError();
            char text[400];
            std::snprintf(text, sizeof text, "The hookdll \"%s\" failed to load to due error %d\n",
                          path, static_cast<int>(error));
            message_box(text, "Zkvpc Startup Error", MB_OK);
            std::exit(1);
        }
        find_hook_entries(library);
        return; // only the first -hookdll counts
    }
}

int call_message_filter(MSG* msg) {
    // With no filter, 0 means the message is not consumed, so filtered_get_message returns it as
    // it is.
    if (!hooks.message_filter)
        return 0;
    return static_cast<int>(host_call_1(hooks.message_filter, reinterpret_cast<uint32_t>(msg)));
}

int call_lisp_wrapper(int (*routine)()) {
    if (!hooks.lisp_wrapper)
        return routine();
    return static_cast<int>(host_call_1(hooks.lisp_wrapper, reinterpret_cast<uint32_t>(routine)));
}

uint32_t call_catch_wrapper(uint32_t (*routine)(uint32_t), uint32_t argument) {
    if (!hooks.catch_wrapper)
        return routine(argument);
    return host_call_2(hooks.catch_wrapper, reinterpret_cast<uint32_t>(routine), argument);
}

uint32_t call_exception_wrapper(uint32_t (*routine)()) {
    if (!hooks.exception_wrapper)
        return routine();
    return host_call_1(hooks.exception_wrapper, reinterpret_cast<uint32_t>(routine));
}

} // namespace host
