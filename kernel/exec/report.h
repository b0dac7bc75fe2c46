// The post-mortem report: what the kernel writes to a text file when a
// processor exception escapes from Lisp, and the backtrace of the Lisp stack
// that ends it.
#pragma once
#include <cstdint>
#include <cstdio>
#include <windows.h>

namespace lisp {

// The version the report names.
extern const char kKernelVersion[];

// Writes "--Backtrace for LABEL" and one line per frame of the chain that
// starts at `fp`, to `file`, or appended to the report file when `file` is
// null (nothing is written when it cannot be opened).  A zero `fp`, or one
// too far from this routine's own stack to belong to it, is replaced by the
// caller's frame pointer.  Every word is checked for readability before it is
// read, so a damaged stack ends the walk instead of faulting again.
void backtrace(const char* label, uint32_t fp, FILE* file);

// The exception filter's work: appends one report (header, cause, backtrace)
// for an access violation, illegal or privileged instruction, integer
// division by zero or stack overflow, unless one was written since the
// report-written flag was last cleared; a stack overflow also gets a console
// line.  Always answers EXCEPTION_CONTINUE_SEARCH.  For a stack overflow the
// filter may run on a stack of its own (the guard's): the backtrace then
// measures the distance of the faulting frame pointer from the faulting
// stack pointer instead of from its own stack.
LONG write_post_mortem_report(EXCEPTION_POINTERS* info);

} // namespace lisp
