// Storage vectors: element access shared with the array primitives, and the
// primitives that make, measure, copy and shorten vectors.
#include "data/vectors.h"
#include "exec/errors.h"
#include "exec/primitives.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <cstring>

namespace lisp {

bool is_storage_vector(Ref r) {
    switch (type_of(r)) {
    case T_SIMPLE_VECTOR:
    case T_POINTER_VECTOR:
    case T_SIMPLE_STRING:
    case T_CHAR_VECTOR:
    case T_VALUE_VECTOR:
        return true;
    default:
        return false;
    }
}

uint32_t storage_length(Ref v) {
    switch (type_of(v)) {
    case T_SIMPLE_VECTOR:
        return u16_at(v, svec::kLength);
    case T_SIMPLE_STRING:
        return u16_at(v, str::kLength);
    case T_POINTER_VECTOR:
        return u32_at(v, pvec::kLength);
    case T_CHAR_VECTOR:
        return u32_at(v, cvec::kLength);
    case T_VALUE_VECTOR:
        return u32_at(v, vvec::kLength);
    default:
        return 0;
    }
}

bool valid_width(uint32_t w) {
    return w == 1 || w == 2 || w == 4 || w == 8 || w == 16 || w == 32;
}

uint64_t value_vector_bytes(uint64_t length, uint32_t width) {
    return (length * width + 31) / 32 * 4;
}

Ref allocate_checked(uint64_t size) {
    // Far more than any heap, yet small enough that the collector entry's
    // own additions to the request cannot wrap it round into a fit.
    constexpr uint64_t kNeverFits = 0xFFFF0000u;
    return allocate(static_cast<uint32_t>(size > kNeverFits ? kNeverFits : size));
}

Place follow_chain(Ref array, uint64_t index) {
    // 64 bits: a chain of large displacements must not wrap round to an
    // index that lands inside the storage vector.
    while (is_type(array, T_ARRAY_HEADER)) {
        index += u32_at(array, arr::kOffset);
        array = slot(array, arr::kData);
    }
    return {array, index};
}

uint32_t get_bits(Ref v, uint32_t i, uint32_t width) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(v + vvec::kData);
    switch (width) {
    case 1:
        return (d[i >> 3] >> (7 - (i & 7))) & 1;
    case 2:
        return (d[i >> 2] >> (6 - 2 * (i & 3))) & 3;
    case 4:
        return (d[i >> 1] >> ((i & 1) ? 0 : 4)) & 15;
    case 8:
        return d[i];
    case 16:
        return d[2 * i] | (d[2 * i + 1] << 8);
    default:
        return u32_at(v, vvec::kData + 4 * i);
    }
}

void put_bits(Ref v, uint32_t i, uint32_t width, uint32_t bits) {
    uint8_t* d = reinterpret_cast<uint8_t*>(v + vvec::kData);
    auto put = [](uint8_t& byte, int shift, uint32_t mask, uint32_t b) {
        byte = static_cast<uint8_t>((byte & ~(mask << shift)) | ((b & mask) << shift));
    };
    switch (width) {
    case 1:
        put(d[i >> 3], 7 - (i & 7), 1, bits);
        break;
    case 2:
        put(d[i >> 2], 6 - 2 * (i & 3), 3, bits);
        break;
    case 4:
        put(d[i >> 1], (i & 1) ? 0 : 4, 15, bits);
        break;
    case 8:
        d[i] = static_cast<uint8_t>(bits);
        break;
    case 16:
        d[2 * i] = static_cast<uint8_t>(bits);
        d[2 * i + 1] = static_cast<uint8_t>(bits >> 8);
        break;
    default:
        set_u32(v, vvec::kData + 4 * i, bits);
        break;
    }
}

namespace {
uint32_t width_of(Ref v) {
    const uint32_t w = byte_at(v, vvec::kWidth);
    if (!valid_width(w)) kernel_error(E_WRONG_TYPE, v);
    return w;
}
} // namespace

