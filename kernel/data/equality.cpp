// Type predicates, EQ and EQL, and the two hash functions.  Every predicate
// reads byte 0 of its argument: fixnums and characters live in spaces filled
// with their own type codes, so one test serves every object.
#include "data/equality.h"
#include "data/data_util.h"
#include "exec/primitives.h"
#include "exec/stack_check.h"
#include "numbers/numbers.h"

using namespace lisp;
using namespace lisp::data;

// --- EQL ----------------------------------------------------------------------
bool lisp::numbers_eql_hook(Ref a, Ref b) {
    switch (type_of(a)) {
    case T_BIGNUM: {
        const uint16_t n = u16_at(a, bignum::kDigits);
        if (n != u16_at(b, bignum::kDigits)) return false;
        for (uint32_t i = 0; i < n; ++i)
            if (u32_at(a, 4 + 4 * i) != u32_at(b, 4 + 4 * i)) return false;
        return true;
    }
    case T_FLOAT:
        // The same test as = on two floats, so EQL never tells apart what
        // = calls equal (0.0 and -0.0 among them).
        return floats_equal(float_value(a), float_value(b));
    default:
        return false;
    }
}

// Ratios and complex numbers are compared part by part; the numerators (real
// parts) recurse, the denominators (imaginary parts) loop, so only a chain
// nested through +4 uses the processor stack, and that is checked.
bool lisp::objects_eql(Ref a, Ref b) {
    for (;;) {
        if (a == b) return true;
        const uint8_t t = type_of(a);
        if (t != type_of(b)) return false;
        if (t == T_BIGNUM || t == T_FLOAT) return numbers_eql_hook(a, b);
        if (t != T_RATIO && t != T_COMPLEX) return false;
        check_kernel_stack();
        if (!objects_eql(slot(a, 4), slot(b, 4))) return false;
        a = slot(a, 8);
        b = slot(b, 8);
    }
}

LISP_PRIMITIVE(prim_eq) {
    PrimArgs a(fp, count);
    return truth(a[0] == a[1]);
}

LISP_PRIMITIVE(prim_eql) {
    PrimArgs a(fp, count);
    return truth(objects_eql(a[0], a[1]));
}

// Called by the EQL comparison routine of compiled code (through its C++
// bridge) for two distinct objects of one number type.
extern "C" uint32_t eql_slow(uint32_t fp) {
    const Ref a = slot(fp, static_cast<uint32_t>(-8));
    const Ref b = slot(fp, static_cast<uint32_t>(-12));
    return objects_eql(a, b) ? 1 : 0;
}

// --- predicates ------------------------------------------------------------------
namespace {
uint8_t arg_type(uint32_t fp, int count) {
    return type_of(PrimArgs(fp, count)[0]);
}
Ref arg(uint32_t fp, int count) {
    return PrimArgs(fp, count)[0];
}

// The storage at the end of a rank-1 header's chain, or 0 (not rank 1, a
// looping chain).
Ref rank1_storage(Ref h) {
    if (u16_at(h, 2) != 1) return 0;
    return header_storage(h, nullptr);
}
bool is_bit_vector(Ref v) {
    return v && has_type(v, T_VALUE_VECTOR) && byte_at(v, 3) == 1;
}
} // namespace

#define SINGLE_CODE_PREDICATE(name, code)                                                          \
    LISP_PRIMITIVE(name) {                                                                         \
        return truth(arg_type(fp, count) == (code));                                               \
    }
