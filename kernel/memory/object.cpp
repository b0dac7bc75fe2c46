#include "memory/object.h"
#include "console/console.h"
#include "memory/globals.h"

namespace lisp {

// Rows: kind, base, length offset, element size.
const SizeRow kSizeTable[kTypeCount] = {
    {SZ_FIXED, 12, 0, 0},        // 0 cons
    {SZ_FIXED, 24, 0, 0},        // 1 symbol (the name is an object of its own)
    {SZ_FIXED, 0, 0, 0},         // 2 fixnum
    {SZ_LEN16, 4, 2, 4},         // 3 bignum
    {SZ_FIXED, 12, 0, 0},        // 4 float
    {SZ_FIXED, 0, 0, 0},         // 5 character
    {SZ_LEN16_ROUND, 8, 2, 1},   // 6 code object
    {SZ_LEN16, 4, 2, 4},         // 7 structure
    {SZ_LEN16_ROUND, 5, 2, 1},   // 8 simple string
    {SZ_LEN32_ROUND, 8, 4, 1},   // 9 character vector
    {SZ_LEN16, 16, 2, 4},        // 10 array header
    {SZ_LEN16, 4, 2, 4},         // 11 simple vector
    {SZ_LEN32, 8, 4, 4},         // 12 pointer vector
    {SZ_VALUE_VECTOR, 8, 4, 0},  // 13 value vector
    {SZ_FIXED, 12, 0, 0},        // 14 complex
    {SZ_FIXED, 12, 0, 0},        // 15 ratio
    {SZ_LEN16, 24, 2, 4},        // 16 closure
    {SZ_LEN16, 8, 2, 4},         // 17 closure variable packet
    {SZ_INVALID, 0, 0, 0},       // 18 stream handle
    {SZ_FIXED, 32, 0, 0},        // 19 instance
    {SZ_FIXED, 12, 0, 0},        // 20 position
    {SZ_FIXED, 20, 0, 0},        // 21 box
    {SZ_FIXED, 16, 0, 0},        // 22 jump closure
    {SZ_FIXED, 4, 0, 0},         // 23 short handle
    {SZ_FIXED, 8, 0, 0},         // 24 long handle
    {SZ_FIXED, 12, 0, 0},        // 25 C pointer
    {SZ_LEN16_ROUND, 8, 6, 1},   // 26 C structure
    {SZ_INVALID, 0, 0, 0},       // 27
    {SZ_INVALID, 0, 0, 0},       // 28
    {SZ_FIXED, 4, 0, 0},         // 29 filler
    {SZ_LEN16, 8, 2, 1},         // 30 small gap
    {SZ_LEN32, 12, 8, 1},        // 31 large gap
};

static uint32_t round4(uint32_t n) { return (n + 3) & ~3u; }

// Bytes taken by n packed elements of w bits.
static uint32_t value_vector_bytes(uint32_t n, uint8_t w) {
    switch (w) {
    case 1: return (n + 7) / 8;
    case 2: return (n + 3) / 4;
    case 4: return (n + 1) / 2;
    case 8: return n;
    case 16: return 2 * n;
    case 32: return 4 * n;
    default: return (n * w + 7) / 8;
    }
}

uint32_t size_from_header(Ref r) {
    const SizeRow& row = kSizeTable[type_of(r) & 31];
    switch (row.kind) {
    case SZ_FIXED: return row.base;
    case SZ_LEN16: return row.base + u16_at(r, row.length_offset) * row.element;
    case SZ_LEN16_ROUND: return round4(row.base + u16_at(r, row.length_offset) * row.element);
    case SZ_LEN32: return row.base + u32_at(r, row.length_offset) * row.element;
    case SZ_LEN32_ROUND: return round4(row.base + u32_at(r, row.length_offset) * row.element);
    case SZ_VALUE_VECTOR: return round4(8 + value_vector_bytes(u32_at(r, 4), byte_at(r, 3)));
    case SZ_INVALID: break;
    }
    console_diagnostic("Get_Size found invalid object");
    return 0;
}

uint32_t object_size(Ref r) {
    if (is_fixnum(r) || is_character(r)) return 0;
    return size_from_header(r);
}

} // namespace lisp
