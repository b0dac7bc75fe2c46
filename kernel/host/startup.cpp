// The entry point's start-up sequence, kept out of winmain.cpp so the tests
// can run each step on its own.
#include "host/host.h"
#include "memory/globals.h"

#include <cstdio>
#include <cstring>
#include <float.h>

namespace host {

StartupState startup;

namespace {
const char kScriptNote[] = "__lispsp";
} // namespace

void mask_fpu_exceptions() {
    // Float operations must give infinities and NaNs, never traps.
    _control87(_MCW_EM, _MCW_EM);
}

void write_script_note(int argc, char** argv) {
    // Deleted unconditionally so that a note left by an earlier run never
    // reaches this run's Lisp image.
    DeleteFileA(kScriptNote);
    for (int i = 0; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-lscript") == 0) {
            // Binary mode: the image expects bare line feeds.
            if (FILE* f = std::fopen(kScriptNote, "wb")) {
                std::fprintf(f, "%s\n0\n", argv[i + 1]);
                std::fclose(f);
            }
            return;
        }
    }
}

void scan_ini_override(int argc, char** argv) {
    for (int i = 0; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-inifile") != 0)
            continue;
        const char* path = argv[i + 1];
        // A path that does not fit is ignored rather than cut short: a cut
        // path names some other file, which the defaults would then be
        // written into.
        if (std::strlen(path) < sizeof startup.ini_override)
            std::strcpy(startup.ini_override, path);
    }
}

int win_main(HINSTANCE instance, HINSTANCE prev_instance, const char* command_line) {
    startup.instance = instance;
    startup.prev_instance = prev_instance;
    startup.command_line = command_line;
    mask_fpu_exceptions();

    int count = 0;
    char** vector = split_command_line(command_line, &count);
    if (!vector) {
        static char* empty[1] = {nullptr};
        vector = empty;
        count = 0;
    }
    startup.vector = vector;
    startup.argv = vector;
    startup.argc = count;

    write_script_note(count, vector);
    scan_ini_override(count, vector);
    load_hook_library(count, vector);
    lisp::g.report_written = 0; // a fault of this run is owed its report
    return run_guarded([]() { return call_lisp_wrapper(main_routine); });
}

} // namespace host