SINGLE_CODE_PREDICATE(prim_consp, T_CONS)
SINGLE_CODE_PREDICATE(prim_symbolp, T_SYMBOL)
SINGLE_CODE_PREDICATE(prim_fixnump, T_FIXNUM)
SINGLE_CODE_PREDICATE(prim_bignump, T_BIGNUM)
SINGLE_CODE_PREDICATE(prim_floatp, T_FLOAT)
SINGLE_CODE_PREDICATE(prim_characterp, T_CHARACTER)
SINGLE_CODE_PREDICATE(prim_code_object_p, T_CODE)
SINGLE_CODE_PREDICATE(prim_structurep, T_STRUCTURE)
SINGLE_CODE_PREDICATE(prim_simple_string_p, T_SIMPLE_STRING)
SINGLE_CODE_PREDICATE(prim_char_vector_p, T_CHAR_VECTOR)
SINGLE_CODE_PREDICATE(prim_array_header_p, T_ARRAY_HEADER)
SINGLE_CODE_PREDICATE(prim_simple_vector_p, T_SIMPLE_VECTOR)
SINGLE_CODE_PREDICATE(prim_pointer_vector_p, T_POINTER_VECTOR)
SINGLE_CODE_PREDICATE(prim_value_vector_p, T_VALUE_VECTOR)
SINGLE_CODE_PREDICATE(prim_complexp, T_COMPLEX)
SINGLE_CODE_PREDICATE(prim_ratiop, T_RATIO)
SINGLE_CODE_PREDICATE(prim_closurep, T_CLOSURE)
SINGLE_CODE_PREDICATE(prim_stream_handle_p, T_STREAM_HANDLE)
SINGLE_CODE_PREDICATE(prim_objectp, T_INSTANCE)
SINGLE_CODE_PREDICATE(prim_positionp, T_POSITION)
SINGLE_CODE_PREDICATE(prim_boxp, T_BOX)
SINGLE_CODE_PREDICATE(prim_shandlep, T_LONG_HANDLE)
SINGLE_CODE_PREDICATE(prim_lhandlep, T_LONG_HANDLE)
SINGLE_CODE_PREDICATE(prim_cpointerp, T_CPOINTER)
SINGLE_CODE_PREDICATE(prim_cstructurep, T_CSTRUCTURE)
#undef SINGLE_CODE_PREDICATE

LISP_PRIMITIVE(prim_null) {
    return truth(arg(fp, count) == nil());
}
LISP_PRIMITIVE(prim_atom) {
    return truth(arg_type(fp, count) != T_CONS);
}
LISP_PRIMITIVE(prim_listp) {
    const Ref x = arg(fp, count);
    return truth(x == nil() || is_cons(x));
}
LISP_PRIMITIVE(prim_integerp) {
    const uint8_t t = arg_type(fp, count);
    return truth(t == T_FIXNUM || t == T_BIGNUM);
}
LISP_PRIMITIVE(prim_numberp) {
    const uint8_t t = arg_type(fp, count);
    return truth(t == T_FIXNUM || t == T_BIGNUM || t == T_FLOAT || t == T_COMPLEX || t == T_RATIO);
}
LISP_PRIMITIVE(prim_compiled_function_p) {
    const uint8_t t = arg_type(fp, count);
    return truth(t == T_CODE || t == T_CLOSURE);
}
LISP_PRIMITIVE(prim_arrayp) {
    const uint8_t t = arg_type(fp, count);
    return truth(t >= T_SIMPLE_STRING && t <= T_VALUE_VECTOR);
}
LISP_PRIMITIVE(prim_simple_array_p) {
    const Ref x = arg(fp, count);
    const uint8_t t = type_of(x);
    if (t == T_ARRAY_HEADER) return truth(byte_at(x, 1) == 0);
    return truth(t >= T_SIMPLE_STRING && t <= T_VALUE_VECTOR);
}
LISP_PRIMITIVE(prim_vectorp) {
    const Ref x = arg(fp, count);
    const uint8_t t = type_of(x);
    if (t == T_ARRAY_HEADER) return truth(u16_at(x, 2) == 1);
    return truth(t >= T_SIMPLE_STRING && t <= T_VALUE_VECTOR);
}
LISP_PRIMITIVE(prim_stringp) {
    Ref x = arg(fp, count);
    if (has_type(x, T_ARRAY_HEADER)) x = rank1_storage(x);
    return truth(x && (has_type(x, T_SIMPLE_STRING) || has_type(x, T_CHAR_VECTOR)));
}
LISP_PRIMITIVE(prim_bit_vector_p) {
    Ref x = arg(fp, count);
    if (has_type(x, T_ARRAY_HEADER)) x = rank1_storage(x);
    return truth(is_bit_vector(x));
}
LISP_PRIMITIVE(prim_simple_bit_vector_p) {
    return truth(is_bit_vector(arg(fp, count)));
}
LISP_PRIMITIVE(prim_funcallable_object_p) {
    const Ref x = arg(fp, count);
    return truth(has_type(x, T_CLOSURE) && u16_at(x, 2) == 2);
}

