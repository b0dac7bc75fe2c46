// List primitives.
#include "data/lists.h"
#include "exec/primitives.h"
#include "memory/barrier.h"
#include "memory/heap.h"

using namespace lisp;

// The new cell's own slots are written plainly. Only the link from the existing tail cell goes
// through store_ref.
void lisp::append_to_list(Ref* head, Ref* tail, const Ref* value) {
    // *value is read only after allocate returns, so a value that the allocation moved is read at
    // its new place.
    const Ref cell = allocate(cons::kSize);
    set_u8(cell, 0, T_CONS);
    slot(cell, cons::kCar) = *value;
    slot(cell, cons::kCdr) = nil();
    if (*tail == nil())
        *head = cell;
    else
        store_ref(*tail, cons::kCdr, cell);
    *tail = cell;
}

Ref lisp::make_cons(Ref car, Ref cdr) {
    Roots<2> r;
    r[0] = car, r[1] = cdr;
    const Ref cell = allocate(cons::kSize);
    set_u8(cell, 0, T_CONS);
    // The slots are filled from the Roots block, not from the parameters, because allocate may
    // have moved car and cdr.
    slot(cell, cons::kCar) = r[0];
    slot(cell, cons::kCdr) = r[1];
    return cell;
}

// CONS: a fresh cell.  The arguments are read after the allocation, which
// may have moved them.
LISP_PRIMITIVE(prim_cons) {
    PrimArgs args(fp, count);
    const Ref cell = allocate(cons::kSize);
    set_u8(cell, 0, T_CONS);
    slot(cell, cons::kCar) = args[0];
    slot(cell, cons::kCdr) = args[1];
    return cell;
}
