// Generic arithmetic: the type dispatch of the binary steps, exact integer and
// rational results, comparisons and numeric equality.
//
// Exact results are computed in C++ (numbers/bigcore) from the operands as
// they stand, then boxed.  Boxing allocates, and an allocation may collect and
// run the GC hook, which may itself do arithmetic; the working values live in
// one static scratch area, so every user of it takes a fresh epoch, and a
// computation whose epoch changed while it allocated its result objects is
// done once more from its operands (which sit in words the collector updates)
// before the digits are written; nothing allocates after that.  Nothing on
// the C++ heap is held across an allocation, and no operand is ever modified.
#include "exec/errors.h"
#include "exec/frame.h"
#include "memory/heap.h"
#include "memory/integers.h"
#include "numbers/numbers.h"
#include <cfloat>
#include <cmath>
#include <cstring>

// The float steps are computed in the SSE2 registers, which hold exactly a
// double: the x87 unit would round each result to its wider format first
// and then again to double, which now and then is off in the last bit.
#define DOUBLE_STEP __attribute__((target("sse2,fpmath=sse"), noipa))

namespace lisp {

using bigcore::Digit;
using bigcore::Int;

namespace {

alignas(8) uint32_t static_32768_words[2] = {T_BIGNUM | (1u << 16), 32768};

constexpr size_t kMaxDigits = 65535;

struct Scratch {
    Int a_num, a_den, b_num, b_den, num, den, t1, t2;
    bigcore::DigitVec twos, twos2;
};
Scratch S;
uint32_t scratch_epoch;

enum Kind { K_FIX, K_BIG, K_FLOAT, K_RATIO, K_COMPLEX, K_NONE };

Kind kind_of(Ref r) {
    if (is_fixnum(r)) return K_FIX;
    if (r == static_bignum_32768()) return K_BIG;
    if (r < nil()) return K_NONE;
    switch (type_of(r)) {
    case T_BIGNUM:
        return K_BIG;
    case T_FLOAT:
        return K_FLOAT;
    case T_RATIO:
        return K_RATIO;
    case T_COMPLEX:
        return K_COMPLEX;
    default:
        return K_NONE;
    }
}

bool is_int_kind(Kind k) {
    return k == K_FIX || k == K_BIG;
}

double float_of(Ref r) {
    double d;
    std::memcpy(&d, reinterpret_cast<const void*>(r + 4), sizeof d);
    return d;
}

// A magnitude as a double: 16 bits at a time from the top, each step
// rounded.
DOUBLE_STEP double magnitude_double(const Digit* d, size_t n) {
    double r = 0;
    for (size_t i = n; i-- > 0;) {
        r = r * 65536.0 + static_cast<double>(d[i] >> 16);
        r = r * 65536.0 + static_cast<double>(d[i] & 0xFFFF);
    }
    return r;
}

DOUBLE_STEP double quotient(double x, double y) {
    return x / y;
}

double bignum_double(Ref r) {
    Int m;
    read_integer(m, r);
    const double d = magnitude_double(m.mag.data(), m.mag.size());
    return m.neg ? -d : d;
}

double double_of(Ref r);

// A ratio as a double.  When a part is too large for a double, infinity over
// infinity would give a NaN: both magnitudes lose the same number of low
// digits until the larger fits (31 digits stay below 2^992), which changes
// the quotient only far below its last bit.
double ratio_double(Ref r) {
    const double n = double_of(slot(r, 4)), d = double_of(slot(r, 8));
    if (std::isfinite(n) && std::isfinite(d)) return quotient(n, d);
    Int a, b;
    read_integer(a, slot(r, 4));
    read_integer(b, slot(r, 8));
    constexpr size_t kKeep = 31;
    const size_t longest = a.mag.size() > b.mag.size() ? a.mag.size() : b.mag.size();
    const size_t drop = longest > kKeep ? longest - kKeep : 0;
    const auto part = [drop](const Int& x) {
        if (x.mag.size() <= drop) return 0.0;
        const double m = magnitude_double(x.mag.data() + drop, x.mag.size() - drop);
        return x.neg ? -m : m;
    };
    return quotient(part(a), part(b));
}

double double_of(Ref r) {
    switch (kind_of(r)) {
    case K_FIX:
        return fixnum_value(r);
    case K_BIG:
        return bignum_double(r);
    case K_FLOAT:
        return float_of(r);
    case K_RATIO:
        return ratio_double(r);
    default:
        return 0;
    }
}

// Numerator and denominator of a rational operand.
void read_rational(Int& num, Int& den, Ref r) {
    if (kind_of(r) == K_RATIO) {
        read_integer(num, slot(r, 4));
        read_integer(den, slot(r, 8));
    } else {
        read_integer(num, r);
        den.set_small(1);
    }
}

bool is_one(const Int& x) {
    return !x.neg && x.mag.size() == 1 && x.mag[0] == 1;
}

// S.num / S.den reduced to lowest terms with a positive denominator.
void reduce() {
    if (S.den.is_zero()) kernel_error(E_DIVISION_BY_ZERO, nil());
    if (S.num.is_zero()) {
        S.den.set_small(1);
        return;
    }
    bigcore::gcd(S.t1, S.num, S.den);
    if (!is_one(S.t1)) {
        bigcore::divmod(S.num, S.t2, Int(S.num), S.t1);
        bigcore::divmod(S.den, S.t2, Int(S.den), S.t1);
    }
    if (S.den.neg) {
        S.den.neg = false;
        if (!S.num.is_zero()) S.num.neg = !S.num.neg;
    }
}

// The boxed form of an exact value: a fixnum, or the digit count of the
// bignum that will hold S.twos-style digits.
struct Shape {
    bool fixnum;
    int32_t value;
    size_t digits;
};

Shape shape_of(const Int& v, bigcore::DigitVec& twos) {
    bigcore::to_twos(twos, v);
    const size_t n = twos.size();
    if (n == 1 && fits_fixnum(static_cast<int32_t>(twos[0])))
        return {true, static_cast<int32_t>(twos[0]), 1};
    if (n > kMaxDigits) kernel_error(E_NEGATIVE_SIZE, nil());
    return {false, 0, n};
}

Ref allocate_for(const Shape& sh) {
    if (sh.fixnum) return make_fixnum(sh.value);
    const Ref b = allocate(static_cast<uint32_t>(4 + 4 * sh.digits));
    set_u8(b, 0, T_BIGNUM);
    set_u8(b, 1, 0);
    set_u16(b, bignum::kDigits, static_cast<uint16_t>(sh.digits));
    return b; // the digits are raw: nothing looks at them before they are filled
}

void fill(Ref b, const Shape& sh, const bigcore::DigitVec& twos) {
    if (!sh.fixnum)
        std::memcpy(reinterpret_cast<void*>(b + bignum::kData), twos.data(), 4 * sh.digits);
}

// Boxes S.num into r[0] and, when `two`, S.den into r[1].  The objects are
// allocated first; when the scratch was used meanwhile (arithmetic in a GC
// hook), `again` computes the same values once more from the operands, and
// only then are the digits written.  Nothing allocates after that, so this
// ends even when every allocation runs the hook.
template <class F> void box_results(uint32_t epoch, bool two, Roots<2>& r, F again) {
    const Shape sn = shape_of(S.num, S.twos);
    const Shape sd = two ? shape_of(S.den, S.twos2) : Shape{true, 0, 1};
    r[0] = allocate_for(sn);
    if (two) r[1] = allocate_for(sd);
    if (epoch != scratch_epoch) {
        ++scratch_epoch;
        again();
        bigcore::to_twos(S.twos, S.num);
        if (two) bigcore::to_twos(S.twos2, S.den);
    }
    fill(r[0], sn, S.twos);
    if (two) fill(r[1], sd, S.twos2);
}

// Runs compute (which fills S.num and S.den from its operands, read from
// words the collector updates) and boxes the result as an integer, or, when
// `rational`, reduced as an integer or a ratio.
template <class F> Ref exact_result(F compute, bool rational) {
    const auto run = [&] {
        compute();
        if (rational) reduce();
    };
    const uint32_t epoch = ++scratch_epoch;
    run();
    const bool two = rational && !is_one(S.den);
    Roots<2> r;
    box_results(epoch, two, r, run);
    if (!two) return r[0];
    const Ref q = allocate(12);
    set_u8(q, 0, T_RATIO);
    set_u8(q, 1, 0);
    set_u16(q, 2, 0);
    slot(q, 4) = r[0];
    slot(q, 8) = r[1];
    return q;
}

[[noreturn]] void not_number(Ref r) {
    kernel_error(E_NOT_INTEGER, r);
}

// The double quotient, except that a zero divisor gives an infinity, never
// a NaN: positive when the dividend is not negative, the sign turned over
// for a divisor of -0.0 (so 0.0 / 0.0 is +infinity, 1.0 / -0.0 is
// -infinity).  A NaN divisor or dividend gives a NaN, as the ordinary
// quotient does.
DOUBLE_STEP double float_divide(double x, double y) {
    if (y == 0.0 && !std::isnan(x)) {
        const bool negative = (x < 0) != std::signbit(y);
        return negative ? -HUGE_VAL : HUGE_VAL;
    }
    return x / y;
}

DOUBLE_STEP double float_op(ArithOp op, double x, double y) {
    switch (op) {
    case OP_ADD:
        return x + y;
    case OP_SUB:
        return x - y;
    case OP_MUL:
        return x * y;
    default:
        return float_divide(x, y);
    }
}

// The cells of the binary dispatch in which an operand is complex, on the
// parts; every step is a binary operation of its own, and the result is made
// by MAKE-CPX.
Ref complex_arith(ArithOp op, Ref* pa, Ref* pb) {
    enum { RA, IA, RB, IB, T1, T2, RE, IM, ZERO, N };
    Roots<N> r;
    const bool ca = kind_of(*pa) == K_COMPLEX, cb = kind_of(*pb) == K_COMPLEX;
    r[RA] = ca ? slot(*pa, 4) : *pa;
    r[IA] = ca ? slot(*pa, 8) : nil();
    r[RB] = cb ? slot(*pb, 4) : *pb;
    r[IB] = cb ? slot(*pb, 8) : nil();
    r[ZERO] = make_fixnum(0);
    switch (op) {
    case OP_ADD:
    case OP_SUB:
        r[RE] = arith2(op, &r[RA], &r[RB]);
        if (ca && cb)
            r[IM] = arith2(op, &r[IA], &r[IB]);
        else if (ca)
            r[IM] = r[IA];
        else
            r[IM] = op == OP_ADD ? r[IB] : arith2(OP_SUB, &r[ZERO], &r[IB]);
        break;
    case OP_MUL:
        if (ca && cb) {
            r[T1] = arith2(OP_MUL, &r[RA], &r[RB]);
            r[T2] = arith2(OP_MUL, &r[IA], &r[IB]);
            r[RE] = arith2(OP_SUB, &r[T1], &r[T2]);
            r[T1] = arith2(OP_MUL, &r[IA], &r[RB]);
            r[T2] = arith2(OP_MUL, &r[RA], &r[IB]);
            r[IM] = arith2(OP_ADD, &r[T1], &r[T2]);
        } else if (ca) {
            r[RE] = arith2(OP_MUL, &r[RA], &r[RB]);
            r[IM] = arith2(OP_MUL, &r[IA], &r[RB]);
        } else {
            r[RE] = arith2(OP_MUL, &r[RA], &r[RB]);
            r[IM] = arith2(OP_MUL, &r[RA], &r[IB]);
        }
        break;
    case OP_DIV:
        if (!cb) {
            r[RE] = arith2(OP_DIV, &r[RA], &r[RB]);
            r[IM] = arith2(OP_DIV, &r[IA], &r[RB]);
            break;
        }
        // A * conj(B) / (B * conj(B)); the divisor's real part serves when
        // the product stays complex (float parts).
        r[T2] = arith2(OP_SUB, &r[ZERO], &r[IB]);
        r[T1] = make_cpx(&r[RB], &r[T2]); // conj(B)
        r[RE] = arith2(OP_MUL, pa, &r[T1]);
        r[IM] = arith2(OP_MUL, pb, &r[T1]);
        if (kind_of(r[IM]) == K_COMPLEX) r[IM] = slot(r[IM], 4);
        return arith2(OP_DIV, &r[RE], &r[IM]);
    }
    return make_cpx(&r[RE], &r[IM]);
}

} // namespace

namespace {
// The SSE unit has exception masks of its own (MXCSR bits 7 to 12).
DOUBLE_STEP void keep_sse_exceptions_masked() {
    constexpr unsigned kMasks = 0x1F80;
    const unsigned csr = __builtin_ia32_stmxcsr();
    if ((csr & kMasks) != kMasks) __builtin_ia32_ldmxcsr(csr | kMasks);
}
} // namespace

void keep_float_exceptions_masked() {
    if ((_control87(0, 0) & _MCW_EM) != _MCW_EM) {
        _clearfp();
        _control87(_MCW_EM, _MCW_EM);
    }
    keep_sse_exceptions_masked();
}

Ref make_float(double d) {
    const Ref f = allocate(12);
    set_u32(f, 0, T_FLOAT);
    std::memcpy(reinterpret_cast<void*>(f + 4), &d, sizeof d);
    return f;
}

double float_value(Ref f) {
    return float_of(f);
}

bool is_real(Ref r) {
    const Kind k = kind_of(r);
    return k != K_NONE && k != K_COMPLEX;
}

double real_to_double(Ref r) {
    if (!is_real(r)) not_number(r);
    return double_of(r);
}

Ref make_cpx(Ref* pre, Ref* pim) {
    Roots<2> r;
    r[0] = *pre;
    r[1] = *pim;
    const bool fre = kind_of(r[0]) == K_FLOAT, fim = kind_of(r[1]) == K_FLOAT;
    if (fre || fim) {
        // A part that is not a float becomes one (only a real can).
        if (!fre) r[0] = make_float(real_to_double(r[0]));
        if (!fim) r[1] = make_float(real_to_double(r[1]));
    } else if (is_fixnum(r[1]) && fixnum_value(r[1]) == 0) {
        return r[0];
    }
    const Ref c = allocate(12);
    set_u32(c, 0, T_COMPLEX);
    slot(c, 4) = r[0];
    slot(c, 8) = r[1];
    return c;
}

Ref float_truncate(Ref* pf) {
    const double x = float_of(*pf);
    if (!std::isfinite(x)) kernel_error(E_NOT_INTEGER, *pf);
    const double t = std::trunc(x);
    if (t >= -2147483648.0 && t < 2147483648.0) return make_integer(static_cast<int32_t>(t));
    // Beyond 32 bits the value is an integer m * 2^k exactly, k > 0.
    return exact_result(
        [&] {
            const double v = std::trunc(float_of(*pf));
            int e = 0;
            const double m = std::frexp(std::fabs(v), &e); // |v| = m * 2^e, m in [0.5, 1)
            if (e <= 62) {
                S.num.set_small(static_cast<int64_t>(v));
                return;
            }
            // 53 significant bits shifted up by e - 53 > 0.
            S.a_num.set_small(static_cast<int64_t>(std::ldexp(m, 53)));
            const uint32_t shift = static_cast<uint32_t>(e - 53);
            S.num.neg = false;
            S.num.mag.assign(S.a_num.mag.size() + shift / 32 + 2, 0);
            bigcore::twos_shift_left(S.num.mag.data(), S.num.mag.size(), S.a_num.mag.data(),
                                     S.a_num.mag.size(), shift);
            S.num.normalise_sign();
            S.num.neg = v < 0;
        },
        false);
}

Ref static_bignum_32768() {
    return reinterpret_cast<Ref>(static_32768_words);
}

bool is_bignum(Ref r) {
    return kind_of(r) == K_BIG;
}
bool is_integer(Ref r) {
    return is_int_kind(kind_of(r));
}
bool is_number(Ref r) {
    return kind_of(r) != K_NONE;
}

void read_integer(Int& out, Ref r) {
    if (is_fixnum(r)) {
        out.set_small(fixnum_value(r));
        return;
    }
    bigcore::from_twos(out, reinterpret_cast<const Digit*>(r + bignum::kData),
                       u16_at(r, bignum::kDigits));
}

Ref arith2(ArithOp op, Ref* pa, Ref* pb) {
    const Kind ka = kind_of(*pa);
    if (ka == K_NONE) not_number(*pa);
    const Kind kb = kind_of(*pb);
    if (kb == K_NONE) not_number(*pb);
    if (ka == K_COMPLEX || kb == K_COMPLEX) return complex_arith(op, pa, pb);
    if (ka == K_FLOAT || kb == K_FLOAT) {
        keep_float_exceptions_masked();
        return make_float(float_op(op, double_of(*pa), double_of(*pb)));
    }
    if (ka == K_FIX && kb == K_FIX && op != OP_DIV) {
        const int32_t a = fixnum_value(*pa), b = fixnum_value(*pb);
        return make_integer(op == OP_ADD ? a + b : op == OP_SUB ? a - b : a * b);
    }
    const bool integers = is_int_kind(ka) && is_int_kind(kb);
    // A product of magnitudes of m and n digits has at least m + n - 1:
    // refuse one that cannot fit before computing it.
    if (integers && op == OP_MUL && ka == K_BIG && kb == K_BIG &&
        u16_at(*pa, bignum::kDigits) + u16_at(*pb, bignum::kDigits) > kMaxDigits + 3)
        kernel_error(E_NEGATIVE_SIZE, nil());
    if (integers && op != OP_DIV) {
        return exact_result(
            [&] {
                read_integer(S.a_num, *pa);
                read_integer(S.b_num, *pb);
                if (op == OP_ADD)
                    bigcore::add(S.num, S.a_num, S.b_num);
                else if (op == OP_SUB)
                    bigcore::sub(S.num, S.a_num, S.b_num);
                else
                    bigcore::mul(S.num, S.a_num, S.b_num);
            },
            false);
    }
    // Rationals: n1/d1 op n2/d2 on exact values, then reduced.
    return exact_result(
        [&] {
            read_rational(S.a_num, S.a_den, *pa);
            read_rational(S.b_num, S.b_den, *pb);
            switch (op) {
            case OP_ADD:
            case OP_SUB:
                bigcore::mul(S.t1, S.a_num, S.b_den);
                bigcore::mul(S.t2, S.b_num, S.a_den);
                if (op == OP_ADD)
                    bigcore::add(S.num, S.t1, S.t2);
                else
                    bigcore::sub(S.num, S.t1, S.t2);
                bigcore::mul(S.den, S.a_den, S.b_den);
                break;
            case OP_MUL:
                bigcore::mul(S.num, S.a_num, S.b_num);
                bigcore::mul(S.den, S.a_den, S.b_den);
                break;
            case OP_DIV:
                if (S.b_num.is_zero()) kernel_error(E_DIVISION_BY_ZERO, nil());
                bigcore::mul(S.num, S.a_num, S.b_den);
                bigcore::mul(S.den, S.a_den, S.b_num);
                break;
            }
        },
        true);
}

int compare2(Ref a, Ref b) {
    const Kind ka = kind_of(a);
    if (ka == K_NONE || ka == K_COMPLEX) not_number(a);
    const Kind kb = kind_of(b);
    if (kb == K_NONE || kb == K_COMPLEX) not_number(b);
    if (ka == K_FIX && kb == K_FIX) {
        const int x = fixnum_value(a), y = fixnum_value(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (ka == K_FLOAT || kb == K_FLOAT) {
        const double x = double_of(a), y = double_of(b);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    ++scratch_epoch;
    read_rational(S.a_num, S.a_den, a);
    read_rational(S.b_num, S.b_den, b);
    bigcore::mul(S.t1, S.a_num, S.b_den);
    bigcore::mul(S.t2, S.b_num, S.a_den);
    return bigcore::compare(S.t1, S.t2);
}

bool numbers_equal(Ref a, Ref b) {
    if (a == b) return true;
    const Kind ka = kind_of(a), kb = kind_of(b);
    if (ka == K_COMPLEX || kb == K_COMPLEX) {
        if (ka == K_COMPLEX && kb == K_COMPLEX)
            return numbers_equal(slot(a, 4), slot(b, 4)) && numbers_equal(slot(a, 8), slot(b, 8));
        const Ref c = ka == K_COMPLEX ? a : b, x = ka == K_COMPLEX ? b : a;
        const Ref im = slot(c, 8);
        return kind_of(im) == K_FLOAT && float_of(im) == 0.0 &&
               floats_equal(double_of(slot(c, 4)), double_of(x));
    }
    if (ka == K_FLOAT || kb == K_FLOAT) {
        return floats_equal(double_of(a), double_of(b));
    }
    if (ka != kb) return false; // a normalised bignum or ratio is never a fixnum
    if (ka == K_FIX) return false;
    if (ka == K_RATIO)
        return numbers_equal(slot(a, 4), slot(b, 4)) && numbers_equal(slot(a, 8), slot(b, 8));
    const uint16_t n = u16_at(a, bignum::kDigits);
    return n == u16_at(b, bignum::kDigits) &&
           std::memcmp(reinterpret_cast<const void*>(a + 4), reinterpret_cast<const void*>(b + 4),
                       4u * n) == 0;
}

// Integer division with remainder of two integers in *pa, *pb (checked by
// the caller), as two values.
Ref integer_quotient(Ref* pa, Ref* pb) {
    if (is_fixnum(*pb) && fixnum_value(*pb) == 0) kernel_error(E_DIVISION_BY_ZERO, nil());
    if (is_fixnum(*pa) && is_fixnum(*pb)) {
        const int32_t a = fixnum_value(*pa), b = fixnum_value(*pb);
        Roots<1> r;
        r[0] = make_integer(a / b);
        const Ref rem = make_fixnum(a % b);
        g.mv_count = 2;
        g.mv[0] = r[0];
        g.mv[1] = rem;
        g.mv_return = 1;
        return r[0];
    }
    const auto run = [&] {
        read_integer(S.a_num, *pa);
        read_integer(S.b_num, *pb);
        if (S.b_num.is_zero()) kernel_error(E_DIVISION_BY_ZERO, nil());
        bigcore::divmod(S.num, S.den, S.a_num, S.b_num);
    };
    const uint32_t epoch = ++scratch_epoch;
    run();
    Roots<2> r;
    box_results(epoch, true, r, run);
    g.mv_count = 2;
    g.mv[0] = r[0];
    g.mv[1] = r[1];
    g.mv_return = 1;
    return r[0];
}

Ref integer_gcd(Ref* pa, Ref* pb) {
    return exact_result(
        [&] {
            read_integer(S.a_num, *pa);
            read_integer(S.b_num, *pb);
            bigcore::gcd(S.num, S.a_num, S.b_num);
        },
        false);
}

} // namespace lisp
