// Small helpers shared by the data primitives of this directory.
#pragma once
#include "exec/errors.h"
#include "memory/globals.h"

namespace lisp::data {

inline Ref truth(bool b) {
    return b ? t_sym() : nil();
}
// A heap object (not a fixnum, a character or a raw word below NIL).
inline bool is_heap(Ref r) {
    return !is_fixnum(r) && !is_character(r) && r >= nil();
}
// Byte 0 of any reference: the fixnum and character spaces hold their own
// type codes, so this is the type of every object, immediate or not.
inline bool has_type(Ref r, uint8_t code) {
    return *reinterpret_cast<const uint8_t*>(r) == code;
}
inline bool is_cons(Ref r) {
    return has_type(r, T_CONS);
}
inline Ref car(Ref c) {
    return slot(c, 4);
}
inline Ref cdr(Ref c) {
    return slot(c, 8);
}
inline Ref check_character(Ref c, Ref offending) {
    if (!is_character(c)) kernel_error(E_NOT_INTEGER, offending);
    return c;
}
inline int16_t check_fixnum(Ref r) {
    if (!is_fixnum(r)) kernel_error(E_NOT_INTEGER, r);
    return fixnum_value(r);
}

// The dimension word of a rank-1 array header (+16): a fixnum or a bignum's
// first digit.
inline int32_t header_dimension(Ref h) {
    const Ref d = slot(h, 16);
    if (is_fixnum(d)) return fixnum_value(d);
    if (is_heap(d) && type_of(d) == T_BIGNUM) return static_cast<int32_t>(u32_at(d, 4));
    return 0;
}
inline bool header_has_fill_pointer(Ref h) {
    return byte_at(h, 1) & 2;
}

// Follows the data-vector fields of a chain of array headers to the storage
// they end in, summing the displacements.  A chain that loops (no real chain
// is longer than the heap holds headers) gives 0.
inline Ref header_storage(Ref h, uint32_t* offset) {
    uint32_t sum = 0;
    Ref v = h;
    for (uint32_t steps = 0; is_heap(v) && type_of(v) == T_ARRAY_HEADER; ++steps) {
        if (steps > g.heap_size / 16) return 0;
        sum += u32_at(v, 8);
        v = slot(v, 4);
    }
    if (offset) *offset = sum;
    return v;
}

// The bytes and length of a simple string or character vector.
inline bool string_storage(Ref v, const uint8_t** bytes, uint32_t* length) {
    if (!is_heap(v)) return false;
    if (type_of(v) == T_SIMPLE_STRING) {
        *bytes = reinterpret_cast<const uint8_t*>(v + 4);
        *length = u16_at(v, 2);
        return true;
    }
    if (type_of(v) == T_CHAR_VECTOR) {
        *bytes = reinterpret_cast<const uint8_t*>(v + 8);
        *length = u32_at(v, 4);
        return true;
    }
    return false;
}

} // namespace lisp::data
