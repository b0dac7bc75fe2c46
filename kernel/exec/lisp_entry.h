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

// The stack limits for a stack position p (hard = p - allowance + 2048,
// soft = hard + 10240).
void set_stack_limits(uint32_t position);

} // namespace lisp
