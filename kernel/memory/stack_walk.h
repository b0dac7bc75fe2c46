// The walk over the Lisp stack that finds the collector's stack roots.
#pragma once
#include "memory/globals.h"

namespace lisp {

struct StackVisitor {
    virtual ~StackVisitor() = default;
    // A word of a frame that holds a reference (or a fixnum, a character, or
    // a value below NIL).
    virtual void root(Ref* word) = 0;
    // A return address above NIL: a return into a code object of the caller,
    // whose code object is `caller_code` (read before the caller is visited).
    virtual void return_address(uint32_t* word, Ref caller_code) {
        (void)word, (void)caller_code;
    }
};

// Walks from a frame pointer and stack pointer (the collector's entry frame)
// to the base frame, frame by frame.
void walk_stack(uint32_t fp, uint32_t sp, StackVisitor& visitor);

} // namespace lisp
