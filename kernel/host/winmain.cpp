// The kernel's entry point.  The start-up itself lives in the kernel library
// (host/startup.cpp) so that the tests can run its steps.
#include "host/host.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE prev_instance, LPSTR command_line, int) {
    return host::win_main(instance, prev_instance, command_line);
}
