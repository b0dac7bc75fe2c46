// List primitives.
#include "exec/primitives.h"
#include "memory/heap.h"

using namespace lisp;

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
