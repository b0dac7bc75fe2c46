// Kernel C++ calling Lisp.
#pragma once
#include "memory/globals.h"

extern "C" lisp::Ref lisp_call_raw(lisp::Ref identity, lisp::Ref code, int nargs,
                                   const lisp::Ref* args);
extern "C" uint32_t lisp_call_multiple;

namespace lisp {

// Calls a function object (a code object, a closure, or a symbol whose
// function cell is called with the symbol as the frame's identity) with the
// given arguments under the Lisp calling convention, in a frame linked to the
// current os frame.  The arguments are copied onto the stack before anything
// runs, so the caller's array need not survive a collection; the result is
// the accumulator (the first value when several were returned).
Ref call_function(Ref function, int nargs, const Ref* args);

// Calls GC-HOOK's function with the window bignum and NIL, if it has one.
void call_gc_hook(Ref window);

} // namespace lisp
