// The main routine: everything between the entry point's set-up and the end
// of the run.
#include "exec/lisp_entry.h"
#include "host/host.h"
#include "memory/globals.h"
#include "memory/heap.h"
#include "memory/verify.h"

#include <cstdlib>

namespace host {

bool windows_version_too_old(DWORD platform, DWORD major, DWORD minor) {
    if (platform != VER_PLATFORM_WIN32_NT) return false; // Windows 95 and Win32s pass
    return major < 3 || (major == 3 && minor < 51);
}

int main_routine() {
    OSVERSIONINFOA version = {};
    version.dwOSVersionInfoSize = sizeof version;
    if (GetVersionExA(&version) &&
        windows_version_too_old(version.dwPlatformId, version.dwMajorVersion,
                                version.dwMinorVersion))
        fatal_message("Brindle CL for Windows under Windows NT requires Windows NT 3.51 (or later)",
                      1);

    read_configuration();
    // A test setting: take that many megabytes of address space first, so
    // that this run's heap lies elsewhere than a run without it (images
    // must load at any heap base).
    char shift[16];
    if (GetEnvironmentVariableA("KERNEL_TEST_HEAP_SHIFT", shift, sizeof shift) &&
        std::atoi(shift) > 0)
        VirtualAlloc(nullptr, static_cast<SIZE_T>(std::atoi(shift)) * 1048576, MEM_RESERVE,
                     PAGE_NOACCESS);
    if (!lisp::reserve_heap(lisp::g.heap_size)) {
        message_box("Not Enough Memory To Start Application.", nullptr, MB_OK);
        return 1;
    }
    lisp::setup_heap();
    // A test setting: collect at every allocation and check the heap around
    // each collection.
    char stress[8];
    if (GetEnvironmentVariableA("KERNEL_GC_STRESS", stress, sizeof stress) && stress[0] == '1')
        lisp::enable_gc_stress();
    load_cursors();
    lisp::enter_lisp(); // returns when Lisp leaves through EXIT-TO-SHELL
    lisp::free_heap();
    DeleteFileA("__lispsp");
    return 0;
}

} // namespace host
