// The primitive table and the support routine table: the two dispatch
// tables that compiled code reaches at fixed offsets below NIL.  Their order
// is frozen by every image that holds compiled code.
#pragma once
#include "memory/object.h"

namespace lisp {

struct PrimitiveInfo {
    const char* name;  // null for the reserved entry 17, "" for entry 363
    int8_t arity;      // -1: variable, the count register holds the count
    const char* alias; // a second symbol naming the same entry, or null
};
extern const PrimitiveInfo kPrimitives[kPrimitiveCount];
extern const char* const kSupportNames[kSupportCount];

constexpr int kVariableArity = -1;

// Function-flags byte of the symbol that names primitive `index`.
uint8_t primitive_function_flags(int index);
// Index of the primitive with that name (aliases included), or -1.
int find_primitive(const char* name);

// The kernel's own copies, from which heap set-up copies the tables below NIL.
extern "C" uint32_t kernel_primitive_table[kPrimitiveCount];
extern "C" uint32_t kernel_support_table[kSupportCount];
// Fills the two tables (once, before the heap is set up).
void init_kernel_tables();
// True when entry `index` is a real primitive rather than the stand-in that
// reports a primitive this kernel does not have yet.
bool primitive_implemented(int index);

} // namespace lisp
