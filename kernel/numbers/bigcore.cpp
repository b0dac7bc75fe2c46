#include "numbers/bigcore.h"
#include <algorithm>
#include <cstring>

namespace bigcore {

using Wide = uint64_t;

size_t trim(const Digit* a, size_t n) {
    while (n > 0 && a[n - 1] == 0)
        --n;
    return n;
}

int compare(const Digit* a, size_t an, const Digit* b, size_t bn) {
    if (an != bn) return an < bn ? -1 : 1;
    for (size_t i = an; i-- > 0;)
        if (a[i] != b[i]) return a[i] < b[i] ? -1 : 1;
    return 0;
}

size_t add(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    if (an < bn) {
        std::swap(a, b);
        std::swap(an, bn);
    }
    Wide carry = 0;
    size_t i = 0;
    for (; i < bn; ++i) {
        carry += static_cast<Wide>(a[i]) + b[i];
        r[i] = static_cast<Digit>(carry);
        carry >>= 32;
    }
    for (; i < an; ++i) {
        carry += a[i];
        r[i] = static_cast<Digit>(carry);
        carry >>= 32;
    }
    r[an] = static_cast<Digit>(carry);
    return trim(r, an + 1);
}

size_t sub(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    Digit borrow = 0;
    size_t i = 0;
    for (; i < bn; ++i) {
        const Wide d = static_cast<Wide>(a[i]) - b[i] - borrow;
        r[i] = static_cast<Digit>(d);
        borrow = static_cast<Digit>(d >> 63);
    }
    for (; i < an; ++i) {
        const Wide d = static_cast<Wide>(a[i]) - borrow;
        r[i] = static_cast<Digit>(d);
        borrow = static_cast<Digit>(d >> 63);
    }
    return trim(r, an);
}

// r[0..n) += a[0..n) * m, returns the carry out of the top.  This loop is
// where the products of every method spend their time; compilers keep the
// 64-bit running carry of the portable form in a register pair spilled to
// the stack, so on x86 it is written out: one MUL and two add-with-carry
// steps per digit, the carry (a·m + r + carry < 2^64) in one register.
static Digit mul_add_row(Digit* r, const Digit* a, size_t n, Digit m) {
    Digit carry = 0;
    if (n == 0) return 0;
#if defined(__i386__) || defined(__x86_64__)
    asm("1:\n\t"
        "movl (%[a]), %%eax\n\t"
        "mull %[m]\n\t"
        "addl %[c], %%eax\n\t"
        "adcl $0, %%edx\n\t"
        "addl (%[r]), %%eax\n\t"
        "adcl $0, %%edx\n\t"
        "movl %%eax, (%[r])\n\t"
        "movl %%edx, %[c]\n\t"
        "lea 4(%[a]), %[a]\n\t"
        "lea 4(%[r]), %[r]\n\t"
        "dec %[n]\n\t"
        "jnz 1b"
        : [a] "+r"(a), [r] "+r"(r), [n] "+r"(n), [c] "+r"(carry)
        : [m] "m"(m)
        : "eax", "edx", "cc", "memory");
#else
    for (size_t i = 0; i < n; ++i) {
        const Wide p = static_cast<Wide>(a[i]) * m + r[i] + carry;
        r[i] = static_cast<Digit>(p);
        carry = static_cast<Digit>(p >> 32);
    }
#endif
    return carry;
}

// r[0..n) = a[0..n) * m, returns the top digit: the first row of a product
// and the whole of a product by one digit (as in a factorial), written out
// on x86 like mul_add_row.
static Digit mul_row(Digit* r, const Digit* a, size_t n, Digit m) {
    Digit carry = 0;
    if (n == 0) return 0;
#if defined(__i386__) || defined(__x86_64__)
    asm("1:\n\t"
        "movl (%[a]), %%eax\n\t"
        "mull %[m]\n\t"
        "addl %[c], %%eax\n\t"
        "adcl $0, %%edx\n\t"
        "movl %%eax, (%[r])\n\t"
        "movl %%edx, %[c]\n\t"
        "lea 4(%[a]), %[a]\n\t"
        "lea 4(%[r]), %[r]\n\t"
        "dec %[n]\n\t"
        "jnz 1b"
        : [a] "+r"(a), [r] "+r"(r), [n] "+r"(n), [c] "+r"(carry)
        : [m] "m"(m)
        : "eax", "edx", "cc", "memory");
#else
    for (size_t i = 0; i < n; ++i) {
        const Wide p = static_cast<Wide>(a[i]) * m + carry;
        r[i] = static_cast<Digit>(p);
        carry = static_cast<Digit>(p >> 32);
    }
#endif
    return carry;
}

// r[0..n) -= a[0..n) * m, returns what is still owed by the digit above:
// the multiply-and-subtract step of long division, written out on x86 like
// mul_add_row (the borrow folds into the carry digit, which cannot overflow:
// a high part of 2^32 - 1 comes with a low part of 0, which borrows nothing).
static Digit mul_sub_row(Digit* r, const Digit* a, size_t n, Digit m) {
    Digit carry = 0;
    if (n == 0) return 0;
#if defined(__i386__) || defined(__x86_64__)
    asm("1:\n\t"
        "movl (%[a]), %%eax\n\t"
        "mull %[m]\n\t"
        "addl %[c], %%eax\n\t"
        "adcl $0, %%edx\n\t"
        "subl %%eax, (%[r])\n\t"
        "adcl $0, %%edx\n\t"
        "movl %%edx, %[c]\n\t"
        "lea 4(%[a]), %[a]\n\t"
        "lea 4(%[r]), %[r]\n\t"
        "dec %[n]\n\t"
        "jnz 1b"
        : [a] "+r"(a), [r] "+r"(r), [n] "+r"(n), [c] "+r"(carry)
        : [m] "m"(m)
        : "eax", "edx", "cc", "memory");
#else
    for (size_t i = 0; i < n; ++i) {
        const Wide p = static_cast<Wide>(a[i]) * m + carry;
        const Digit low = static_cast<Digit>(p);
        carry = static_cast<Digit>(p >> 32) + (r[i] < low ? 1 : 0);
        r[i] -= low;
    }
#endif
    return carry;
}

void mul_schoolbook(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    if (an == 0 || bn == 0) {
        std::memset(r, 0, (an + bn) * sizeof(Digit));
        return;
    }
    // The first row is written, not added, so r needs no clearing.
    r[an] = mul_row(r, a, an, b[0]);
    for (size_t j = 1; j < bn; ++j)
        r[j + an] = mul_add_row(r + j, a, an, b[j]);
}

// r[0..n) += a[0..an), returns the carry (r has n >= an digits).
static Digit add_into(Digit* r, size_t n, const Digit* a, size_t an) {
    Wide carry = 0;
    size_t i = 0;
    for (; i < an; ++i) {
        carry += static_cast<Wide>(r[i]) + a[i];
        r[i] = static_cast<Digit>(carry);
        carry >>= 32;
    }
    for (; carry && i < n; ++i) {
        carry += r[i];
        r[i] = static_cast<Digit>(carry);
        carry >>= 32;
    }
    return static_cast<Digit>(carry);
}

// r[0..n) -= a[0..an); the result is known not to go below zero.
static void sub_from(Digit* r, size_t n, const Digit* a, size_t an) {
    Digit borrow = 0;
    size_t i = 0;
    for (; i < an; ++i) {
        const Wide d = static_cast<Wide>(r[i]) - a[i] - borrow;
        r[i] = static_cast<Digit>(d);
        borrow = static_cast<Digit>(d >> 63);
    }
    for (; borrow && i < n; ++i) {
        const Wide d = static_cast<Wide>(r[i]) - borrow;
        r[i] = static_cast<Digit>(d);
        borrow = static_cast<Digit>(d >> 63);
    }
}

// r[0..2n) = a[0..n)^2: each cross product a[i]·a[j] (i < j) once, the sum
// doubled by a shift, then the squares of the digits added on the diagonal;
// about half the products of the general row-by-row method.
static void sqr_schoolbook(Digit* r, const Digit* a, size_t n) {
    std::memset(r, 0, 2 * n * sizeof(Digit));
    if (n == 0) return;
    for (size_t i = 0; i + 1 < n; ++i)
        r[i + n] = mul_add_row(r + 2 * i + 1, a + i + 1, n - i - 1, a[i]);
    Digit top = 0;
    for (size_t i = 0; i < 2 * n; ++i) {
        const Digit d = r[i];
        r[i] = (d << 1) | top;
        top = d >> 31;
    }
    Wide carry = 0;
    for (size_t i = 0; i < n; ++i) {
        const Wide sq = static_cast<Wide>(a[i]) * a[i];
        carry += static_cast<Wide>(r[2 * i]) + static_cast<Digit>(sq);
        r[2 * i] = static_cast<Digit>(carry);
        carry >>= 32;
        carry += static_cast<Wide>(r[2 * i + 1]) + static_cast<Digit>(sq >> 32);
        r[2 * i + 1] = static_cast<Digit>(carry);
        carry >>= 32;
    }
}

// Digits of scratch that karatsuba needs for operands of n digits: the two
// half sums and their product at this level, and the deepest level below.
static size_t karatsuba_scratch(size_t n) {
    size_t total = 0;
    while (n >= kKaratsubaThreshold) {
        const size_t hi = n - n / 2;
        total += 4 * (hi + 1);
        n = hi + 1;
    }
    return total;
}

// Karatsuba for two operands of equal length n (untrimmed allowed); r has 2n
// digits, and ws the karatsuba_scratch(n) digits that every level below
// takes its temporaries from, so that nothing is allocated on the way down.
// With a = a1·B^h + a0 and b = b1·B^h + b0:
// a·b = z2·B^2h + ((a0 + a1)(b0 + b1) − z2 − z0)·B^h + z0.
// A square (a == b) keeps squaring at every level.
static void karatsuba(Digit* r, const Digit* a, const Digit* b, size_t n, Digit* ws) {
    const bool square = a == b;
    if (n < kKaratsubaThreshold) {
        if (square)
            sqr_schoolbook(r, a, n);
        else
            mul_schoolbook(r, a, n, b, n);
        return;
    }
    const size_t h = n / 2, hi = n - h; // hi >= h
    const Digit *a0 = a, *a1 = a + h, *b0 = b, *b1 = b + h;
    Digit* sa = ws;
    Digit* sb = sa + (hi + 1);
    Digit* mid = sb + (hi + 1);
    Digit* rest = mid + 2 * (hi + 1);
    // z0 into r[0..2h), z2 into r[2h..2n).
    karatsuba(r, a0, b0, h, rest);
    karatsuba(r + 2 * h, a1, b1, hi, rest);
    // Sums of halves, hi + 1 digits each.
    std::memcpy(sa, a1, hi * sizeof(Digit));
    sa[hi] = add_into(sa, hi, a0, h);
    if (!square) {
        std::memcpy(sb, b1, hi * sizeof(Digit));
        sb[hi] = add_into(sb, hi, b0, h);
    }
    karatsuba(mid, sa, square ? sa : sb, hi + 1, rest);
    const size_t mn = 2 * (hi + 1);
    sub_from(mid, mn, r, 2 * h);
    sub_from(mid, mn, r + 2 * h, 2 * hi);
    add_into(r + h, 2 * n - h, mid, trim(mid, mn));
}

static void karatsuba_top(Digit* r, const Digit* a, const Digit* b, size_t n) {
    DigitVec ws(karatsuba_scratch(n) + 1);
    karatsuba(r, a, b, n, ws.data());
}

// --- Toom-Cook, three pieces -------------------------------------------------
// A signed number over a digit buffer of fixed room, for the evaluation and
// interpolation steps, whose intermediate values may go below zero.
struct Signed {
    Digit* d;
    size_t n; // trimmed length
    bool neg;
};

// x = a ± b (b's sign flipped when `minus`); x has room for the longer + 1
// and may be a or b.
static void signed_add(Signed& x, const Signed& a, const Signed& b, bool minus) {
    const bool bneg = b.n ? (b.neg != minus) : false;
    if (a.neg == bneg) {
        x.n = add(x.d, a.d, a.n, b.d, b.n);
        x.neg = a.neg;
    } else if (compare(a.d, a.n, b.d, b.n) >= 0) {
        x.n = sub(x.d, a.d, a.n, b.d, b.n);
        x.neg = a.neg;
    } else {
        x.n = sub(x.d, b.d, b.n, a.d, a.n);
        x.neg = bneg;
    }
    if (x.n == 0) x.neg = false;
}

// x = x·2^s for a small s (x has room for one more digit).
static void signed_shl(Signed& x, int s) {
    Digit top = 0;
    for (size_t i = 0; i < x.n; ++i) {
        const Digit d = x.d[i];
        x.d[i] = (d << s) | top;
        top = d >> (32 - s);
    }
    if (top) x.d[x.n++] = top;
}

// x = x / 2, known exact.
static void signed_half(Signed& x) {
    for (size_t i = 0; i < x.n; ++i)
        x.d[i] = (x.d[i] >> 1) | (i + 1 < x.n ? x.d[i + 1] << 31 : 0);
    x.n = trim(x.d, x.n);
    if (x.n == 0) x.neg = false;
}

void divexact_3(Digit* a, size_t n) {
    // Multiplication by the inverse of 3 modulo 2^32, digit by digit from the
    // bottom, instead of a division per digit: each quotient digit q makes
    // 3·q, whose high part (and the borrow of taking the last one from this
    // digit) is owed by the digits above.
    constexpr Digit kInverse3 = 0xAAAAAAABu; // 3 · kInverse3 = 1 mod 2^32
    Digit borrow = 0;
    for (size_t i = 0; i < n; ++i) {
        const Digit d = a[i];
        const Digit q = (d - borrow) * kInverse3;
        a[i] = q;
        borrow = static_cast<Digit>((static_cast<Wide>(q) * 3) >> 32) + (d < borrow ? 1 : 0);
    }
}

// x = x / 3, known exact.
static void signed_third(Signed& x) {
    divexact_3(x.d, x.n);
    x.n = trim(x.d, x.n);
    if (x.n == 0) x.neg = false;
}

static Signed piece(const Digit* a, size_t an, size_t from, size_t len) {
    if (from >= an) return {const_cast<Digit*>(a), 0, false};
    const size_t n = std::min(len, an - from);
    return {const_cast<Digit*>(a + from), trim(a + from, n), false};
}

// r[0..an+bn) = a·b for k = ceil(an / 3) and 2k < bn <= an: each operand is
// cut into three pieces of k digits (the top ones shorter), evaluated at 0,
// 1, -1, -2 and infinity, the five products taken recursively, and the
// polynomial product found again by exact divisions by 2 and 3.
static void toom3(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    const bool square = a == b && an == bn;
    const size_t k = (an + 2) / 3;
    const Signed a0 = piece(a, an, 0, k), a1 = piece(a, an, k, k), a2 = piece(a, an, 2 * k, k);
    const Signed b0 = piece(b, bn, 0, k), b1 = piece(b, bn, k, k), b2 = piece(b, bn, 2 * k, k);
    // Values at the points: k + 2 digits each; products 2k + 4.
    const size_t vn = k + 2, pn = 2 * vn;
    DigitVec ws(6 * vn + 3 * pn, 0);
    Digit* w = ws.data();
    Signed ap1{w, 0, false}, am1{w + vn, 0, false}, am2{w + 2 * vn, 0, false};
    Signed bp1{w + 3 * vn, 0, false}, bm1{w + 4 * vn, 0, false}, bm2{w + 5 * vn, 0, false};
    Signed p1{w + 6 * vn, 0, false}, pm1{w + 6 * vn + pn, 0, false};
    Signed pm2{w + 6 * vn + 2 * pn, 0, false};
    // v(1) = v0 + v1 + v2, v(-1) = v0 - v1 + v2, v(-2) = 2(v(-1) + v2) - v0.
    const auto evaluate = [](Signed& p1, Signed& m1, Signed& m2, const Signed& v0, const Signed& v1,
                             const Signed& v2) {
        signed_add(m2, v0, v2, false); // v0 + v2, kept for a moment in m2
        signed_add(p1, m2, v1, false);
        signed_add(m1, m2, v1, true);
        signed_add(m2, m1, v2, false);
        signed_shl(m2, 1);
        signed_add(m2, m2, v0, true);
    };
    evaluate(ap1, am1, am2, a0, a1, a2);
    if (!square) evaluate(bp1, bm1, bm2, b0, b1, b2);
    const auto product = [square](Signed& p, const Signed& x, const Signed& y) {
        if (square) {
            if (x.n) mul(p.d, x.d, x.n, x.d, x.n);
            p.n = trim(p.d, 2 * x.n);
            p.neg = false;
            return;
        }
        if (x.n && y.n) mul(p.d, x.d, x.n, y.d, y.n);
        p.n = x.n && y.n ? trim(p.d, x.n + y.n) : 0;
        p.neg = p.n && x.neg != y.neg;
    };
    product(p1, ap1, bp1);
    product(pm1, am1, bm1);
    product(pm2, am2, bm2);
    // r0 = a0·b0 and r4 = a2·b2 go straight to their places in r.
    std::memset(r, 0, (an + bn) * sizeof(Digit));
    Signed r0{r, 0, false}, r4{r + 4 * k, 0, false};
    if (a0.n && b0.n) mul(r, a0.d, a0.n, b0.d, b0.n);
    r0.n = trim(r, 2 * k);
    if (a2.n && b2.n) mul(r + 4 * k, a2.d, a2.n, b2.d, b2.n);
    r4.n = trim(r + 4 * k, an + bn - 4 * k);
    // Interpolation, with r3 in pm2, r1 in p1 and r2 in pm1:
    //   r3 = (p(-2) - p(1)) / 3     r1 = (p(1) - p(-1)) / 2
    //   r2 = p(-1) - r0             r3 = (r2 - r3) / 2 + 2·r4
    //   r2 = r2 + r1 - r4           r1 = r1 - r3
    Signed& r3 = pm2;
    Signed& r1 = p1;
    Signed& r2 = pm1;
    signed_add(r3, pm2, p1, true);
    signed_third(r3);
    signed_add(r1, p1, pm1, true);
    signed_half(r1);
    signed_add(r2, pm1, r0, true);
    signed_add(r3, r2, r3, true);
    signed_half(r3);
    {
        // 2·r4 (up to 2k + 1 digits) in the room of the three values of a,
        // 3k + 6 digits that nothing reads after the products.
        Signed twice{ap1.d, 0, false};
        std::memcpy(twice.d, r4.d, r4.n * sizeof(Digit));
        twice.n = r4.n;
        signed_shl(twice, 1);
        signed_add(r3, r3, twice, false);
    }
    signed_add(r2, r2, r1, false);
    signed_add(r2, r2, r4, true);
    signed_add(r1, r1, r3, true);
    // r0 and r4 sit in r already; add the middle coefficients at their
    // places.  All three are non-negative: they are coefficients of a·b.
    add_into(r + k, an + bn - k, r1.d, r1.n);
    add_into(r + 2 * k, an + bn - 2 * k, r2.d, r2.n);
    add_into(r + 3 * k, an + bn - 3 * k, r3.d, r3.n);
}

// A square of n digits by the fastest method for its length.
static void square_of(Digit* r, const Digit* a, size_t n) {
    if (n < kKaratsubaThreshold)
        sqr_schoolbook(r, a, n);
    else if (n < kToomThreshold)
        karatsuba_top(r, a, a, n);
    else
        toom3(r, a, n, a, n);
}

void mul(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    if (an < bn) {
        std::swap(a, b);
        std::swap(an, bn);
    }
    if (a == b && an == bn) {
        square_of(r, a, an);
        return;
    }
    if (bn < kKaratsubaThreshold) {
        mul_schoolbook(r, a, an, b, bn);
        return;
    }
    if (bn >= kToomThreshold && 2 * ((an + 2) / 3) < bn) {
        toom3(r, a, an, b, bn);
        return;
    }
    if (an == bn) {
        karatsuba_top(r, a, b, an);
        return;
    }
    // Unbalanced: slices of the longer operand, each as long as the shorter.
    std::memset(r, 0, (an + bn) * sizeof(Digit));
    DigitVec part(2 * bn);
    for (size_t off = 0; off < an; off += bn) {
        const size_t len = std::min(bn, an - off);
        mul(part.data(), a + off, len, b, bn);
        add_into(r + off, an + bn - off, part.data(), trim(part.data(), len + bn));
    }
}

// (hi:lo) / d for hi < d, so that the quotient fits a digit.  On x86 this is
// one instruction; the portable form would call a 64-bit division routine.
static inline Digit div_wide(Digit hi, Digit lo, Digit d, Digit& rem) {
#if defined(__i386__) || defined(__x86_64__)
    Digit q;
    asm("divl %4" : "=a"(q), "=d"(rem) : "a"(lo), "d"(hi), "rm"(d) : "cc");
    return q;
#else
    const Wide cur = (static_cast<Wide>(hi) << 32) | lo;
    rem = static_cast<Digit>(cur % d);
    return static_cast<Digit>(cur / d);
#endif
}

Digit divmod_digit(Digit* q, const Digit* a, size_t an, Digit d) {
    Digit rem = 0;
    for (size_t i = an; i-- > 0;)
        q[i] = div_wide(rem, a[i], d, rem);
    return rem;
}

static int leading_zeros(Digit x) {
    int n = 0;
    while (!(x & 0x80000000u)) {
        x <<= 1;
        ++n;
    }
    return n;
}

// Knuth's Algorithm D with base 2^32.  The divisor is normalised by a bit
// shift so that its top digit has its high bit set; the dividend's copy gets
// one extra digit for the bits shifted out of its top.
void divmod_schoolbook(Digit* q, Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    if (bn == 1) {
        const Digit rem = divmod_digit(q, a, an, b[0]);
        r[0] = rem;
        return;
    }
    const int s = leading_zeros(b[bn - 1]);
    DigitVec u(an + 1), v(bn);
    for (size_t i = bn; i-- > 0;)
        v[i] = (b[i] << s) | (s && i ? b[i - 1] >> (32 - s) : 0);
    u[an] = s ? a[an - 1] >> (32 - s) : 0;
    for (size_t i = an; i-- > 0;)
        u[i] = (a[i] << s) | (s && i ? a[i - 1] >> (32 - s) : 0);
    const Digit v1 = v[bn - 1], v2 = v[bn - 2];
    const size_t m = an - bn;
    for (size_t j = m + 1; j-- > 0;) {
        // Estimate from the top two digits of the window u[j .. j+bn]; the
        // window is below v·2^32, so its top digit is at most v1.
        Wide qhat, rhat;
        if (u[j + bn] >= v1) {
            qhat = 0xFFFFFFFFu;
            rhat = static_cast<Wide>(u[j + bn - 1]) + v1;
        } else {
            Digit r;
            qhat = div_wide(u[j + bn], u[j + bn - 1], v1, r);
            rhat = r;
        }
        // Knuth's guard: the estimate is at most two too large; test it
        // against the third digit while the running remainder fits a digit.
        while (rhat <= 0xFFFFFFFFull && qhat * v2 > ((rhat << 32) | u[j + bn - 2])) {
            --qhat;
            rhat += v1;
        }
        // Multiply and subtract; q̂ now fits a digit, so each step is one
        // 32 x 32 -> 64 product.
        const Digit qd = static_cast<Digit>(qhat);
        const Digit owed = mul_sub_row(&u[j], v.data(), bn, qd);
        const Digit head = u[j + bn];
        u[j + bn] = head - owed;
        if (owed > head) {
            // Went one too far: add the divisor back once.
            --qhat;
            Wide c = 0;
            for (size_t i = 0; i < bn; ++i) {
                c += static_cast<Wide>(u[i + j]) + v[i];
                u[i + j] = static_cast<Digit>(c);
                c >>= 32;
            }
            u[j + bn] += static_cast<Digit>(c);
        }
        q[j] = static_cast<Digit>(qhat);
    }
    for (size_t i = 0; i < bn; ++i)
        r[i] = (u[i] >> s) | (s ? u[i + 1] << (32 - s) : 0);
}

// --- recursive division ------------------------------------------------------
// Burnikel and Ziegler's recursive division: a 2n-by-n division splits into
// two 3h-by-2h ones (h = n/2), each an h-digit division of the top digits
// followed by a Karatsuba product to correct it, so that large divisions
// run at the speed of the product instead of quadratically.

static int compare_padded(const Digit* a, size_t an, const Digit* b, size_t bn) {
    return compare(a, trim(a, an), b, trim(b, bn));
}

static void div_2n1n(Digit* q, Digit* r, const Digit* a, const Digit* b, size_t n);

// q (h digits), r (2h digits) = a (3h digits) / b (2h digits), for a < b·B^h
// and b with the top bit of its top digit set.
static void div_3n2n(Digit* q, Digit* r, const Digit* a, const Digit* b, size_t h) {
    const Digit* b0 = b;
    const Digit* b1 = b + h;
    DigitVec r1(h + 1, 0);
    if (compare_padded(a + 2 * h, h, b1, h) < 0) {
        div_2n1n(q, r1.data(), a + h, b1, h);
    } else {
        // The top of a equals b1: the estimate is B^h - 1, and then
        // r1 = a[h..3h) - b1·B^h + b1 = a[h..2h) + b1.
        for (size_t i = 0; i < h; ++i)
            q[i] = 0xFFFFFFFFu;
        std::memcpy(r1.data(), a + h, h * sizeof(Digit));
        r1[h] = add_into(r1.data(), h, b1, h);
    }
    // t = r1·B^h + a[0..h), d = q·b0; the remainder is t - d, corrected by
    // adding b (and taking 1 from q) while it is negative, at most twice.
    DigitVec t(2 * h + 1), d(2 * h);
    std::memcpy(t.data(), a, h * sizeof(Digit));
    std::memcpy(t.data() + h, r1.data(), (h + 1) * sizeof(Digit));
    mul(d.data(), q, h, b0, h);
    if (compare_padded(t.data(), t.size(), d.data(), d.size()) >= 0) {
        sub_from(t.data(), t.size(), d.data(), d.size());
        std::memcpy(r, t.data(), 2 * h * sizeof(Digit));
        return;
    }
    DigitVec deficit(2 * h);
    std::memcpy(deficit.data(), d.data(), 2 * h * sizeof(Digit));
    sub_from(deficit.data(), deficit.size(), t.data(), trim(t.data(), t.size()));
    for (;;) {
        const Digit one = 1;
        sub_from(q, h, &one, 1);
        if (compare_padded(deficit.data(), deficit.size(), b, 2 * h) <= 0) {
            std::memcpy(r, b, 2 * h * sizeof(Digit));
            sub_from(r, 2 * h, deficit.data(), trim(deficit.data(), deficit.size()));
            return;
        }
        sub_from(deficit.data(), deficit.size(), b, 2 * h);
    }
}

// q (n digits), r (n digits) = a (2n digits) / b (n digits), for a < b·B^n
// and b with the top bit of its top digit set.
static void div_2n1n(Digit* q, Digit* r, const Digit* a, const Digit* b, size_t n) {
    if (n % 2 || n < kRecursiveDivisionThreshold) {
        DigitVec qq(n + 1);
        divmod_schoolbook(qq.data(), r, a, 2 * n, b, n);
        std::memcpy(q, qq.data(), n * sizeof(Digit));
        return;
    }
    const size_t h = n / 2;
    DigitVec r1(n), t(3 * h);
    div_3n2n(q + h, r1.data(), a + h, b, h);
    std::memcpy(t.data(), a, h * sizeof(Digit));
    std::memcpy(t.data() + h, r1.data(), n * sizeof(Digit));
    div_3n2n(q, r, t.data(), b, h);
}

static void divmod_recursive(Digit* q, Digit* r, const Digit* a, size_t an, const Digit* b,
                             size_t bn) {
    // Block size n >= bn of the form j·2^k with j below the threshold, so
    // that the halving reaches the schoolbook size on whole digits.
    size_t k = 0;
    while ((bn >> k) >= kRecursiveDivisionThreshold)
        ++k;
    const size_t j = (bn + (size_t{1} << k) - 1) >> k, n = j << k, pad = n - bn;
    const int s = leading_zeros(b[bn - 1]);
    // b and a scaled by B^pad·2^s: b gets n digits with its top bit set.
    DigitVec bb(n, 0), aa(an + pad + 1, 0);
    for (size_t i = 0; i < bn; ++i)
        bb[pad + i] = (b[i] << s) | (s && i ? b[i - 1] >> (32 - s) : 0);
    for (size_t i = 0; i <= an; ++i) {
        const Digit lo = i < an ? a[i] << s : 0;
        const Digit carry = (s && i) ? a[i - 1] >> (32 - s) : 0;
        aa[pad + i] = lo | carry;
    }
    const size_t al = trim(aa.data(), aa.size());
    size_t bits = 32 * (al - 1);
    for (Digit top = aa[al - 1]; top; top >>= 1)
        ++bits;
    // Blocks of n digits, the top one below B^n / 2 <= bb.
    const size_t t = std::max<size_t>(2, (bits + 1 + 32 * n - 1) / (32 * n));
    aa.resize(t * n, 0);
    DigitVec qq((t - 1) * n), z(2 * n), rr(n);
    std::memcpy(z.data(), aa.data() + (t - 2) * n, 2 * n * sizeof(Digit));
    for (size_t i = t - 1; i-- > 0;) {
        div_2n1n(qq.data() + i * n, rr.data(), z.data(), bb.data(), n);
        if (i > 0) {
            std::memcpy(z.data() + n, rr.data(), n * sizeof(Digit));
            std::memcpy(z.data(), aa.data() + (i - 1) * n, n * sizeof(Digit));
        }
    }
    std::memcpy(q, qq.data(), (an - bn + 1) * sizeof(Digit));
    for (size_t i = 0; i < bn; ++i) {
        const Digit lo = rr[pad + i] >> s;
        const Digit hi = (s && pad + i + 1 < n) ? rr[pad + i + 1] << (32 - s) : 0;
        r[i] = lo | hi;
    }
}

void divmod(Digit* q, Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    if (bn >= kRecursiveDivisionThreshold && an - bn >= kRecursiveDivisionThreshold)
        divmod_recursive(q, r, a, an, b, bn);
    else
        divmod_schoolbook(q, r, a, an, b, bn);
}

// --- signed ------------------------------------------------------------------

void Int::set_small(int64_t v) {
    neg = v < 0;
    const uint64_t m = neg ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
    mag.assign({static_cast<Digit>(m), static_cast<Digit>(m >> 32)});
    normalise_sign();
}

void from_twos(Int& out, const Digit* d, size_t n) {
    out.neg = n > 0 && (d[n - 1] & 0x80000000u);
    out.mag.assign(d, d + n);
    if (out.neg) {
        // Magnitude = complement + 1.
        Wide carry = 1;
        for (Digit& x : out.mag) {
            carry += static_cast<Digit>(~x);
            x = static_cast<Digit>(carry);
            carry >>= 32;
        }
        if (carry) out.mag.push_back(static_cast<Digit>(carry));
    }
    out.normalise_sign();
}

size_t twos_normal_length(const Digit* d, size_t n) {
    while (n > 1) {
        const Digit top = d[n - 1], below = d[n - 2];
        if ((top == 0 && !(below & 0x80000000u)) || (top == 0xFFFFFFFFu && (below & 0x80000000u)))
            --n;
        else
            break;
    }
    return n;
}

void to_twos(DigitVec& out, const Int& x) {
    out.reserve(x.mag.size() + 1); // so that the sign digit does not move it all
    out.assign(x.mag.begin(), x.mag.end());
    out.push_back(0); // room for the sign
    if (x.neg) {
        Wide carry = 1;
        for (Digit& d : out) {
            carry += static_cast<Digit>(~d);
            d = static_cast<Digit>(carry);
            carry >>= 32;
        }
    }
    out.resize(twos_normal_length(out.data(), out.size()));
}

int compare(const Int& a, const Int& b) {
    if (a.neg != b.neg) return a.neg ? -1 : 1;
    const int c = compare(a.mag.data(), a.mag.size(), b.mag.data(), b.mag.size());
    return a.neg ? -c : c;
}

// r = a + (b with its sign flipped when negate_b); r may alias a or b.
static void add_signed(Int& r, const Int& a, const Int& b, bool negate_b) {
    const bool bneg = b.is_zero() ? false : (b.neg != negate_b);
    // The result goes straight into r's digits unless r is an operand.
    const bool alias = &r == &a || &r == &b;
    DigitVec fresh;
    DigitVec& out = alias ? fresh : r.mag;
    out.resize(std::max(a.mag.size(), b.mag.size()) + 1);
    bool neg;
    size_t n;
    if (a.neg == bneg) {
        n = add(out.data(), a.mag.data(), a.mag.size(), b.mag.data(), b.mag.size());
        neg = a.neg;
    } else if (compare(a.mag.data(), a.mag.size(), b.mag.data(), b.mag.size()) >= 0) {
        n = sub(out.data(), a.mag.data(), a.mag.size(), b.mag.data(), b.mag.size());
        neg = a.neg;
    } else {
        n = sub(out.data(), b.mag.data(), b.mag.size(), a.mag.data(), a.mag.size());
        neg = bneg;
    }
    out.resize(n);
    if (alias) r.mag.swap(out);
    r.neg = neg;
    r.normalise_sign();
}

void add(Int& r, const Int& a, const Int& b) {
    add_signed(r, a, b, false);
}
void sub(Int& r, const Int& a, const Int& b) {
    add_signed(r, a, b, true);
}

void mul(Int& r, const Int& a, const Int& b) {
    if (a.is_zero() || b.is_zero()) {
        r.mag.clear();
        r.neg = false;
        return;
    }
    const bool alias = &r == &a || &r == &b;
    DigitVec fresh;
    DigitVec& out = alias ? fresh : r.mag;
    out.resize(a.mag.size() + b.mag.size());
    mul(out.data(), a.mag.data(), a.mag.size(), b.mag.data(), b.mag.size());
    const bool neg = a.neg != b.neg;
    if (alias) r.mag.swap(out);
    r.neg = neg;
    r.normalise_sign();
}

void divmod(Int& q, Int& r, const Int& a, const Int& b) {
    const bool qneg = a.neg != b.neg, rneg = a.neg;
    const size_t an = a.mag.size(), bn = b.mag.size();
    // Only a magnitude below the divisor's gives the quotient 0.
    if (compare(a.mag.data(), an, b.mag.data(), bn) < 0) {
        DigitVec rm(a.mag);
        q.mag.clear();
        q.neg = false;
        r.mag.swap(rm);
        r.neg = rneg;
        r.normalise_sign();
        return;
    }
    const bool distinct = &q != &a && &q != &b && &r != &a && &r != &b && &q != &r;
    if (bn == 1 && distinct) {
        // By one digit (as when printing in decimal, a digit group at a
        // time): straight into q's digits, whose room is kept between calls.
        q.mag.resize(an);
        const Digit rem = divmod_digit(q.mag.data(), a.mag.data(), an, b.mag[0]);
        r.mag.assign(1, rem);
        q.neg = qneg;
        q.normalise_sign();
        r.neg = rneg;
        r.normalise_sign();
        return;
    }
    DigitVec qm(an - bn + 1), rm(bn);
    divmod(qm.data(), rm.data(), a.mag.data(), an, b.mag.data(), bn);
    q.mag.swap(qm);
    q.neg = qneg;
    q.normalise_sign();
    r.mag.swap(rm);
    r.neg = rneg;
    r.normalise_sign();
}

void gcd(Int& r, const Int& a, const Int& b) {
    // Every remainder takes the sign of its dividend, so the last non-zero
    // term of the sequence a, b, a rem b, ... has a's sign when it stands at
    // an even place and b's at an odd one; the magnitudes follow Euclid.
    Int x, y, q, t;
    x.mag = a.mag;
    y.mag = b.mag;
    size_t place = 0;
    while (!y.is_zero()) {
        if (x.mag.size() <= 2 && y.mag.size() <= 2) {
            uint64_t u = 0, v = 0;
            for (size_t i = x.mag.size(); i-- > 0;)
                u = (u << 32) | x.mag[i];
            for (size_t i = y.mag.size(); i-- > 0;)
                v = (v << 32) | y.mag[i];
            while (v) {
                const uint64_t w = u % v;
                u = v;
                v = w;
                ++place;
            }
            x.mag.assign({static_cast<Digit>(u), static_cast<Digit>(u >> 32)});
            x.normalise_sign();
            break;
        }
        divmod(q, t, x, y);
        x.mag.swap(y.mag);
        y.mag.swap(t.mag);
        ++place;
    }
    r.mag.swap(x.mag);
    r.neg = (place % 2 == 0) ? a.neg : b.neg;
    r.normalise_sign();
}

// --- shifts -----------------------------------------------------------------

void twos_shift_left(Digit* dst, size_t dn, const Digit* src, size_t sn, uint32_t s) {
    // dst may be src itself: digits are written from the top down, each
    // from source digits at or below its own place, and the sign is read first.
    const Digit sign = sn > 0 && (src[sn - 1] & 0x80000000u) ? 0xFFFFFFFFu : 0;
    const auto at = [&](size_t i) { return i < sn ? src[i] : sign; };
    const size_t w = s / 32;
    const uint32_t b = s % 32;
    for (size_t i = dn; i-- > 0;) {
        if (i < w) {
            dst[i] = 0;
            continue;
        }
        const Digit hi = at(i - w);
        const Digit lo = i > w ? at(i - w - 1) : 0;
        dst[i] = b ? (hi << b) | (lo >> (32 - b)) : hi;
    }
}

void twos_shift_right(Digit* dst, size_t dn, const Digit* src, size_t sn, uint32_t s) {
    // dst may be src itself: digits are written from the bottom up, each from
    // source digits at or above its own place, and the sign is read first.
    const Digit sign = sn > 0 && (src[sn - 1] & 0x80000000u) ? 0xFFFFFFFFu : 0;
    const auto at = [&](size_t i) { return i < sn ? src[i] : sign; };
    const size_t w = s / 32;
    const uint32_t b = s % 32;
    for (size_t i = 0; i < dn; ++i) {
        const Digit lo = at(i + w), hi = at(i + w + 1);
        dst[i] = b ? (lo >> b) | (hi << (32 - b)) : lo;
    }
}

} // namespace bigcore
