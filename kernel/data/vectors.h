// Storage vectors and array headers: the layouts and the element access that
// the vector, array and structure primitives share.
#pragma once
#include "memory/globals.h"

namespace lisp {

namespace svec { // simple vector: +2 16-bit length, references from +4
constexpr uint32_t kLength = 2, kData = 4;
constexpr uint32_t kMaxLength = 32767;
} // namespace svec
namespace pvec { // pointer vector: +4 32-bit length, references from +8
constexpr uint32_t kLength = 4, kData = 8;
}
namespace cvec { // character vector: +4 32-bit length, bytes from +8
constexpr uint32_t kLength = 4, kData = 8;
}
namespace vvec { // value vector: +3 width in bits, +4 32-bit length, packed from +8
constexpr uint32_t kWidth = 3, kLength = 4, kData = 8;
}
namespace arr { // array header
constexpr uint32_t kFlags = 1, kRank = 2, kData = 4, kOffset = 8, kFill = 12, kDims = 16;
constexpr uint8_t kDisplaced = 0x01, kHasFill = 0x02;
} // namespace arr
namespace strct { // structure: +2 16-bit slot count, slots from +4
constexpr uint32_t kCount = 2, kSlots = 4;
}

inline bool is_type(Ref r, uint8_t type) {
    return type_of(r) == type;
}
bool is_storage_vector(Ref r);
// The element count of a storage vector.
uint32_t storage_length(Ref v);
bool valid_width(uint32_t width);

// The element count of a value vector of that width as bytes of storage
// (whole 32-bit words), without wrapping for any length.
uint64_t value_vector_bytes(uint64_t length, uint32_t width);
// Allocates `size` bytes; a size that no heap can hold is asked for in a
// form that cannot wrap, so it ends in the collector's out-of-memory path.
Ref allocate_checked(uint64_t size);

// Where an element access lands after the chain of headers: the first object
// that is not a header, and the index with every displacement added.
struct Place {
    Ref vector;
    uint64_t index;
};
Place follow_chain(Ref array, uint64_t index);

// Element i of a storage vector as a Lisp object (a one-digit bignum for a
// value vector of width 32, which allocates).  i must be below the length.
Ref read_element(Ref v, uint32_t i);
// Checks that `value` may be stored into the storage vector v (raises the
// error when not): characters into strings, integers into value vectors.
void check_element(Ref v, Ref value);
// Stores a checked value as element i (write barrier for references).
void write_element(Ref v, uint32_t i, Ref value);

// Packed fields of a value vector, as raw bits.
uint32_t get_bits(Ref v, uint32_t i, uint32_t width);
void put_bits(Ref v, uint32_t i, uint32_t width, uint32_t bits);

// An integer argument that counts or indexes: its value, error 18 when it is
// not an integer.
int32_t index_value(Ref r);

} // namespace lisp
