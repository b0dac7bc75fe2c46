// Property check of the integer core against GMP on random operands of 1 to
// 5,000 digits: sum, difference, product (every product method, squares,
// unbalanced operands), truncating
// division with remainder, two's complement round trips and shifts, and the
// greatest common divisor with the sign its recursion gives.  Built natively
// with the address and undefined-behaviour sanitizers by
// scripts/bigcore_check.sh.  Prints "N passed, N failed".
#include "numbers/bigcore.h"
#include <cstdio>
#include <cstdlib>
#include <gmp.h>
#include <random>
#include <string>

using namespace bigcore;

namespace {

std::mt19937_64 rng(20261217);
int passed = 0, failed = 0;

void check(bool ok, const char* what, int round) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        if (failed < 20) std::printf("FAIL %s (round %d)\n", what, round);
    }
}

// Random operands lean on the shapes that break division and carries: runs
// of all-ones and zero digits, top digits of 1 and 0xFFFFFFFF, powers of two.
Int random_int(size_t max_digits) {
    Int x;
    std::uniform_int_distribution<size_t> len(1, max_digits);
    const size_t n = len(rng);
    const int shape = static_cast<int>(rng() % 6);
    x.mag.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const uint64_t r = rng();
        switch (shape) {
        case 0:
            x.mag[i] = static_cast<Digit>(r);
            break;
        case 1:
            x.mag[i] = (r & 3) ? 0xFFFFFFFFu : static_cast<Digit>(r);
            break;
        case 2:
            x.mag[i] = (r & 3) ? 0 : static_cast<Digit>(r >> 7);
            break;
        case 3:
            x.mag[i] = 0;
            break;
        default:
            x.mag[i] = static_cast<Digit>(r);
            break;
        }
    }
    if (shape == 3) x.mag[n - 1] = 1u << (rng() % 32);
    if (shape == 4) x.mag[n - 1] = rng() & 1 ? 1 : 0xFFFFFFFFu;
    x.neg = rng() & 1;
    x.normalise_sign();
    return x;
}

void to_mpz(mpz_t out, const Int& x) {
    mpz_import(out, x.mag.size(), -1, sizeof(Digit), 0, 0, x.mag.data());
    if (x.neg) mpz_neg(out, out);
}

bool same(const Int& x, const mpz_t want) {
    mpz_t got;
    mpz_init(got);
    to_mpz(got, x);
    const bool ok = mpz_cmp(got, want) == 0 && (x.mag.empty() || x.mag.back() != 0) &&
                    !(x.neg && x.mag.empty());
    mpz_clear(got);
    return ok;
}

// Two's complement digits of an mpz of exactly n digits (mod 2^(32n)).
DigitVec twos_of(const mpz_t v, size_t n) {
    mpz_t m, mod;
    mpz_inits(m, mod, nullptr);
    mpz_ui_pow_ui(mod, 2, 32 * n);
    mpz_mod(m, v, mod);
    DigitVec d(n, 0);
    size_t count = 0;
    mpz_export(d.data(), &count, -1, sizeof(Digit), 0, 0, m);
    mpz_clears(m, mod, nullptr);
    return d;
}

