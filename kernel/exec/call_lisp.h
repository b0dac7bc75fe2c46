// Kernel C++ calling Lisp.
#pragma once
#include "memory/globals.h"

extern "C" lisp::Ref lisp_call_raw(lisp::Ref identity, lisp::Ref code, int nargs,
                                   const lisp::Ref* args, uint32_t link);
extern "C" lisp::Ref primitive_call_raw(int index, int nargs, const lisp::Ref* args);
extern "C" uint32_t lisp_call_multiple;

namespace lisp {

// Calls a function object (a code object, a closure, or a symbol whose
// function cell is called with the symbol as the frame's identity) with the
// given arguments under the Lisp calling convention, in a frame linked to the
// current os frame.  The arguments are copied onto the stack before anything
// runs, so the caller's array need not survive a collection; the result is
// the accumulator (the first value when several were returned).
Ref call_function(Ref function, int nargs, const Ref* args);
// The same with the new frame linked to `link` instead of the current os frame.
Ref call_function_linked(Ref function, int nargs, const Ref* args, uint32_t link);

// Calls primitive-table entry `index` with the register contract of compiled
// code (no arity check).  The arguments are on the stack in a kernel frame
// before the primitive runs.  lisp_call_multiple tells whether it returned
// several values.
Ref call_primitive(int index, int nargs, const Ref* args);

// Calls GC-HOOK's function with the window bignum and NIL, if it has one.
void call_gc_hook(Ref window);

} // namespace lisp
