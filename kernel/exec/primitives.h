// Registration of the kernel's primitives with the primitive table.
#pragma once
#include "exec/frame.h"

namespace lisp {

struct PrimitiveEntry {
    int index;
    uint32_t entry; // 0 ends the list
    int arity;      // as the glue pops arguments: must match the table
};
const PrimitiveEntry* implemented_primitives();
// The support routines this kernel has, by support-table index.
const PrimitiveEntry* implemented_support_routines();
uint32_t missing_primitive_entry(int index);
uint32_t missing_support_entry(int index);

} // namespace lisp

// The C++ body of a primitive: called by the glue with the frame pointer of
// the primitive's kernel frame and the argument count.  Returns the value for
// the accumulator; to return several values, fill the multiple-value buffer
// and set g.mv_return.
#define LISP_PRIMITIVE(cname) extern "C" lisp::Ref cname(uint32_t fp, int count)