void check_arith(int round, size_t max_digits) {
    Int a = random_int(max_digits), b = random_int(max_digits);
    if (round % 7 == 3) {
        // A dividend much longer than a long divisor: the recursive division.
        Int c = random_int(max_digits);
        Int t;
        mul(t, a, c);
        a = t;
        if (b.mag.size() < 70)
            b = random_int(400), b.mag.resize(std::max<size_t>(b.mag.size(), 70), 7);
    }
    mpz_t A, B, want, want2;
    mpz_inits(A, B, want, want2, nullptr);
    to_mpz(A, a);
    to_mpz(B, b);
    Int r, r2;

    add(r, a, b);
    mpz_add(want, A, B);
    check(same(r, want), "add", round);
    sub(r, a, b);
    mpz_sub(want, A, B);
    check(same(r, want), "sub", round);
    mul(r, a, b);
    mpz_mul(want, A, B);
    check(same(r, want), "mul", round);
    {
        DigitVec p(a.mag.size() + b.mag.size());
        mul_schoolbook(p.data(), a.mag.data(), a.mag.size(), b.mag.data(), b.mag.size());
        Int s;
        s.mag = p;
        s.neg = a.neg != b.neg;
        s.normalise_sign();
        check(compare(s, r) == 0, "karatsuba = schoolbook", round);
    }
    {
        // Results written over an operand.
        Int x = a;
        add(x, x, b);
        mpz_add(want, A, B);
        check(same(x, want), "add into an operand", round);
        x = a;
        sub(x, b, x);
        mpz_sub(want, B, A);
        check(same(x, want), "sub into an operand", round);
        x = a;
        mul(x, x, x);
        mpz_mul(want, A, A);
        check(same(x, want), "square into the operand", round);
    }
    if (!b.is_zero()) {
        divmod(r, r2, a, b);
        mpz_tdiv_qr(want, want2, A, B);
        check(same(r, want) && same(r2, want2), "divmod", round);
        // A dividend built as q*b + rem exercises the exact-quotient paths.
        Int prod, back, q2, rem2;
        mul(prod, r, b);
        add(back, prod, r2);
        check(compare(back, a) == 0, "q*b + r = a", round);
        divmod(q2, rem2, prod, b);
        check(compare(q2, r) == 0 && rem2.is_zero(), "exact division", round);
        // The recursive division against the schoolbook one on the same digits.
        const size_t an = a.mag.size(), bn = b.mag.size();
        if (an >= bn) {
            DigitVec q1(an - bn + 1), r1(bn), q3(an - bn + 1), r3(bn);
            divmod(q1.data(), r1.data(), a.mag.data(), an, b.mag.data(), bn);
            divmod_schoolbook(q3.data(), r3.data(), a.mag.data(), an, b.mag.data(), bn);
            check(q1 == q3 && r1 == r3, "recursive = schoolbook division", round);
        }
    }
    // Two's complement round trip at the shortest length.
    DigitVec t;
    to_twos(t, a);
    Int back;
    from_twos(back, t.data(), t.size());
    check(compare(back, a) == 0, "twos round trip", round);
    const DigitVec longer = twos_of(A, t.size() + 1);
    check(twos_normal_length(longer.data(), longer.size()) == t.size() &&
              DigitVec(longer.begin(), longer.begin() + t.size()) == t,
          "twos shortest", round);
    // Shifts of the two's complement form.
    const uint32_t s = static_cast<uint32_t>(rng() % 200);
    const size_t dn = t.size() + s / 32 + 1;
    DigitVec out(dn);
    twos_shift_left(out.data(), dn, t.data(), t.size(), s);
    mpz_mul_2exp(want, A, s);
    check(out == twos_of(want, dn), "shift left", round);
    const size_t rn = t.size();
    DigitVec right(rn);
    twos_shift_right(right.data(), rn, t.data(), t.size(), s);
    mpz_fdiv_q_2exp(want, A, s);
    check(right == twos_of(want, rn), "shift right", round);
    mpz_clears(A, B, want, want2, nullptr);
}

// gcd(a, 0) = a; gcd(a, b) = gcd(b, a rem b), with GMP's truncating remainder.
void reference_gcd(mpz_t out, const mpz_t a0, const mpz_t b0) {
    mpz_t a, b, t;
    mpz_inits(a, b, t, nullptr);
    mpz_set(a, a0);
    mpz_set(b, b0);
    while (mpz_sgn(b) != 0) {
        mpz_tdiv_r(t, a, b);
        mpz_swap(a, b);
        mpz_swap(b, t);
    }
    mpz_set(out, a);
    mpz_clears(a, b, t, nullptr);
}

void check_gcd(int round, size_t max_digits) {
    Int a = random_int(max_digits), b = random_int(max_digits), c = random_int(max_digits / 4 + 1);
    // A shared factor makes the answer more than 1.
    Int ac, bc;
    mul(ac, a, c);
    mul(bc, b, c);
    if (round % 5 == 0) bc.mag.clear(), bc.neg = false;
    mpz_t A, B, want;
    mpz_inits(A, B, want, nullptr);
    to_mpz(A, ac);
    to_mpz(B, bc);
    Int r;
    gcd(r, ac, bc);
    reference_gcd(want, A, B);
    check(same(r, want), "gcd", round);
    mpz_clears(A, B, want, nullptr);
}

// Random digits of one of the shapes above, exactly n long (top digit kept
// non-zero so that the length is what the product methods see).
DigitVec digits_of_length(size_t n) {
    Int x;
    do
        x = random_int(n);
    while (x.is_zero());
    DigitVec d = x.mag;
    d.resize(n, 0);
    for (size_t i = x.mag.size(); i < n; ++i)
        d[i] = static_cast<Digit>(rng());
    if (d[n - 1] == 0) d[n - 1] = 1;
    return d;
}

bool product_is(const DigitVec& p, const DigitVec& a, const DigitVec& b) {
    mpz_t A, B, want, got;
    mpz_inits(A, B, want, got, nullptr);
    mpz_import(A, a.size(), -1, sizeof(Digit), 0, 0, a.data());
    mpz_import(B, b.size(), -1, sizeof(Digit), 0, 0, b.data());
    mpz_import(got, p.size(), -1, sizeof(Digit), 0, 0, p.data());
    mpz_mul(want, A, B);
    const bool ok = mpz_cmp(got, want) == 0;
    mpz_clears(A, B, want, got, nullptr);
    return ok;
}

