// The top-level loop and kernel errors.
#pragma once
#include "memory/object.h"

namespace lisp {

// The kernel's top level: the image's INTERPRETER when it has one, else the
// kernel's own read-eval-print loop.  Never returns; errors restart it.
[[noreturn]] void toplevel();
// The top level was left for good (EXIT-TO-SHELL): an error now has nowhere
// to go back to.
void toplevel_left();
// Abandons all script input, takes what Lisp was doing down as an ERROR exit
// and restarts the top level.
[[noreturn]] void return_to_toplevel();
// Restarts the top level at once: the frames above its base are gone.
[[noreturn]] void restart_toplevel();
// Prints "ERROR : code Object = ... Function = ..." and restarts the top level.
[[noreturn]] void report_system_error(int code, Ref object, Ref function);
// KERNEL-ERROR with the frame chain starting at fp.
[[noreturn]] void kernel_error_at(int code, Ref object, uint32_t fp);
// Code 5 for the undefined function `symbol`, raised by kernel C++ code on
// the function's behalf (the stand-ins of missing primitives): it reports the
// caller of the function, whether or not the function has a frame of its own.
[[noreturn]] void undefined_function_error(Ref symbol);
// The last step of KERNEL-ERROR, once the function to report is known: SYS-ERROR's
// function, called in a frame linked to fp, or REPORT-SYSTEM-ERROR.
[[noreturn]] void deliver_kernel_error(int code, Ref object, Ref function, uint32_t fp);

} // namespace lisp
