// String primitives: making, element access, and the comparison core on
// which the Lisp world's string comparisons are built.  A string is a simple
// string, a character vector, or a rank-1 array header (or one with a fill
// pointer) whose chain of data vectors ends in one of those.
#include "data/data_util.h"
#include "exec/primitives.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <cstring>

using namespace lisp;
using namespace lisp::data;

namespace {

// The bound of a string header: its fill pointer, else (rank 1 required,
// error 14 with the header) its dimension.
uint32_t header_bound(Ref h) {
    if (header_has_fill_pointer(h)) return u32_at(h, 12);
    if (u16_at(h, 2) != 1) kernel_error(E_WRONG_TYPE, h);
    return static_cast<uint32_t>(header_dimension(h));
}

// Where the bytes [start, start + n) of a string argument lie.  Checks as
// the addressing rule says: the header's bound, the storage's type, and that
// the moved range lies inside the storage.
uint8_t* address_bytes(Ref s, uint64_t start, uint64_t n) {
    uint64_t end = start + n;
    Ref storage = s;
    if (has_type(s, T_ARRAY_HEADER)) {
        if (end > header_bound(s)) kernel_error(E_NEGATIVE_SIZE, nil());
        uint32_t offset = 0;
        storage = header_storage(s, &offset);
        if (!storage) kernel_error(E_WRONG_TYPE, s);
        start += offset;
        end += offset;
    }
    const uint8_t* bytes = nullptr;
    uint32_t length = 0;
    if (!string_storage(storage, &bytes, &length)) kernel_error(E_WRONG_TYPE, storage);
    if (end > length) kernel_error(E_NEGATIVE_SIZE, nil());
    return const_cast<uint8_t*>(bytes) + start;
}

// A start, count or index: an integer (error 18) that is not negative
// (error 31).
uint32_t non_negative(Ref r) {
    const int32_t v = integer_value(r);
    if (v < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    return static_cast<uint32_t>(v);
}

uint8_t fold(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}

struct Span {
    const uint8_t* a;
    const uint8_t* b;
    uint32_t count;
};

Span spans(uint32_t fp, int count) {
    PrimArgs x(fp, count);
    const uint32_t start1 = non_negative(x[2]), start2 = non_negative(x[3]);
    const uint32_t n = non_negative(x[4]);
    const uint8_t* a = address_bytes(x[0], start1, n);
    const uint8_t* b = address_bytes(x[1], start2, n);
    return {a, b, n};
}

uint32_t mismatch(const Span& s, bool folded) {
    uint32_t p = 0;
    for (; p < s.count; ++p) {
        const uint8_t x = folded ? fold(s.a[p]) : s.a[p];
        const uint8_t y = folded ? fold(s.b[p]) : s.b[p];
        if (x != y) break;
    }
    return p;
}

// The ordering comparisons take the bytes as signed: codes 128 to 255 come
// before 0 to 127.
Ref ordered(uint32_t fp, int count, bool folded, bool less) {
    const Span s = spans(fp, count);
    const uint32_t p = mismatch(s, folded);
    if (p == s.count) return make_integer(static_cast<int32_t>(p));
    const int8_t x = static_cast<int8_t>(folded ? fold(s.a[p]) : s.a[p]);
    const int8_t y = static_cast<int8_t>(folded ? fold(s.b[p]) : s.b[p]);
    return make_integer((less ? x < y : x > y) ? static_cast<int32_t>(p) : -1);
}

} // namespace

// MAKE-SIMPLE-STRING (length, initial): a fixnum length makes a simple
// string, a bignum length a character vector.
LISP_PRIMITIVE(prim_make_simple_string) {
    PrimArgs a(fp, count);
    Ref length_ref = a[0];
    if (is_cons(length_ref)) length_ref = car(length_ref);
    uint32_t size;
    bool vector;
    int32_t n;
    if (is_fixnum(length_ref)) {
        n = fixnum_value(length_ref);
        vector = false;
    } else if (has_type(length_ref, T_BIGNUM)) {
        n = static_cast<int32_t>(u32_at(length_ref, 4));
        vector = true;
    } else {
        kernel_error(E_NOT_INTEGER, length_ref);
    }
    if (n < 0) kernel_error(E_NEGATIVE_SIZE, length_ref);
    size = (vector ? 8u : 5u) + static_cast<uint32_t>(n);
    const Ref s = allocate(size);
    const Ref initial = a[1];
    uint8_t* bytes;
    if (vector) {
        set_u32(s, 0, T_CHAR_VECTOR);
        set_u32(s, 4, static_cast<uint32_t>(n));
        bytes = reinterpret_cast<uint8_t*>(s + 8);
    } else {
        set_u32(s, 0, T_SIMPLE_STRING | (static_cast<uint32_t>(n) << 16));
        bytes = reinterpret_cast<uint8_t*>(s + 4);
        bytes[n] = 0;
    }
    std::memset(bytes, is_character(initial) ? char_code(initial) : 0, static_cast<uint32_t>(n));
    return s;
}

namespace {
// The byte that CHAR and SET-CHAR address.
uint8_t* char_address(Ref s, Ref index_ref) {
    const int32_t index = integer_value(index_ref);
    if (index < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    if (!has_type(s, T_ARRAY_HEADER) && !has_type(s, T_SIMPLE_STRING) &&
        !has_type(s, T_CHAR_VECTOR))
        kernel_error(E_WRONG_TYPE, s);
    return address_bytes(s, static_cast<uint32_t>(index), 1);
}
} // namespace

LISP_PRIMITIVE(prim_char) {
    PrimArgs a(fp, count);
    return make_character(*char_address(a[0], a[1]));
}

LISP_PRIMITIVE(prim_set_char) {
    PrimArgs a(fp, count);
    uint8_t* byte = char_address(a[0], a[1]);
    const Ref c = check_character(a[2], a[2]);
    *byte = char_code(c);
    return c;
}

LISP_PRIMITIVE(prim_sys_str_ne) {
    const Span s = spans(fp, count);
    return make_integer(static_cast<int32_t>(mismatch(s, false)));
}
LISP_PRIMITIVE(prim_sys_str_nequal) {
    const Span s = spans(fp, count);
    return make_integer(static_cast<int32_t>(mismatch(s, true)));
}
LISP_PRIMITIVE(prim_sys_str_gt) {
    return ordered(fp, count, false, false);
}
LISP_PRIMITIVE(prim_sys_str_greaterp) {
    return ordered(fp, count, true, false);
}
LISP_PRIMITIVE(prim_sys_str_lt) {
    return ordered(fp, count, false, true);
}
LISP_PRIMITIVE(prim_sys_str_lessp) {
    return ordered(fp, count, true, true);
}
