// List building shared by kernel code.
#pragma once
#include "memory/object.h"

namespace lisp {

// Appends a new cell holding *value to the list whose first and last cells
// are *head and *tail (both NIL for an empty list).  The three words must be
// ones the collector updates (a Roots block): the allocation may move them.
void append_to_list(Ref* head, Ref* tail, const Ref* value);

// A fresh cons.  car and cdr are kept where the collector updates them while
// the cell is allocated.
Ref make_cons(Ref car, Ref cdr);

} // namespace lisp
