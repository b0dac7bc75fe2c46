#include "exec/lisp_entry.h"
#include "console/console.h"
#include "console/reader.h"
#include "exec/frame.h"
#include "exec/toplevel.h"
#include "host/host.h"
#include "image/image.h"
#include <csetjmp>
#include <windows.h>

namespace lisp {

namespace {
// The shell frame: where EXIT-TO-SHELL returns to.  Nothing the kernel
// abandons on the way owes a destructor (see docs/architecture.md).
std::jmp_buf shell_return;
bool in_lisp = false;

} // namespace

uint32_t stack_reserve_base() {
    MEMORY_BASIC_INFORMATION info;
    const uint32_t here = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    if (VirtualQuery(reinterpret_cast<void*>(here), &info, sizeof info) != sizeof info) return 0;
    return reinterpret_cast<uint32_t>(info.AllocationBase);
}

void set_stack_limits(uint32_t position) {
    // The Lisp stack is the allowance below the entry position, but never
    // closer to the real end of the thread's stack than the room kernel code
    // needs below the hard limit: an error raised there still runs C++ (the
    // console, SYS-ERROR's call, Windows inside a callback), and a limit
    // past the end would let a runaway recursion kill the process first.
    uint32_t lowest = position - g.stack_allowance;
    const uint32_t floor = stack_reserve_base() + kKernelStackRoom;
    if (position < floor + kMinimumLispStack)
        lowest = position - kMinimumLispStack;
    else if (lowest < floor)
        lowest = floor;
    g.hard_limit = lowest + 2048;
    g.soft_limit = g.hard_limit + 10240;
    g.soft_reported = g.hard_reported = 0;
}

void enter_lisp() {
    BaseContext base;
    g.shell_frame = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    set_stack_limits(reinterpret_cast<uint32_t>(__builtin_frame_address(0)));
    if (setjmp(shell_return) == 0) {
        in_lisp = true;
        init_syntax_table();
        // Without an image the heap holds only the kernel's static symbols,
        // and the top level runs the kernel's own read-eval-print loop.
        if (choose_image() > 0 && load_image(g.image_name) != 0) {
            host::image_load_failed_message();
            close_console();
            exit_to_shell();
        }
        g.lisp_stack_base = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
        toplevel();
    }
    in_lisp = false;
    toplevel_left();
}

void exit_to_shell() {
    if (in_lisp) std::longjmp(shell_return, 1);
    ExitProcess(0);
}

} // namespace lisp
