// The write barrier: every kernel store of a reference into an existing
// object goes through store_ref, so that an older object pointing at a
// younger one is remembered for partial collections.
#pragma once
#include "memory/globals.h"

namespace lisp {

// Sets the root bit of the word at address s (s at or above NIL).
inline void set_root_bit(uint32_t s) {
    const uint32_t k = (s - nil()) / 4;
    reinterpret_cast<uint8_t*>(g.root_bit_table)[k / 8] |= static_cast<uint8_t>(1u << (k % 8));
}
inline bool root_bit(uint32_t s) {
    const uint32_t k = (s - nil()) / 4;
    return reinterpret_cast<const uint8_t*>(g.root_bit_table)[k / 8] & (1u << (k % 8));
}

// Stores v into the word at offset `off` of object o.  Fixnums and characters
// lie below every object, so they are never recorded.
inline void store_ref(Ref o, uint32_t off, Ref v) {
    slot(o, off) = v;
    if (o < v) set_root_bit(o + off);
}

} // namespace lisp