// --- hashing ----------------------------------------------------------------------
uint16_t lisp::address_hash(Ref x) {
    const int32_t v = static_cast<int16_t>(x & 0xFFFF);
    return static_cast<uint16_t>(((v >> 8) | static_cast<int32_t>(static_cast<uint32_t>(v) << 8)) &
                                 0x7FFF);
}

namespace {
// The bytes from the last to the first, each with bit 5 cleared.
uint16_t fold_bytes(const uint8_t* bytes, uint32_t n) {
    uint16_t h = 0;
    for (uint32_t i = n; i-- > 0;)
        h = hash_fold(h, bytes[i] & 0xDF);
    return h & 0x7FFF;
}
} // namespace

// The content hash.  It never descends into other objects (a cons hashes as
// its type code), so it needs no stack.
uint16_t lisp::content_hash(Ref x) {
    const uint8_t t = type_of(x);
    switch (t) {
    case T_FIXNUM:
        return address_hash(x);
    case T_CHARACTER: {
        const uint32_t c = char_code(x) & 0xDF;
        return static_cast<uint16_t>((c * c) & 0x7FFF);
    }
    case T_SYMBOL:
        return content_hash(x + sym::kName);
    case T_SIMPLE_STRING:
    case T_CHAR_VECTOR: {
        const uint8_t* bytes = nullptr;
        uint32_t n = 0;
        string_storage(x, &bytes, &n);
        return fold_bytes(bytes, n);
    }
    case T_ARRAY_HEADER: {
        // A header that is no string (rank other than 1 without a fill
        // pointer) hashes as any other object does.
        const bool fill = header_has_fill_pointer(x);
        if (!fill && u16_at(x, 2) != 1) return t;
        const int32_t length = fill ? static_cast<int32_t>(u32_at(x, 12)) : header_dimension(x);
        uint32_t offset = 0;
        const Ref storage = header_storage(x, &offset);
        const uint8_t* bytes = nullptr;
        uint32_t n = 0;
        if (!storage || !string_storage(storage, &bytes, &n)) return 0;
        // Only the bytes that lie inside the storage are read.
        uint64_t end = static_cast<uint64_t>(offset) + static_cast<uint32_t>(length);
        if (length < 0 || offset > n) return fold_bytes(bytes, 0);
        if (end > n) end = n;
        return fold_bytes(bytes + offset, static_cast<uint32_t>(end - offset));
    }
    case T_FLOAT: {
        // 0.0 and -0.0 are EQL, so -0.0 hashes as 0.0 (all bits clear).
        const bool zero = float_value(x) == 0.0;
        uint16_t h = 0;
        for (int i = 3; i >= 0; --i)
            h = hash_fold(h, zero ? 0 : u16_at(x, 4 + 2 * static_cast<uint32_t>(i)));
        return h & 0x7FFF;
    }
    case T_BIGNUM: {
        uint16_t h = 0;
        for (uint32_t i = u16_at(x, bignum::kDigits); i-- > 0;) {
            const uint32_t d = u32_at(x, 4 + 4 * i);
            h = hash_fold(h, static_cast<uint16_t>(d & 0xFFFF));
            h = hash_fold(h, static_cast<uint16_t>(d >> 16));
        }
        return h & 0x7FFF;
    }
    default:
        return t;
    }
}

LISP_PRIMITIVE(prim_sxhashq) {
    return make_fixnum(address_hash(arg(fp, count)));
}
LISP_PRIMITIVE(prim_sys_sxhash) {
    return make_fixnum(content_hash(arg(fp, count)));
}
