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

// r[0..n) += a[0..n) * m, returns the carry out of the top.
static Digit mul_add_row(Digit* r, const Digit* a, size_t n, Digit m) {
    Wide carry = 0;
    for (size_t i = 0; i < n; ++i) {
        carry += static_cast<Wide>(a[i]) * m + r[i];
        r[i] = static_cast<Digit>(carry);
        carry >>= 32;
    }
    return static_cast<Digit>(carry);
}

void mul_schoolbook(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    if (bn == 1 && an > 0) {
        // One row: nothing to add into, so nothing to clear first.
        Wide carry = 0;
        for (size_t i = 0; i < an; ++i) {
            carry += static_cast<Wide>(a[i]) * b[0];
            r[i] = static_cast<Digit>(carry);
            carry >>= 32;
        }
        r[an] = static_cast<Digit>(carry);
        return;
    }
    std::memset(r, 0, (an + bn) * sizeof(Digit));
    if (an == 0 || bn == 0) return;
    for (size_t j = 0; j < bn; ++j)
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

// Karatsuba for two operands of equal length n (untrimmed allowed); r has 2n
// digits.  With a = a1·B^h + a0 and b = b1·B^h + b0:
// a·b = z2·B^2h + ((a0 + a1)(b0 + b1) − z2 − z0)·B^h + z0.
static void karatsuba(Digit* r, const Digit* a, const Digit* b, size_t n) {
    if (n < kKaratsubaThreshold) {
        mul_schoolbook(r, a, n, b, n);
        return;
    }
    const size_t h = n / 2, hi = n - h; // hi >= h
    const Digit *a0 = a, *a1 = a + h, *b0 = b, *b1 = b + h;
    // z0 into r[0..2h), z2 into r[2h..2n).
    karatsuba(r, a0, b0, h);
    if (h == hi) {
        karatsuba(r + 2 * h, a1, b1, hi);
    } else {
        mul(r + 2 * h, a1, hi, b1, hi);
    }
    // Sums of halves, hi + 1 digits each.
    DigitVec sa(hi + 1), sb(hi + 1), mid(2 * (hi + 1));
    std::memcpy(sa.data(), a1, hi * sizeof(Digit));
    sa[hi] = add_into(sa.data(), hi, a0, h);
    std::memcpy(sb.data(), b1, hi * sizeof(Digit));
    sb[hi] = add_into(sb.data(), hi, b0, h);
    karatsuba(mid.data(), sa.data(), sb.data(), hi + 1);
    sub_from(mid.data(), mid.size(), r, 2 * h);
    sub_from(mid.data(), mid.size(), r + 2 * h, 2 * hi);
    add_into(r + h, 2 * n - h, mid.data(), trim(mid.data(), mid.size()));
}

void mul(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn) {
    if (an < bn) {
        std::swap(a, b);
        std::swap(an, bn);
    }
    if (bn < kKaratsubaThreshold) {
        mul_schoolbook(r, a, an, b, bn);
        return;
    }
    if (an == bn) {
        karatsuba(r, a, b, an);
        return;
    }
    // Unbalanced: slices of the longer operand, each as long as the shorter.
    std::memset(r, 0, (an + bn) * sizeof(Digit));
    DigitVec part(2 * bn);
    for (size_t off = 0; off < an; off += bn) {
        const size_t len = std::min(bn, an - off);
        if (len == bn)
            karatsuba(part.data(), a + off, b, bn);
        else
            mul(part.data(), b, bn, a + off, len);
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
        Digit carry = 0, borrow = 0;
        for (size_t i = 0; i < bn; ++i) {
            const Wide p = static_cast<Wide>(qd) * v[i] + carry;
            carry = static_cast<Digit>(p >> 32);
            const Digit low = static_cast<Digit>(p);
            const Digit ui = u[i + j];
            const Digit t = ui - low - borrow;
            borrow = (ui < low || (ui - low) < borrow) ? 1 : 0;
            u[i + j] = t;
        }
        const Digit head = u[j + bn];
        const Wide owed = static_cast<Wide>(carry) + borrow;
        u[j + bn] = static_cast<Digit>(head - owed);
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