Ref read_element(Ref v, uint32_t i) {
    switch (type_of(v)) {
    case T_SIMPLE_VECTOR:
        return slot(v, svec::kData + 4 * i);
    case T_POINTER_VECTOR:
        return slot(v, pvec::kData + 4 * i);
    case T_SIMPLE_STRING:
        return make_character(byte_at(v, str::kData + i));
    case T_CHAR_VECTOR:
        return make_character(byte_at(v, cvec::kData + i));
    default: {
        const uint32_t w = width_of(v);
        const uint32_t bits = get_bits(v, i, w);
        if (w == 32) return make_one_digit_bignum(bits);
        return make_fixnum(static_cast<int32_t>(bits)); // 16 bits read back signed
    }
    }
}

void check_element(Ref v, Ref value) {
    switch (type_of(v)) {
    case T_SIMPLE_STRING:
    case T_CHAR_VECTOR:
        // Only a character has a code: the low byte of any other reference
        // is part of an address.
        if (!is_character(value)) kernel_error(E_NOT_INTEGER, value);
        break;
    case T_VALUE_VECTOR:
        width_of(v);
        integer_value(value);
        break;
    default:
        break;
    }
}

void write_element(Ref v, uint32_t i, Ref value) {
    switch (type_of(v)) {
    case T_SIMPLE_VECTOR:
        store_ref(v, svec::kData + 4 * i, value);
        break;
    case T_POINTER_VECTOR:
        store_ref(v, pvec::kData + 4 * i, value);
        break;
    case T_SIMPLE_STRING:
        set_u8(v, str::kData + i, char_code(value));
        break;
    case T_CHAR_VECTOR:
        set_u8(v, cvec::kData + i, char_code(value));
        break;
    default:
        put_bits(v, i, byte_at(v, vvec::kWidth), static_cast<uint32_t>(integer_value(value)));
        break;
    }
}

int32_t index_value(Ref r) {
    return integer_value(r);
}

} // namespace lisp

using namespace lisp;

