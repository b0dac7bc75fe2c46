// The float primitives: MAKE-CPX, FLOAT, TRUNC-TO-INTEGER, the
// transcendental functions, and the decimal conversions between numbers and
// strings (their exact core is numbers/numconv).
//
// Every primitive here that does float arithmetic first makes sure the
// exception masks that start-up set are still in force.
#include "exec/errors.h"
#include "exec/frame.h"
#include "exec/primitives.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include "numbers/numbers.h"
#include "numbers/numconv.h"
#include <cfloat>
#include <cmath>
#include <cstring>

using namespace lisp;

namespace {

void mask_float_exceptions() {
    keep_float_exceptions_masked();
}

template <class F> Ref unary_float(uint32_t fp, F f) {
    mask_float_exceptions();
    const double x = real_to_double(PrimArgs(fp, 1)[0]);
    return make_float(f(x));
}

// The string arguments of the conversions: simple strings only, whose
// characters and terminator lie inside the object.
Ref check_simple_string(Ref r) {
    if (is_fixnum(r) || r < nil() || type_of(r) != T_SIMPLE_STRING) kernel_error(E_WRONG_TYPE, r);
    return r;
}

uint8_t* chars_of(Ref s) {
    return reinterpret_cast<uint8_t*>(s + 4);
}
uint32_t length_of(Ref s) {
    return u16_at(s, 2);
}

// The low 32 bits of an integer: a fixnum's value or a bignum's first digit.
int32_t low32(Ref r) {
    if (!is_integer(r)) kernel_error(E_NOT_INTEGER, r);
    if (is_fixnum(r)) return fixnum_value(r);
    return static_cast<int32_t>(u32_at(r, 4));
}

Ref new_simple_string(const char* text, uint32_t n) {
    const Ref s = allocate(5 + n);
    set_u32(s, 0, T_SIMPLE_STRING | (n << 16));
    std::memcpy(chars_of(s), text, n);
    chars_of(s)[n] = 0;
    return s;
}

Ref three_values(Ref a, Ref b, Ref c) {
    g.mv_count = 3;
    g.mv[0] = a;
    g.mv[1] = b;
    g.mv[2] = c;
    g.mv_return = 1;
    return a;
}

} // namespace

LISP_PRIMITIVE(prim_ssin) {
    (void)count;
    return unary_float(fp, [](double x) { return std::sin(x); });
}
LISP_PRIMITIVE(prim_scos) {
    (void)count;
    return unary_float(fp, [](double x) { return std::cos(x); });
}
LISP_PRIMITIVE(prim_stan) {
    (void)count;
    return unary_float(fp, [](double x) { return std::tan(x); });
}
LISP_PRIMITIVE(prim_sasin) {
    (void)count;
    return unary_float(fp, [](double x) { return std::asin(x); });
}
LISP_PRIMITIVE(prim_sacos) {
    (void)count;
    return unary_float(fp, [](double x) { return std::acos(x); });
}
LISP_PRIMITIVE(prim_satan) {
    (void)count;
    return unary_float(fp, [](double x) { return std::atan(x); });
}
LISP_PRIMITIVE(prim_ln) {
    (void)count;
    return unary_float(fp, [](double x) { return std::log(x); });
}
LISP_PRIMITIVE(prim_sexp) {
    (void)count;
    return unary_float(fp, [](double x) { return std::exp(x); });
}
LISP_PRIMITIVE(prim_ssqrt) {
    (void)count;
    return unary_float(fp, [](double x) { return std::sqrt(x); });
}

LISP_PRIMITIVE(prim_make_cpx) {
    (void)count;
    mask_float_exceptions();
    const PrimArgs args(fp, 2);
    return make_cpx(args.slot(0), args.slot(1));
}

LISP_PRIMITIVE(prim_float) {
    if (count < 1 || count > 2) kernel_error(E_WRONG_ARGS, nil());
    mask_float_exceptions();
    const PrimArgs args(fp, count);
    if (count == 2 && (is_fixnum(args[1]) || args[1] < nil() || type_of(args[1]) != T_FLOAT))
        kernel_error(E_NOT_INTEGER, args[1]);
    const Ref x = args[0];
    if (is_number(x) && !is_real(x)) kernel_error(E_WRONG_TYPE, x);
    if (!is_fixnum(x) && x >= nil() && type_of(x) == T_FLOAT) return x;
    return make_float(real_to_double(x));
}

LISP_PRIMITIVE(prim_trunc_to_integer) {
    (void)count;
    mask_float_exceptions();
    const PrimArgs args(fp, 1);
    const Ref x = args[0];
    if (is_fixnum(x) || x < nil() || type_of(x) != T_FLOAT) kernel_error(E_NOT_INTEGER, x);
    return float_truncate(args.slot(0));
}

LISP_PRIMITIVE(prim_string_from_integer) {
    (void)count;
    char text[numconv::kMaxIntText];
    const int n = numconv::int_to_decimal(low32(PrimArgs(fp, 1)[0]), text);
    return new_simple_string(text, static_cast<uint32_t>(n));
}

LISP_PRIMITIVE(prim_nstring_from_integer) {
    (void)count;
    const PrimArgs args(fp, 2);
    const Ref s = check_simple_string(args[0]);
    char text[numconv::kMaxIntText];
    const int n = numconv::int_to_decimal(low32(args[1]), text);
    const uint32_t room = length_of(s);
    std::memcpy(chars_of(s), text,
                static_cast<uint32_t>(n) < room ? static_cast<uint32_t>(n) : room);
    return make_fixnum(n);
}

// The text up to the string's terminator, and never past its length.
LISP_PRIMITIVE(prim_real_from_string) {
    (void)count;
    mask_float_exceptions();
    const Ref s = check_simple_string(PrimArgs(fp, 1)[0]);
    const char* text = reinterpret_cast<const char*>(chars_of(s));
    const size_t n = strnlen(text, length_of(s));
    return make_float(numconv::read_decimal(text, n));
}

// The digits go into the string from its first character, the rest of it
// is cleared, and its terminator is written: all inside the object.  An
// infinity or a NaN has no digits: the string is cleared and the exponent is
// 0.  A digit count below 1 counts as 1.
LISP_PRIMITIVE(prim_ndecode_real) {
    (void)count;
    mask_float_exceptions();
    const PrimArgs args(fp, 3);
    const Ref s = check_simple_string(args[0]);
    const double x = real_to_double(args[1]);
    const Ref nref = args[2];
    if (!is_fixnum(nref)) kernel_error(E_NOT_INTEGER, nref);
    int n = fixnum_value(nref);
    if (n < 1) n = 1;
    if (n > numconv::kMaxDigits) n = numconv::kMaxDigits;
    char digits[numconv::kMaxDigits];
    int e = n;
    int written = 0;
    if (std::isfinite(x)) {
        e = numconv::decode_digits(x, n, digits);
        written = n;
    }
    const uint32_t room = length_of(s);
    const uint32_t k =
        static_cast<uint32_t>(written) < room ? static_cast<uint32_t>(written) : room;
    std::memcpy(chars_of(s), digits, k);
    std::memset(chars_of(s) + k, 0, room - k + 1);
    return three_values(make_fixnum(!std::isnan(x) && std::signbit(x) ? -1 : 1), make_fixnum(e - n),
                        make_fixnum(static_cast<int32_t>(k)));
}
