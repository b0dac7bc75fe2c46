// Array headers: making them, their shape, and element access through the
// chain of displaced headers down to a storage vector.
#include "data/lists.h"
#include "data/vectors.h"
#include "exec/errors.h"
#include "exec/primitives.h"
#include "memory/barrier.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include <vector>

using namespace lisp;

namespace {

uint32_t rank_of(Ref header) {
    return u16_at(header, arr::kRank);
}
// The dimension slot of axis k (0 = the first dimension): the dimensions are
// stored last first.
uint32_t dim_offset(Ref header, uint32_t k) {
    return arr::kDims + 4 * (rank_of(header) - 1 - k);
}

// The storage vector and index an access lands on; errors for a negative
// index, a chain that ends in something else, and an index past the end.
Place locate(Ref array, int32_t index, Ref index_object) {
    if (index < 0) kernel_error(E_NEGATIVE_SIZE, index_object);
    const Place p = follow_chain(array, static_cast<uint32_t>(index));
    if (!is_storage_vector(p.vector)) kernel_error(E_NOT_ARRAY, p.vector);
    if (p.index >= storage_length(p.vector))
        kernel_error(E_NEGATIVE_SIZE, make_integer(static_cast<int32_t>(p.index)));
    return p;
}

Ref row_major_read(Ref array, Ref index) {
    const Place p = locate(array, integer_value(index), index);
    return read_element(p.vector, static_cast<uint32_t>(p.index));
}

Ref row_major_write(Ref array, Ref index, Ref value) {
    const Place p = locate(array, integer_value(index), index);
    check_element(p.vector, value);
    write_element(p.vector, static_cast<uint32_t>(p.index), value);
    return value;
}

// The row-major index of the subscripts args[first .. first + n - 1].
uint32_t row_major_index(Ref array, const PrimArgs& args, int first, int n) {
    if (is_storage_vector(array)) {
        if (n != 1) kernel_error(E_WRONG_ARGS, nil());
        const Ref sub = args[first];
        const uint32_t i = static_cast<uint32_t>(integer_value(sub));
        if (i >= storage_length(array)) kernel_error(E_NEGATIVE_SIZE, sub);
        return i;
    }
    if (!is_type(array, T_ARRAY_HEADER)) kernel_error(E_NOT_ARRAY, array);
    const uint32_t r = rank_of(array);
    if (static_cast<uint32_t>(n) != r) kernel_error(E_WRONG_ARGS, nil());
    uint64_t index = 0;
    for (uint32_t k = 0; k < r; ++k) {
        const Ref sub = args[first + static_cast<int>(k)];
        const uint32_t dim =
            static_cast<uint32_t>(integer_value(slot(array, dim_offset(array, k))));
        const uint32_t i = static_cast<uint32_t>(integer_value(sub));
        if (i >= dim) kernel_error(E_NEGATIVE_SIZE, sub);
        index = index * dim + i;
        // No element of any vector lies this far out.
        if (index > 0x7FFFFFFF) kernel_error(E_NEGATIVE_SIZE, sub);
    }
    return static_cast<uint32_t>(index);
}

// The dimensions given to MAKE-ARRAY-HEADER (a list of integers, one
// integer, or NIL for none), first dimension first.
template <class F> void each_dimension(Ref dims, F f) {
    if (dims == nil()) return;
    if (!is_type(dims, T_CONS)) {
        f(dims);
        return;
    }
    for (Ref l = dims; is_type(l, T_CONS); l = slot(l, cons::kCdr))
        f(slot(l, cons::kCar));
}

// The digits of the product of checked dimensions, in a static buffer: an
// error exit may abandon the caller, so nothing is kept on the C++ heap.
const std::vector<uint32_t>& product_digits(Ref dims) {
    static std::vector<uint32_t> digits;
    digits.assign(1, 1);
    each_dimension(dims, [](Ref d) {
        const uint32_t f = static_cast<uint32_t>(integer_value(d));
        uint64_t carry = 0;
        for (uint32_t& x : digits) {
            const uint64_t p = uint64_t(x) * f + carry;
            x = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        if (carry) digits.push_back(static_cast<uint32_t>(carry));
    });
    while (digits.size() > 1 && digits.back() == 0 && !(digits[digits.size() - 2] & 0x80000000u))
        digits.pop_back();
    if (digits.back() & 0x80000000u) digits.push_back(0); // keep the sign positive
    return digits;
}

// The product of the dimensions in the slot as the smallest integer, for the
// element count of a header.  The digits are worked out once to size the
// bignum and again after allocating it, since a GC hook may have made
// headers meanwhile and used the buffer.
Ref make_product(const Ref* dims_slot) {
    const std::vector<uint32_t>& digits = product_digits(*dims_slot);
    if (digits.size() == 1) return make_integer(static_cast<int32_t>(digits[0]));
    const uint32_t n = static_cast<uint32_t>(digits.size());
    const Ref b = allocate(bignum::kData + 4 * n);
    set_u8(b, 0, T_BIGNUM);
    set_u8(b, 1, 0);
    set_u16(b, bignum::kDigits, static_cast<uint16_t>(n));
    const std::vector<uint32_t>& again = product_digits(*dims_slot);
    for (uint32_t i = 0; i < n; ++i)
        set_u32(b, bignum::kData + 4 * i, again[i]);
    return b;
}

bool is_integer(Ref r) {
    return is_fixnum(r) || is_type(r, T_BIGNUM);
}

} // namespace

// MAKE-ARRAY-HEADER (header, dimensions, displacement, fill-pointer, unused):
// two values, the header and its element count.
LISP_PRIMITIVE(prim_make_array_header) {
    PrimArgs args(fp, count);
    // Every argument is checked before anything is made or changed.
    const Ref dims = args[1];
    uint32_t rank = 0, first = 0; // and the first dimension
    if (dims != nil()) {
        if (is_type(dims, T_CONS)) {
            Ref l = dims;
            for (; is_type(l, T_CONS); l = slot(l, cons::kCdr)) {
                const Ref d = slot(l, cons::kCar);
                const int32_t v = integer_value(d);
                if (v < 0) kernel_error(E_NEGATIVE_SIZE, d);
                if (rank++ == 0) first = static_cast<uint32_t>(v);
                if (rank > 0xFFFF) kernel_error(E_NOT_PROPER_LIST, dims);
            }
            if (l != nil()) kernel_error(E_NOT_LIST, l);
        } else if (is_integer(dims)) {
            const int32_t v = integer_value(dims);
            if (v < 0) kernel_error(E_NEGATIVE_SIZE, dims);
            rank = 1;
            first = static_cast<uint32_t>(v);
        } else {
            kernel_error(E_NOT_PROPER_LIST, dims);
        }
    }
    const Ref old = args[0];
    // A reused header has room for exactly as many dimensions as its rank.
    if (old != nil() && (!is_type(old, T_ARRAY_HEADER) || rank_of(old) != rank))
        kernel_error(E_NOT_ARRAY, old);
    const Ref displacement = args[2];
    uint32_t offset = 0;
    if (displacement != nil()) {
        if (!is_integer(displacement) || integer_value(displacement) < 0)
            kernel_error(E_NEGATIVE_SIZE, nil());
        offset = static_cast<uint32_t>(integer_value(displacement));
    }
    const Ref fill = args[3];
    uint32_t fill_value = rank == 1 ? first : 0;
    if (fill != nil()) {
        if (rank != 1) kernel_error(E_NOT_ARRAY, old);
        const uint32_t v = static_cast<uint32_t>(integer_value(fill));
        if (v > first) kernel_error(E_NEGATIVE_SIZE, nil());
        fill_value = v;
    }

    Roots<2> r;
    if (old == nil()) {
        const Ref h = allocate(arr::kDims + 4 * rank);
        set_u8(h, 0, T_ARRAY_HEADER);
        set_u16(h, arr::kRank, static_cast<uint16_t>(rank));
        slot(h, arr::kData) = nil();
        set_u32(h, arr::kOffset, 0);
        r[0] = h;
    } else {
        r[0] = old;
        if (is_type(args[1], T_CONS)) set_u32(r[0], arr::kOffset, 0);
    }
    // The dimensions themselves (integers from the argument) go into the
    // slots, last dimension first.
    uint32_t k = 0;
    for (Ref l = args[1]; k < rank; ++k) {
        const Ref d = is_type(l, T_CONS) ? slot(l, cons::kCar) : l;
        store_ref(r[0], arr::kDims + 4 * (rank - 1 - k), d);
        if (is_type(l, T_CONS)) l = slot(l, cons::kCdr);
    }
    uint8_t flags = 0;
    if (displacement != nil()) {
        flags |= arr::kDisplaced;
        set_u32(r[0], arr::kOffset, offset);
    }
    if (fill != nil()) flags |= arr::kHasFill;
    set_u8(r[0], arr::kFlags, flags);
    set_u32(r[0], arr::kFill, fill_value);

    r[1] = make_product(args.slot(1));
    g.mv_count = 2;
    g.mv[0] = r[0];
    g.mv[1] = r[1];
    g.mv_return = 1;
    return r[0];
}

// SET-ARRAY-VECTOR (header, vector).
LISP_PRIMITIVE(prim_set_array_vector) {
    PrimArgs args(fp, count);
    const Ref header = args[0], vector = args[1];
    // Anything else would have its second word overwritten.
    if (!is_type(header, T_ARRAY_HEADER)) kernel_error(E_NOT_ARRAY, header);
    // A header displaced into itself, directly or through others, would
    // send every element access round the chain for ever.
    for (Ref v = vector; is_type(v, T_ARRAY_HEADER); v = slot(v, arr::kData))
        if (v == header) kernel_error(E_NOT_ARRAY, vector);
    store_ref(header, arr::kData, vector);
    return header;
}

// ARRAY-ROW-MAJOR-INDEX (array, subscript ...).
LISP_PRIMITIVE(prim_array_row_major_index) {
    PrimArgs args(fp, count);
    if (count < 1) kernel_error(E_WRONG_ARGS, nil());
    return make_integer(static_cast<int32_t>(row_major_index(args[0], args, 1, count - 1)));
}

// ROW-MAJOR-AREF (array, index).
LISP_PRIMITIVE(prim_row_major_aref) {
    PrimArgs args(fp, count);
    return row_major_read(args[0], args[1]);
}

// ROW-MAJOR-ASET (array, index, value).
LISP_PRIMITIVE(prim_row_major_aset) {
    PrimArgs args(fp, count);
    return row_major_write(args[0], args[1], args[2]);
}

// AREF (array, subscript ...).
LISP_PRIMITIVE(prim_aref) {
    PrimArgs args(fp, count);
    if (count < 1) kernel_error(E_WRONG_ARGS, nil());
    const uint32_t i = row_major_index(args[0], args, 1, count - 1);
    const Place p = locate(args[0], static_cast<int32_t>(i), make_fixnum(0));
    return read_element(p.vector, static_cast<uint32_t>(p.index));
}

// ASET (array, subscript ..., value).
LISP_PRIMITIVE(prim_aset) {
    PrimArgs args(fp, count);
    if (count < 2) kernel_error(E_WRONG_ARGS, nil());
    const uint32_t i = row_major_index(args[0], args, 1, count - 2);
    const Ref value = args[count - 1];
    const Place p = locate(args[0], static_cast<int32_t>(i), make_fixnum(0));
    check_element(p.vector, value);
    write_element(p.vector, static_cast<uint32_t>(p.index), value);
    return value;
}

// ARRAY-FILL (array, value, start, end): the storage vector.
LISP_PRIMITIVE(prim_array_fill) {
    PrimArgs args(fp, count);
    const int32_t start = index_value(args[2]), end = index_value(args[3]);
    if (start < 0 || end < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    const Place p = follow_chain(args[0], static_cast<uint32_t>(start));
    const Ref v = p.vector;
    if (!is_storage_vector(v)) kernel_error(E_NOT_ARRAY, v);
    if (end <= start) return v;
    const uint64_t last = p.index + static_cast<uint32_t>(end - start);
    if (last > storage_length(v)) kernel_error(E_NEGATIVE_SIZE, nil());
    const Ref value = args[1];
    check_element(v, value);
    for (uint32_t i = static_cast<uint32_t>(p.index); i < last; ++i)
        write_element(v, i, value);
    return v;
}

// ARRAY-ELEMENT-TAG (array): what the storage at the end of the chain holds.
LISP_PRIMITIVE(prim_array_element_tag) {
    PrimArgs args(fp, count);
    const Ref v = follow_chain(args[0], 0).vector;
    switch (type_of(v)) {
    case T_SIMPLE_VECTOR:
    case T_POINTER_VECTOR:
        return t_sym();
    case T_SIMPLE_STRING:
    case T_CHAR_VECTOR:
        return make_character('A');
    case T_VALUE_VECTOR:
        return make_fixnum(byte_at(v, vvec::kWidth));
    default:
        kernel_error(E_NOT_ARRAY, v);
    }
}

// ARRAY-RANK (array).
LISP_PRIMITIVE(prim_array_rank) {
    PrimArgs args(fp, count);
    const Ref a = args[0];
    if (is_type(a, T_ARRAY_HEADER)) return make_fixnum(static_cast<int32_t>(rank_of(a)));
    if (is_storage_vector(a)) return make_fixnum(1);
    kernel_error(E_NOT_ARRAY, a);
}

// ARRAY-DIMENSIONS (array): a fresh list, first dimension first.
LISP_PRIMITIVE(prim_array_dimensions) {
    PrimArgs args(fp, count);
    const Ref a = args[0];
    if (is_storage_vector(a)) {
        const Ref length = make_integer(static_cast<int32_t>(storage_length(a)));
        return make_cons(length, nil());
    }
    if (!is_type(a, T_ARRAY_HEADER)) kernel_error(E_NOT_ARRAY, a);
    Roots<1> r;
    r[0] = nil();
    // Slot +16 holds the last dimension: consing from there up builds the
    // list from its end.
    for (uint32_t k = 0; k < rank_of(args[0]); ++k)
        r[0] = make_cons(slot(args[0], arr::kDims + 4 * k), r[0]);
    return r[0];
}

// ARRAY-DIMENSION (array, axis).
LISP_PRIMITIVE(prim_array_dimension) {
    PrimArgs args(fp, count);
    const Ref a = args[0], axis = args[1];
    if (!is_fixnum(axis)) kernel_error(E_NOT_INTEGER, axis);
    const uint32_t k = static_cast<uint16_t>(fixnum_value(axis));
    const bool negative = fixnum_value(axis) < 0;
    if (is_type(a, T_ARRAY_HEADER)) {
        if (negative || k >= rank_of(a)) return nil();
        return slot(a, dim_offset(a, k));
    }
    if (is_storage_vector(a)) {
        if (k != 0 || negative) return nil();
        return make_integer(static_cast<int32_t>(storage_length(a)));
    }
    kernel_error(E_NOT_ARRAY, a);
}

// ELT (sequence, index).
LISP_PRIMITIVE(prim_elt) {
    PrimArgs args(fp, count);
    const Ref s = args[0], index = args[1];
    if (s == nil()) return nil();
    const int32_t i = integer_value(index);
    if (is_type(s, T_CONS)) {
        if (i < 0) kernel_error(E_NEGATIVE_SIZE, index);
        Ref l = s;
        for (int32_t k = 0; k < i && is_type(l, T_CONS); ++k)
            l = slot(l, cons::kCdr);
        if (l == nil()) return nil();
        if (!is_type(l, T_CONS)) kernel_error(E_NOT_LIST, l);
        return slot(l, cons::kCar);
    }
    if (is_type(s, T_ARRAY_HEADER)) {
        // The element must lie inside the vector the header describes, not
        // merely inside the storage under it.
        uint32_t limit;
        if (byte_at(s, arr::kFlags) & arr::kHasFill) {
            limit = u32_at(s, arr::kFill);
        } else {
            if (rank_of(s) != 1) kernel_error(E_NOT_ARRAY, s);
            limit = static_cast<uint32_t>(integer_value(slot(s, arr::kDims)));
        }
        if (static_cast<uint32_t>(i) >= limit) kernel_error(E_NEGATIVE_SIZE, index);
    }
    return row_major_read(s, index);
}
