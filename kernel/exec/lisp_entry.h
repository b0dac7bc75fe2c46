// Entering Lisp from the main routine, and leaving it.
#pragma once
#include "memory/globals.h"

namespace lisp {

// Records the shell frame, sets the stack limits, and runs Lisp; returns
// when Lisp leaves through EXIT-TO-SHELL (or at once while there is nothing
// to run).
void enter_lisp();
// Leaves Lisp: back to the shell frame, whatever is on the stack.
[[noreturn]] void exit_to_shell();

// Room kept below the hard limit for the kernel's own code, and the least
// Lisp stack given even where the thread's stack is small (a test program).
constexpr uint32_t kKernelStackRoom = 256 * 1024;
constexpr uint32_t kMinimumLispStack = 64 * 1024;

// The stack limits for a stack position p: the Lisp stack reaches down to
// p - allowance, or to kKernelStackRoom above the end of the thread's stack
// if that is higher; hard = that + 2048, soft = hard + 10240.
void set_stack_limits(uint32_t position);
// The lowest address of the thread's stack reservation.
uint32_t stack_reserve_base();

} // namespace lisp
