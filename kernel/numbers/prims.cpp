// The number primitives: generic arithmetic and comparison, integer division,
// the bignum primitives and the fixnum-only I primitives.
#include "exec/errors.h"
#include "exec/frame.h"
#include "exec/primitives.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include "numbers/numbers.h"

using namespace lisp;

namespace {

// Stores both values in the shared multiple-value area and flags a multiple-value return; the
// first is also returned directly, for callers that take only one value.
Ref two_values(Ref first, Ref second) {
    g.mv_count = 2;
    g.mv[0] = first;
    g.mv[1] = second;
    g.mv_return = 1;
    return first;
}

Ref truth(bool b) {
    return b ? t_sym() : nil();
}

// The sum (or product) of arguments from..count-1 by the order of + and *:
// the last with the first, then the others in turn; one argument is itself.
Ref fold(ArithOp op, const PrimArgs& args, int from) {
    // For (+ a b c d) the steps are d+a, then +b, then +c, so two arguments give b op a; when from
    // is the last index, that argument comes back without being checked.
    const int last = args.count() - 1;
    if (last == from) return args[from];
    // The running result sits in a Roots slot because arith2 reads its operands through pointers
    // again after each allocation, and a plain local would go stale if the collector moved the
    // object.
    Roots<1> acc;
    acc[0] = arith2(op, args.slot(last), args.slot(from));
    for (int i = from + 1; i < last; ++i)
        acc[0] = arith2(op, &acc[0], args.slot(i));
    return acc[0];
}

// a1 op (a2 combined by `combine` with ... an).
Ref fold_inverse(ArithOp op, ArithOp combine, const PrimArgs& args) {
    Roots<2> r;
    // For (- a b c) this is c+b, then a minus that sum; the callers handle the one-argument case,
    // so args[1] always exists here.
    r[1] = fold(combine, args, 1);
    return arith2(op, args.slot(0), &r[1]);
}

// <, >, <=, >=: the pairs from the last backwards; the first failing pair
// gives NIL.
template <class Rel> Ref compare_chain(uint32_t fp, int count, Rel rel) {
    if (count == 0) kernel_error(E_WRONG_ARGS, nil());
    const PrimArgs args(fp, count);
    // One argument runs no comparison and gives T; for (< 1 3 2) the pair (3, 2) fails first and
    // (1, 3) is never compared, so an error from compare2 also comes from the later pair first.
    for (int i = count - 2; i >= 0; --i)
        if (!rel(compare2(args[i], args[i + 1]))) return nil();
    return t_sym();
}

void check_integer(Ref r) {
    if (!is_integer(r)) kernel_error(E_NOT_INTEGER, r);
}

// The bignum written by BSL and BSR: a heap bignum, never the static one.
void check_destination(Ref r) {
    // The static bignum is tested before the type, so it gets the wrong-type error rather than
    // being written.
    if (r == static_bignum_32768()) kernel_error(E_WRONG_TYPE, r);
    if (!is_bignum(r)) kernel_error(E_NOT_INTEGER, r);
}

// A bignum's digits shortened in place to the shortest two's complement form
// (the freed words become fillers), or the fixnum of its value.
Ref normalise_in_place(Ref b) {
    // The static bignum is handed back untouched, since it must never be written.
    if (b == static_bignum_32768()) return b;
    const uint32_t n = u16_at(b, bignum::kDigits);
    const auto* d = reinterpret_cast<const bigcore::Digit*>(b + bignum::kData);
    if (n == 0) return make_fixnum(0);
    const uint32_t m = static_cast<uint32_t>(bigcore::twos_normal_length(d, n));
    // A result that is one digit and fits a fixnum becomes a fixnum; the bignum object itself is
    // then left as it was.
    if (m == 1 && fits_fixnum(static_cast<int32_t>(d[0])))
        return make_fixnum(static_cast<int32_t>(d[0]));
    if (m < n) {
        set_u16(b, bignum::kDigits, static_cast<uint16_t>(m));
        for (uint32_t i = m; i < n; ++i)
            set_u32(b, bignum::kData + 4 * i, T_FILLER);
    }
    return b;
}

// The digits of an integer argument of the shifts (a fixnum reads as one
// sign-extended digit).
struct DigitsOf {
    // Holds a fixnum's sign-extended value so that d can point at it; d may point into this
    // object, so a copy of DigitsOf would still read the original's digit.
    uint32_t one;
    const bigcore::Digit* d;
    uint32_t n;
    explicit DigitsOf(Ref r) {
        if (is_fixnum(r)) {
            one = static_cast<uint32_t>(static_cast<int32_t>(fixnum_value(r)));
            d = &one;
            n = 1;
        } else {
            one = 0;
            d = reinterpret_cast<const bigcore::Digit*>(r + bignum::kData);
            n = u16_at(r, bignum::kDigits);
        }
    }
};

uint32_t shift_count(Ref s) {
    // Any negative count is refused before a destination is looked at.
    const int32_t v = integer_value(s);
    if (v < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    return static_cast<uint32_t>(v);
}

// --- fixnum division family --------------------------------------------------

enum DivMode { D_TRUNC, D_FLOOR, D_CEIL, D_ROUND };

void fixnum_divide(int32_t a, int32_t b, DivMode mode, int32_t& q, int32_t& r) {
    if (b == 0) kernel_error(E_DIVISION_BY_ZERO, nil());
    // Division is done in 32 bits, so -32768 / -1 gives 32768 here without a fault; C++ rounds q
    // toward zero and gives r the sign of a.
    q = a / b;
    r = a % b;
    const auto sign = [](int32_t x) { return x < 0; };
    // Floor: -7 / 2 gives q = -3, r = -1; r's sign differs from b's, so q = -4, r = 1. Round
    // starts from this floor result.
    if ((mode == D_FLOOR || mode == D_ROUND) && r != 0 && sign(r) != sign(b)) {
        --q;
        r += b;
    }
    // Ceiling: 7 / 2 gives q = 3, r = 1 with the sign of b, so q = 4, r = -1.
    if (mode == D_CEIL && r != 0 && sign(r) == sign(b)) {
        ++q;
        r -= b;
    }
    if (mode == D_ROUND) {
        const int32_t r2 = 2 * (r < 0 ? -r : r), bb = b < 0 ? -b : b;
        // Moves up when the floor remainder is more than half the divisor, or exactly half with q
        // odd, so ties go to even: 7 / 2 gives 4 and r = -1, 5 / 2 stays at 2 with r = 1, and -7 /
        // 2 stays at -4.
        if (r2 > bb || (r2 == bb && (q & 1))) {
            ++q;
            r -= b;
        }
    }
}

Ref fixnum_quotient(int32_t q) {
    // 32768 comes only from -32768 / -1 among 16-bit operands, and it becomes the static bignum
    // rather than a fixnum.
    return q == 32768 ? static_bignum_32768() : make_fixnum(q);
}

Ref divide_values(uint32_t fp, DivMode mode) {
    const PrimArgs args(fp, 2);
    int32_t q, r;
    fixnum_divide(fixnum_value(args[0]), fixnum_value(args[1]), mode, q, r);
    return two_values(fixnum_quotient(q), make_fixnum(r));
}

int16_t low16(Ref r) {
    return fixnum_value(r);
}

// The accumulator starts at the operation's identity, which is what zero arguments return, and
// each step is cut to 16 bits, so I+ of 32767 and 1 wraps to -32768.
template <class F> Ref fixnum_fold(uint32_t fp, int count, int16_t empty, F f) {
    const PrimArgs args(fp, count);
    int16_t acc = empty;
    for (int i = 0; i < count; ++i)
        acc = static_cast<int16_t>(f(acc, low16(args[i])));
    return make_fixnum(acc);
}

} // namespace

// --- generic arithmetic --------------------------------------------------------

LISP_PRIMITIVE(prim_plus) {
    // With no arguments the result is 0 for + here and 1 for *.
    if (count == 0) return make_fixnum(0);
    return fold(OP_ADD, PrimArgs(fp, count), 0);
}

LISP_PRIMITIVE(prim_times) {
    if (count == 0) return make_fixnum(1);
    return fold(OP_MUL, PrimArgs(fp, count), 0);
}

LISP_PRIMITIVE(prim_minus) {
    if (count == 0) kernel_error(E_WRONG_ARGS, nil());
    const PrimArgs args(fp, count);
    if (count == 1) {
        // Negation is done as 0 - x through arith2, so the zero must also sit in a word the
        // collector updates.
        Roots<1> zero;
        zero[0] = make_fixnum(0);
        return arith2(OP_SUB, &zero[0], args.slot(0));
    }
    return fold_inverse(OP_SUB, OP_ADD, args);
}

LISP_PRIMITIVE(prim_divide) {
    if (count == 0) kernel_error(E_WRONG_ARGS, nil());
    const PrimArgs args(fp, count);
    if (count == 1) {
        Roots<1> one;
        one[0] = make_fixnum(1);
        // A single argument gives its reciprocal, 1 / x.
        return arith2(OP_DIV, &one[0], args.slot(0));
    }
    return fold_inverse(OP_DIV, OP_MUL, args);
}

LISP_PRIMITIVE(prim_one_plus) {
    (void)count;
    const PrimArgs args(fp, 1);
    Roots<1> one;
    one[0] = make_fixnum(1);
    return arith2(OP_ADD, args.slot(0), &one[0]);
}

LISP_PRIMITIVE(prim_one_minus) {
    (void)count;
    const PrimArgs args(fp, 1);
    Roots<1> one;
    one[0] = make_fixnum(1);
    return arith2(OP_SUB, args.slot(0), &one[0]);
}

LISP_PRIMITIVE(prim_make_rat) {
    (void)count;
    const PrimArgs args(fp, 2);
    return arith2(OP_DIV, args.slot(0), args.slot(1));
}

LISP_PRIMITIVE(prim_quotient) {
    (void)count;
    const PrimArgs args(fp, 2);
    check_integer(args[0]);
    check_integer(args[1]);
    // Both arguments are checked as integers here; a zero divisor is refused inside
    // integer_quotient.
    return integer_quotient(args.slot(0), args.slot(1));
}

LISP_PRIMITIVE(prim_gcd) {
    (void)count;
    const PrimArgs args(fp, 2);
    check_integer(args[0]);
    check_integer(args[1]);
    return integer_gcd(args.slot(0), args.slot(1));
}

LISP_PRIMITIVE(prim_lt) {
    return compare_chain(fp, count, [](int c) { return c < 0; });
}
LISP_PRIMITIVE(prim_gt) {
    return compare_chain(fp, count, [](int c) { return c > 0; });
}
LISP_PRIMITIVE(prim_le) {
    return compare_chain(fp, count, [](int c) { return c <= 0; });
}
LISP_PRIMITIVE(prim_ge) {
    return compare_chain(fp, count, [](int c) { return c >= 0; });
}

LISP_PRIMITIVE(prim_num_equal) {
    if (count == 0) kernel_error(E_WRONG_ARGS, nil());
    const PrimArgs args(fp, count);
    // Every argument is compared with the last one, not with its neighbour, and the last is
    // type-checked first; (= 1 'x 2) gives NIL at the pair (1, 2) before 'x is ever checked.
    const Ref last = args[count - 1];
    if (!is_number(last)) kernel_error(E_NOT_INTEGER, last);
    for (int i = 0; i < count - 1; ++i) {
        if (!is_number(args[i])) kernel_error(E_NOT_INTEGER, args[i]);
        if (!numbers_equal(args[i], last)) return nil();
    }
    return t_sym();
}

LISP_PRIMITIVE(prim_eq_fixnum) {
    (void)count;
    const PrimArgs args(fp, 2);
    const Ref a = args[0], b = args[1];
    // Identical references give T before any type check; otherwise an integer or ratio a gives NIL
    // without b being examined, and only a float or complex a goes on to numbers_equal.
    if (a == b) return t_sym();
    if (!is_number(a)) kernel_error(E_NOT_INTEGER, a);
    if (is_integer(a) || type_of(a) == T_RATIO) return nil();
    if (!is_number(b)) kernel_error(E_NOT_INTEGER, b);
    return truth(numbers_equal(a, b));
}

LISP_PRIMITIVE(prim_zerop) {
    (void)count;
    const Ref x = PrimArgs(fp, 1)[0];
    // A fixnum is tested directly; any other integer or a ratio gives NIL, and only floats and
    // complexes are compared with 0.
    if (is_fixnum(x)) return truth(fixnum_value(x) == 0);
    if (!is_number(x)) kernel_error(E_NOT_INTEGER, x);
    if (is_integer(x) || type_of(x) == T_RATIO) return nil();
    return truth(numbers_equal(x, make_fixnum(0)));
}

// --- bignum primitives -------------------------------------------------------

LISP_PRIMITIVE(prim_make_bignum) {
    (void)count;
    const Ref n = PrimArgs(fp, 1)[0];
    if (!is_fixnum(n)) kernel_error(E_NOT_INTEGER, n);
    // The count is rounded up to whole 32-bit digits: 5 gives 3, 0 and -1 give 0, and -2 gives -1,
    // which is refused.
    const int32_t digits = (fixnum_value(n) + 1) >> 1;
    if (digits < 0) kernel_error(E_NEGATIVE_SIZE, nil());
    // The size is in bytes: one header word followed by the digits, each of them cleared below.
    const Ref b = allocate(static_cast<uint32_t>(4 + 4 * digits));
    set_u8(b, 0, T_BIGNUM);
    set_u8(b, 1, 0);
    set_u16(b, bignum::kDigits, static_cast<uint16_t>(digits));
    for (int32_t i = 0; i < digits; ++i)
        set_u32(b, bignum::kData + 4 * i, 0);
    return b;
}

LISP_PRIMITIVE(prim_sbl) {
    (void)count;
    const Ref b = PrimArgs(fp, 1)[0];
    // A fixnum is already in its shortest form.
    if (is_fixnum(b)) return b;
    if (!is_bignum(b)) kernel_error(E_NOT_INTEGER, b);
    return normalise_in_place(b);
}

// BSL and BSR check what the caller promised: the destination is a heap
// bignum long enough for the whole result, and the shift is not negative.
LISP_PRIMITIVE(prim_bsl) {
    (void)count;
    const PrimArgs args(fp, 3);
    const Ref src = args[0], dst = args[2];
    check_integer(src);
    const uint32_t s = shift_count(args[1]);
    check_destination(dst);
    const DigitsOf in(src);
    const uint32_t dn = u16_at(dst, bignum::kDigits);
    // The source digits plus the whole and partial words of the shift: 2 digits shifted by 33 need
    // 2 + 1 + 1 = 4; 64-bit arithmetic keeps a huge shift from wrapping.
    const uint64_t need = static_cast<uint64_t>(in.n) + s / 32 + (s % 32 ? 1 : 0);
    if (dn < need || dn == 0) kernel_error(E_NEGATIVE_SIZE, nil());
    bigcore::twos_shift_left(reinterpret_cast<bigcore::Digit*>(dst + bignum::kData), dn, in.d, in.n,
                             s);
    return normalise_in_place(dst);
}

LISP_PRIMITIVE(prim_bsr) {
    (void)count;
    const PrimArgs args(fp, 3);
    const Ref src = args[0], dst = args[2];
    check_integer(src);
    const uint32_t s = shift_count(args[1]);
    check_destination(dst);
    const DigitsOf in(src);
    const uint32_t dn = u16_at(dst, bignum::kDigits);
    const uint32_t w = s / 32;
    // The source loses its w whole low words but keeps at least one digit for the sign: 3 digits
    // shifted by 70 or by 100 both need 1.
    const uint32_t need = in.n > w ? in.n - w : 1;
    if (dn < need) kernel_error(E_NEGATIVE_SIZE, nil());
    bigcore::twos_shift_right(reinterpret_cast<bigcore::Digit*>(dst + bignum::kData), dn, in.d,
                              in.n, s);
    return normalise_in_place(dst);
}

LISP_PRIMITIVE(prim_sfa) {
    (void)count;
    const PrimArgs args(fp, 2);
    const int32_t x = fixnum_value(args[0]), n = fixnum_value(args[1]);
    // A left shift keeps only the low 16 bits, and shifts of 16 or more give 0; a right shift is
    // capped at 15, which leaves 0 or -1 by the sign, so -8 shifted by -2 gives -2.
    if (n >= 0) return make_fixnum(n >= 16 ? 0 : (x << n) & 0xFFFF);
    return make_fixnum(x >> (n <= -16 ? 15 : -n));
}

// --- fixnum-only primitives ----------------------------------------------------

// I1+, I1-, ILOGNOT, IPLUSP, IZEROP, IMINUSP, I<, I>, I<= and I>= are in
// fast.S: they need no frame.

LISP_PRIMITIVE(prim_ilogand) {
    return fixnum_fold(fp, count, -1, [](int16_t x, int16_t y) { return x & y; });
}
LISP_PRIMITIVE(prim_ilogior) {
    return fixnum_fold(fp, count, 0, [](int16_t x, int16_t y) { return x | y; });
}
LISP_PRIMITIVE(prim_ilogxor) {
    return fixnum_fold(fp, count, 0, [](int16_t x, int16_t y) { return x ^ y; });
}
LISP_PRIMITIVE(prim_iplus) {
    return fixnum_fold(fp, count, 0, [](int16_t x, int16_t y) { return x + y; });
}
LISP_PRIMITIVE(prim_itimes) {
    return fixnum_fold(fp, count, 1, [](int16_t x, int16_t y) { return x * y; });
}

LISP_PRIMITIVE(prim_iminus) {
    if (count == 0) kernel_error(E_WRONG_ARGS, nil());
    const PrimArgs args(fp, count);
    if (count == 1) return make_fixnum(-low16(args[0]));
    // The subtrahends are summed with 16-bit wrapping and taken from the first argument once: (I-
    // 10 3 4) gives 10 - 7 = 3.
    int16_t sum = 0;
    for (int i = 1; i < count; ++i)
        sum = static_cast<int16_t>(sum + low16(args[i]));
    return make_fixnum(low16(args[0]) - sum);
}

// I/ divides in 32 bits, so -32768 by -1 gives the quotient 32768 (the
// static bignum) instead of a processor fault.
LISP_PRIMITIVE(prim_idivide) {
    if (count == 0) kernel_error(E_WRONG_ARGS, nil());
    const PrimArgs args(fp, count);
    if (count == 1) return make_fixnum(0);
    int16_t product = 1;
    for (int i = 1; i < count; ++i)
        product = static_cast<int16_t>(product * low16(args[i]));
    int32_t q, r;
    fixnum_divide(low16(args[0]), product, D_TRUNC, q, r);
    return two_values(fixnum_quotient(q), make_fixnum(r));
}

LISP_PRIMITIVE(prim_itruncate) {
    (void)count;
    return divide_values(fp, D_TRUNC);
}
LISP_PRIMITIVE(prim_ifloor) {
    (void)count;
    return divide_values(fp, D_FLOOR);
}
LISP_PRIMITIVE(prim_iceiling) {
    (void)count;
    return divide_values(fp, D_CEIL);
}
LISP_PRIMITIVE(prim_iround) {
    (void)count;
    return divide_values(fp, D_ROUND);
}
LISP_PRIMITIVE(prim_imod) {
    (void)count;
    const PrimArgs args(fp, 2);
    int32_t q, r;
    // IMOD takes the floor remainder, with the sign of the divisor: -7 by 2 gives 1, whereas IREM
    // below gives -1, with the sign of the dividend.
    fixnum_divide(low16(args[0]), low16(args[1]), D_FLOOR, q, r);
    return make_fixnum(r);
}
LISP_PRIMITIVE(prim_irem) {
    (void)count;
    const PrimArgs args(fp, 2);
    int32_t q, r;
    fixnum_divide(low16(args[0]), low16(args[1]), D_TRUNC, q, r);
    return make_fixnum(r);
}