// The product methods at the lengths where they take over from each other:
// balanced operands around each threshold, unbalanced ones on both sides of
// the 3 : 2 ratio where the three-piece method stops being used and the
// longer operand is sliced, lengths that do not divide by 2 or 3, and
// squares (one operand passed twice), each against GMP and against the
// schoolbook product.
void check_products(int rounds) {
    const size_t K = kKaratsubaThreshold, T = kToomThreshold;
    struct Lengths {
        size_t an, bn;
    } table[] = {{K - 1, K - 1},
                 {K, K},
                 {K + 1, K + 1},
                 {T - 1, T - 1},
                 {T, T},
                 {T + 1, T + 2},
                 {3 * T + 1, 3 * T + 1},
                 {3 * T + 2, 3 * T},
                 {9 * T + 7, 9 * T + 5},
                 {3 * T, 2 * T + 1}, // just above the ratio: three pieces
                 {3 * T, 2 * T},     // at it: slices
                 {3 * T + 1, 2 * T + 1},
                 {5 * T + 3, T},
                 {7 * T + 5, 3 * T + 1},
                 {20 * T, 2 * T + 3},
                 {40 * T + 11, 33 * T + 4}};
    int round = 0;
    for (int rep = 0; rep < rounds; ++rep)
        for (const Lengths& l : table) {
            const DigitVec a = digits_of_length(l.an), b = digits_of_length(l.bn);
            DigitVec p(l.an + l.bn), q(l.an + l.bn), s(2 * l.an), s2(2 * l.an);
            mul(p.data(), a.data(), l.an, b.data(), l.bn);
            check(product_is(p, a, b), "product", round);
            mul(q.data(), b.data(), l.bn, a.data(), l.an);
            check(p == q, "product with the operands swapped", round);
            mul_schoolbook(q.data(), a.data(), l.an, b.data(), l.bn);
            check(p == q, "fast product = schoolbook", round);
            mul(s.data(), a.data(), l.an, a.data(), l.an);
            check(product_is(s, a, a), "square", round);
            const DigitVec copy = a;
            mul(s2.data(), a.data(), l.an, copy.data(), l.an);
            check(s == s2, "square = product of equal operands", round);
            ++round;
        }
    // Operands whose pieces and evaluated values are all-ones or zero: the
    // carries and borrows of the evaluation and the exact divisions.
    for (size_t n : {T, 3 * T + 2, 10 * T + 1}) {
        DigitVec ones(n, 0xFFFFFFFFu), sparse(n, 0);
        sparse[0] = 1;
        sparse[n - 1] = 1;
        sparse[n / 3] = 0xFFFFFFFFu;
        // Digits near 0 and near 2^32 give evaluated values and their
        // differences with digits below the running borrow of the exact
        // division by 3.
        DigitVec small(n);
        const Digit near[] = {0, 0, 1, 2, 3, 0xFFFFFFFFu, 0xFFFFFFFEu};
        for (Digit& d : small)
            d = near[rng() % 7];
        small[n - 1] = 1;
        for (const DigitVec* x : {&ones, &sparse, &small})
            for (const DigitVec* y : {&ones, &sparse, &small}) {
                DigitVec p(2 * n);
                mul(p.data(), x->data(), n, y->data(), n);
                check(product_is(p, *x, *y), "product of extreme digits", static_cast<int>(n));
            }
    }
}

// Exact division by 3 of 3·y, y random and of the digit patterns whose
// multiples by 3 carry into the next digit (0x55555555, 0x55555556 and
// 0xAAAAAAAB: 3·y has digits 0, 1 or 2 then, below the running borrow).
void check_divexact_3(int rounds) {
    const Digit patterns[] = {0x55555555u, 0x55555556u, 0xAAAAAAAAu, 0xAAAAAAABu, 0, 0xFFFFFFFFu};
    for (int round = 0; round < rounds; ++round) {
        const size_t n = 1 + rng() % 40;
        DigitVec y(n);
        for (Digit& d : y)
            d = round % 2 ? patterns[rng() % 6] : static_cast<Digit>(rng());
        mpz_t Y, X, got;
        mpz_inits(Y, X, got, nullptr);
        mpz_import(Y, n, -1, sizeof(Digit), 0, 0, y.data());
        mpz_mul_ui(X, Y, 3);
        DigitVec x(n + 1, 0);
        size_t count = 0;
        mpz_export(x.data(), &count, -1, sizeof(Digit), 0, 0, X);
        divexact_3(x.data(), count);
        mpz_import(got, count, -1, sizeof(Digit), 0, 0, x.data());
        check(mpz_cmp(got, Y) == 0, "exact division by 3", round);
        mpz_clears(Y, X, got, nullptr);
    }
}

