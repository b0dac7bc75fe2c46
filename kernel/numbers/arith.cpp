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
#include <cstring>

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

// A bignum's value as a double: its magnitude, 16 bits at a time from the
// top, each step rounded, then the sign.
double bignum_double(Ref r) {
    Int m;
    read_integer(m, r);
    double d = 0;
    for (size_t i = m.mag.size(); i-- > 0;) {
        d = d * 65536.0 + static_cast<double>(m.mag[i] >> 16);
        d = d * 65536.0 + static_cast<double>(m.mag[i] & 0xFFFF);
    }
    return m.neg ? -d : d;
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
        return double_of(slot(r, 4)) / double_of(slot(r, 8));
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

} // namespace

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
    // Float and complex arithmetic are not part of this kernel yet: such an
    // operand is refused like a non-number.
    if (ka == K_FLOAT || ka == K_COMPLEX) not_number(*pa);
    if (kb == K_FLOAT || kb == K_COMPLEX) not_number(*pb);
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
               double_of(slot(c, 4)) == double_of(x);
    }
    if (ka == K_FLOAT || kb == K_FLOAT) {
        const double x = double_of(a), y = double_of(b);
        return !(x < y) && !(x > y); // unordered counts as equal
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