namespace {

// A length argument: an integer, or a cons whose car is one.  Returns the
// integer itself.
Ref length_argument(Ref length) {
    if (is_type(length, T_CONS)) length = slot(length, cons::kCar);
    if (!is_fixnum(length) && !is_type(length, T_BIGNUM)) kernel_error(E_NOT_INTEGER, length);
    if (integer_value(length) < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    return length;
}

Ref fresh_simple_vector(uint32_t n) {
    const Ref v = allocate(4 + 4 * n);
    set_u8(v, 0, T_SIMPLE_VECTOR);
    set_u8(v, 1, 0);
    set_u16(v, svec::kLength, static_cast<uint16_t>(n));
    return v;
}

// Data offset of a string's bytes.
uint32_t byte_data(Ref v) {
    return is_type(v, T_SIMPLE_STRING) ? str::kData : cvec::kData;
}

enum Family { F_NONE, F_REFS, F_BYTES, F_VALUES };
Family family_of(Ref v) {
    switch (type_of(v)) {
    case T_SIMPLE_VECTOR:
    case T_POINTER_VECTOR:
        return F_REFS;
    case T_SIMPLE_STRING:
    case T_CHAR_VECTOR:
        return F_BYTES;
    case T_VALUE_VECTOR:
        return F_VALUES;
    default:
        return F_NONE;
    }
}
uint32_t ref_data(Ref v) {
    return is_type(v, T_SIMPLE_VECTOR) ? svec::kData : pvec::kData;
}

// --- shortening -----------------------------------------------------------

// The current length of an object that SHORTEN-VECTOR takes; raises error 32
// for any other object.  Objects outside the object area (the kernel's own
// constants below NIL) are never shortened: the fillers would land in
// memory that is not a sequence of objects.
uint32_t shrinkable_length(Ref v) {
    if (v < nil() || v >= g.alloc_ptr) kernel_error(E_NOT_ARRAY, v);
    switch (type_of(v)) {
    case T_SIMPLE_VECTOR:
    case T_SIMPLE_STRING:
    case T_POINTER_VECTOR:
    case T_CHAR_VECTOR:
    case T_VALUE_VECTOR:
        return storage_length(v);
    case T_STRUCTURE:
        return u16_at(v, strct::kCount);
    case T_BIGNUM:
        return u16_at(v, bignum::kDigits);
    case T_ARRAY_HEADER:
        if (u16_at(v, arr::kRank) != 1) kernel_error(E_NOT_ARRAY, v);
        return static_cast<uint32_t>(integer_value(slot(v, arr::kDims)));
    default:
        kernel_error(E_NOT_ARRAY, v);
    }
}

// Raises every error that shortening v to n would meet, before anything is
// changed: a header shortens its data vector too.
void check_shorten(Ref v, int32_t n) {
    const uint32_t length = shrinkable_length(v);
    if (n < 0 || static_cast<uint32_t>(n) > length) kernel_error(E_NEGATIVE_SIZE, v);
    if (is_type(v, T_ARRAY_HEADER) && u32_at(v, arr::kOffset) == 0)
        check_shorten(slot(v, arr::kData), n);
}

// Shortens a checked object in place; the freed words become fillers.
Ref shorten(Ref v, uint32_t n) {
    if (is_type(v, T_ARRAY_HEADER)) {
        Roots<2> r;
        r[0] = v;
        r[1] = make_integer(static_cast<int32_t>(n));
        if (u32_at(r[0], arr::kOffset) == 0) shorten(slot(r[0], arr::kData), n);
        v = r[0];
        set_u32(v, arr::kFill, n);
        store_ref(v, arr::kDims, r[1]);
        return v;
    }
    const uint32_t old_size = object_size(v);
    switch (type_of(v)) {
    case T_SIMPLE_VECTOR:
    case T_STRUCTURE:
    case T_BIGNUM:
        set_u16(v, 2, static_cast<uint16_t>(n));
        break;
    case T_SIMPLE_STRING:
        set_u16(v, str::kLength, static_cast<uint16_t>(n));
        set_u8(v, str::kData + n, 0);
        break;
    default:
        set_u32(v, 4, n);
        break; // pointer, character and value vectors
    }
    const uint32_t new_size = object_size(v);
    for (uint32_t a = v + new_size; a < v + old_size; a += 4)
        set_u32(a, 0, T_FILLER); // 29 and three zero bytes
    return v;
}

} // namespace

// MAKE-POINTER-VECTOR (length, initial): a fixnum length makes a simple
// vector, a bignum length a pointer vector; every element is initial.
LISP_PRIMITIVE(prim_make_pointer_vector) {
    PrimArgs args(fp, count);
    const Ref length = length_argument(args[0]);
    const uint32_t n = static_cast<uint32_t>(integer_value(length));
    if (is_fixnum(length)) {
        const Ref v = fresh_simple_vector(n);
        for (uint32_t i = 0; i < n; ++i)
            slot(v, svec::kData + 4 * i) = args[1];
        return v;
    }
    const Ref v = allocate_checked(pvec::kData + 4 * uint64_t(n));
    set_u32(v, 0, T_POINTER_VECTOR);
    set_u32(v, pvec::kLength, n);
    const Ref initial = args[1];
    for (uint32_t i = 0; i < n; ++i)
        slot(v, pvec::kData + 4 * i) = initial;
    return v;
}

// MAKE-VALUE-VECTOR (length, initial, width).
LISP_PRIMITIVE(prim_make_value_vector) {
    PrimArgs args(fp, count);
    const Ref length = is_type(args[0], T_CONS) ? slot(args[0], cons::kCar) : args[0];
    if (!is_fixnum(length) && !is_type(length, T_BIGNUM)) kernel_error(E_NOT_INTEGER, length);
    const Ref width_arg = args[2];
    const uint32_t w = is_fixnum(width_arg) ? static_cast<uint32_t>(fixnum_value(width_arg)) : 0;
    if (!valid_width(w)) kernel_error(E_WRONG_TYPE, nil());
    const int32_t n = integer_value(length);
    if (n < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    const bool fill = args[1] != nil();
    const uint32_t bits = fill ? static_cast<uint32_t>(integer_value(args[1])) : 0;
    const uint64_t bytes = value_vector_bytes(static_cast<uint32_t>(n), w);
    const Ref v = allocate_checked(vvec::kData + bytes);
    set_u8(v, 0, T_VALUE_VECTOR);
    set_u8(v, 1, 0);
    set_u8(v, 2, 0);
    set_u8(v, vvec::kWidth, static_cast<uint8_t>(w));
    set_u32(v, vvec::kLength, static_cast<uint32_t>(n));
    uint8_t* data = reinterpret_cast<uint8_t*>(v + vvec::kData);
    if (!fill || w <= 8) {
        // One byte holds 8 / w copies of the pattern (all of the storage,
        // padding included, which nothing reads).
        uint32_t pattern = 0;
        if (fill)
            for (uint32_t k = 0; k < 8 / w; ++k)
                pattern = (pattern << w) | (bits & ((1u << w) - 1));
        memset(data, static_cast<int>(pattern & 0xFF), static_cast<size_t>(bytes));
    } else {
        for (uint32_t i = 0; i < static_cast<uint32_t>(n); ++i)
            put_bits(v, i, w, bits);
    }
    return v;
}

// VECTOR (x1 ... xn): a simple vector of the arguments.
LISP_PRIMITIVE(prim_vector) {
    PrimArgs args(fp, count);
    if (static_cast<uint32_t>(count) > svec::kMaxLength) kernel_error(E_WRONG_ARGS, nil());
    const Ref v = fresh_simple_vector(static_cast<uint32_t>(count));
    for (int i = 0; i < count; ++i)
        slot(v, svec::kData + 4 * i) = args[i];
    return v;
}

// LENGTH-VECTOR (vector): a storage vector's length; a header's fill
// pointer, or the dimension of a rank-1 header without one.
LISP_PRIMITIVE(prim_length_vector) {
    PrimArgs args(fp, count);
    const Ref v = args[0];
    if (is_storage_vector(v)) return make_integer(static_cast<int32_t>(storage_length(v)));
    if (!is_type(v, T_ARRAY_HEADER)) kernel_error(E_NOT_ARRAY, v);
    if (byte_at(v, arr::kFlags) & arr::kHasFill)
        return make_integer(static_cast<int32_t>(u32_at(v, arr::kFill)));
    if (u16_at(v, arr::kRank) != 1) kernel_error(E_NOT_ARRAY, v);
    return slot(v, arr::kDims);
}

// SHORTEN-VECTOR (vector, new-length), also SHORTEN-STRUCTURE.
LISP_PRIMITIVE(prim_shorten_vector) {
    PrimArgs args(fp, count);
    const int32_t n = index_value(args[1]);
    check_shorten(args[0], n);
    return shorten(args[0], static_cast<uint32_t>(n));
}

// NCOPY-VECTOR (destination, source, destination-start, source-start, count).
LISP_PRIMITIVE(prim_ncopy_vector) {
    PrimArgs args(fp, count);
    const int32_t dstart = index_value(args[2]), sstart = index_value(args[3]);
    const int32_t n = index_value(args[4]);
    if (dstart < 0 || sstart < 0 || n < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    const Place dst = follow_chain(args[0], static_cast<uint32_t>(dstart));
    const Place src = follow_chain(args[1], static_cast<uint32_t>(sstart));
    const Family family = family_of(src.vector);
    if (family == F_NONE) kernel_error(E_NOT_ARRAY, src.vector);
    if (family_of(dst.vector) != family) kernel_error(E_WRONG_TYPE, dst.vector);
    uint32_t width = 0;
    if (family == F_VALUES) {
        width = width_of(src.vector);
        // Elements of another width would be copied as the wrong bits and
        // could run past the destination's storage.
        if (byte_at(dst.vector, vvec::kWidth) != width) kernel_error(E_WRONG_TYPE, dst.vector);
    }
    if (n == 0) return args[0];
    if (dst.index + n > storage_length(dst.vector)) kernel_error(E_NEGATIVE_SIZE, args[0]);
    if (src.index + n > storage_length(src.vector)) kernel_error(E_NEGATIVE_SIZE, args[1]);
    const Ref d = dst.vector, s = src.vector;
    const uint32_t di = static_cast<uint32_t>(dst.index), si = static_cast<uint32_t>(src.index);
    // In increasing index order, element by element: overlapping ranges
    // copy exactly as that order gives.
    switch (family) {
    case F_REFS:
        for (int32_t k = 0; k < n; ++k)
            store_ref(d, ref_data(d) + 4 * (di + k), slot(s, ref_data(s) + 4 * (si + k)));
        break;
    case F_BYTES:
        for (int32_t k = 0; k < n; ++k)
            set_u8(d, byte_data(d) + di + k, byte_at(s, byte_data(s) + si + k));
        break;
    default:
        for (int32_t k = 0; k < n; ++k)
            put_bits(d, di + k, width, get_bits(s, si + k, width));
        break;
    }
    return args[0];
}

// SVREF (vector, index).
LISP_PRIMITIVE(prim_svref) {
    PrimArgs args(fp, count);
    const Ref v = args[0], index = args[1];
    if (!is_type(v, T_SIMPLE_VECTOR)) kernel_error(E_NOT_ARRAY, v);
    if (!is_fixnum(index)) kernel_error(E_NOT_INTEGER, index);
    const uint32_t i = static_cast<uint16_t>(fixnum_value(index));
    if (static_cast<int32_t>(fixnum_value(index)) < 0 || i >= u16_at(v, svec::kLength))
        kernel_error(E_NEGATIVE_SIZE, index);
    return slot(v, svec::kData + 4 * i);
}

// SVSET (vector, index, value).
LISP_PRIMITIVE(prim_svset) {
    PrimArgs args(fp, count);
    const Ref v = args[0], index = args[1];
    if (!is_type(v, T_SIMPLE_VECTOR)) kernel_error(E_NOT_ARRAY, v);
    if (!is_fixnum(index)) kernel_error(E_NOT_INTEGER, index);
    const int32_t i = fixnum_value(index);
    if (i < 0 || static_cast<uint32_t>(i) >= u16_at(v, svec::kLength))
        kernel_error(E_NEGATIVE_SIZE, index);
    store_ref(v, svec::kData + 4 * i, args[2]);
    return args[2];
}

// FILL-POINTER (array).
LISP_PRIMITIVE(prim_fill_pointer) {
    PrimArgs args(fp, count);
    const Ref a = args[0];
    if (!is_type(a, T_ARRAY_HEADER)) kernel_error(E_NOT_ARRAY, a);
    if (!(byte_at(a, arr::kFlags) & arr::kHasFill)) kernel_error(E_NO_FILL_POINTER, nil());
    return make_integer(static_cast<int32_t>(u32_at(a, arr::kFill)));
}

// ARRAY-HAS-FILL-POINTER-P (x).
LISP_PRIMITIVE(prim_array_has_fill_pointer_p) {
    PrimArgs args(fp, count);
    const Ref a = args[0];
    return is_type(a, T_ARRAY_HEADER) && (byte_at(a, arr::kFlags) & arr::kHasFill) ? t_sym()
                                                                                   : nil();
}

// SET-FILL-POINTER (array, value): NIL removes the fill pointer.
LISP_PRIMITIVE(prim_set_fill_pointer) {
    PrimArgs args(fp, count);
    const Ref a = args[0], value = args[1];
    if (!is_type(a, T_ARRAY_HEADER) || u16_at(a, arr::kRank) != 1) kernel_error(E_NOT_ARRAY, a);
    const Ref dimension = slot(a, arr::kDims);
    const uint32_t limit = static_cast<uint32_t>(integer_value(dimension));
    if (value == nil()) {
        set_u8(a, arr::kFlags, byte_at(a, arr::kFlags) & ~arr::kHasFill);
        set_u32(a, arr::kFill, limit);
        return dimension;
    }
    const uint32_t fill = static_cast<uint32_t>(integer_value(value));
    if (fill > limit) kernel_error(E_NEGATIVE_SIZE, value);
    set_u8(a, arr::kFlags, byte_at(a, arr::kFlags) | arr::kHasFill);
    set_u32(a, arr::kFill, fill);
    return value;
}
