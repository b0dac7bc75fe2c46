// Shows the kernel box named by the command line so that the process test
// can see it as a user would.  Fatal boxes end the process themselves.
#include "host/host.h"

#include <cstring>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR command_line, int) {
    if (std::strcmp(command_line, "version") == 0)
        host::fatal_message(
            "Brindle CL for Windows under Windows NT requires Windows NT 3.51 (or later)", 1);
    if (std::strcmp(command_line, "codesize") == 0)
        host::fatal_message(
            "Can not GC code objects larger than 32K in this version.  Lisp is Quitting.", -1);
    if (std::strcmp(command_line, "memory") == 0)
        host::out_of_memory_message();
    else if (std::strcmp(command_line, "load") == 0)
        host::image_load_failed_message();
    else if (std::strcmp(command_line, "save") == 0)
        host::image_save_failed_message();
    else
        return 2;
    return 0;
}