// Division by one digit with the quotient and remainder objects reused from
// call to call, as a printing loop reuses them: lengths that shrink and
// grow, signs that change, divisors 1, 3, 10^9 and 2^32 - 1.
void check_digit_divisors(int rounds) {
    Int q, r;
    const Digit divisors[] = {1, 3, 1000000000u, 0xFFFFFFFFu};
    for (int round = 0; round < rounds; ++round) {
        const Int a = random_int(round % 2 ? 3 : 200);
        Int b;
        b.mag.assign(1, divisors[round % 4]);
        b.neg = rng() & 1;
        mpz_t A, B, Q, R;
        mpz_inits(A, B, Q, R, nullptr);
        to_mpz(A, a);
        to_mpz(B, b);
        divmod(q, r, a, b);
        mpz_tdiv_qr(Q, R, A, B);
        check(same(q, Q) && same(r, R), "division by one digit, results reused", round);
        mpz_clears(A, B, Q, R, nullptr);
    }
}

void check_small_edges() {
    // Boundaries of digits, signs and the shortest two's complement form.
    const int64_t values[] = {0,
                              1,
                              -1,
                              32767,
                              -32768,
                              32768,
                              -32769,
                              0x7FFFFFFF,
                              -0x7FFFFFFF - 1LL,
                              0x80000000LL,
                              -0x80000001LL,
                              0xFFFFFFFFLL,
                              0x100000000LL,
                              INT64_MAX,
                              INT64_MIN + 1};
    int round = 0;
    for (int64_t x : values)
        for (int64_t y : values) {
            Int a, b, q, r;
            a.set_small(x);
            b.set_small(y);
            mpz_t A, B, Q, R;
            mpz_inits(A, B, Q, R, nullptr);
            to_mpz(A, a);
            to_mpz(B, b);
            if (y != 0) {
                divmod(q, r, a, b);
                mpz_tdiv_qr(Q, R, A, B);
                check(same(q, Q) && same(r, R), "small divmod", round);
            }
            mul(q, a, b);
            mpz_mul(Q, A, B);
            check(same(q, Q), "small mul", round);
            mpz_clears(A, B, Q, R, nullptr);
            ++round;
        }
    // Divisions whose first quotient digit estimate survives the two-digit
    // test and is still one too large, so that long division must add the
    // divisor back: the plain case, and with low digits below it.
    struct Digits {
        std::vector<Digit> a, b;
    } add_back[] = {
        {{0, 0, 0x80000000u, 0x7FFFFFFFu}, {1, 0, 0x80000000u}},
        {{5, 0, 0, 0x80000000u, 0x7FFFFFFFu}, {0, 1, 0, 0x80000000u}},
        {{0xFFFFFFFFu, 9, 0, 0, 0x80000000u, 0x7FFFFFFFu}, {1, 0, 0x80000000u}},
    };
    for (const Digits& c : add_back) {
        Int a, b, q, r;
        a.mag = c.a;
        b.mag = c.b;
        mpz_t A, B, Q, R;
        mpz_inits(A, B, Q, R, nullptr);
        to_mpz(A, a);
        to_mpz(B, b);
        divmod(q, r, a, b);
        mpz_tdiv_qr(Q, R, A, B);
        check(same(q, Q) && same(r, R), "division that adds the divisor back", round++);
        mpz_clears(A, B, Q, R, nullptr);
    }
    // -2^63 / 2^31 and the most negative value of a length by its magnitude.
    struct Case {
        int exp_a;
        int exp_b;
    } cases[] = {{15, 15}, {31, 31}, {63, 63}, {63, 31}, {95, 32}, {127, 64}};
    for (const Case& c : cases) {
        mpz_t A, B, Q, R;
        mpz_inits(A, B, Q, R, nullptr);
        mpz_ui_pow_ui(A, 2, c.exp_a);
        mpz_neg(A, A);
        mpz_ui_pow_ui(B, 2, c.exp_b);
        const size_t an = c.exp_a / 32 + 1, bn = c.exp_b / 32 + 2;
        const DigitVec ta = twos_of(A, an), tb = twos_of(B, bn);
        Int a, b, q, r;
        from_twos(a, ta.data(), twos_normal_length(ta.data(), an));
        from_twos(b, tb.data(), twos_normal_length(tb.data(), bn));
        divmod(q, r, a, b);
        mpz_tdiv_qr(Q, R, A, B);
        check(same(q, Q) && same(r, R), "most negative dividend", c.exp_a);
        mpz_clears(A, B, Q, R, nullptr);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    check_small_edges();
    check_products(std::max(1, rounds / 50));
    check_divexact_3(rounds);
    check_digit_divisors(rounds);
    for (int i = 0; i < rounds; ++i)
        check_arith(i, i % 10 == 0 ? 5000 : (i % 3 ? 60 : 600));
    for (int i = 0; i < rounds / 10; ++i)
        check_gcd(i, i % 10 == 0 ? 300 : 40);
    std::printf("bigcore: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
