// Stack checks for kernel code that recurses on Lisp data (the reader,
// printer and evaluator of the console, equality and hashing of nested
// structures).  Such code must never reach the real end of the processor
// stack: past the soft limit it raises the stack-overflow error, which the
// console loop reports and survives.
#pragma once
#include "exec/errors.h"
#include "memory/globals.h"

namespace lisp {

// Raises code 71 once the stack has passed the soft limit (one-shot, like
// the check at function entry), and code 241 whenever it has reached the
// hard limit: kernel code cannot go on past it the way Lisp code may, so that
// one is raised every time.  Nothing happens while no limits are set.
[[gnu::always_inline]] inline void check_kernel_stack() {
    const uint32_t sp = reinterpret_cast<uint32_t>(__builtin_frame_address(0));
    if (sp >= g.soft_limit) return;
    if (sp <= g.hard_limit) {
        g.hard_reported = 1;
        kernel_error(E_HARD_STACK_OVERFLOW, nil());
    }
    if (!g.soft_reported) {
        g.soft_reported = 1;
        kernel_error(E_SOFT_STACK_OVERFLOW, nil());
    }
}

} // namespace lisp
