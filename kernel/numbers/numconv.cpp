// Exact decimal conversions (see numconv.h).  Magnitudes are trimmed digit
// vectors of the integer core; the largest one met is the decimal expansion
// of the smallest subnormal's neighbours, about 2,550 bits.
#include "numbers/numconv.h"
#include "numbers/bigcore.h"
#include <cmath>
#include <cstring>

namespace numconv {

using bigcore::Digit;
using bigcore::DigitVec;

namespace {

void trim(DigitVec& a) {
    a.resize(bigcore::trim(a.data(), a.size()));
}

void mul_small(DigitVec& a, Digit m) {
    uint64_t carry = 0;
    for (Digit& d : a) {
        const uint64_t p = static_cast<uint64_t>(d) * m + carry;
        d = static_cast<Digit>(p);
        carry = p >> 32;
    }
    if (carry) a.push_back(static_cast<Digit>(carry));
    trim(a);
}

void add_small(DigitVec& a, Digit v) {
    for (Digit& d : a) {
        const uint64_t s = static_cast<uint64_t>(d) + v;
        d = static_cast<Digit>(s);
        v = static_cast<Digit>(s >> 32);
        if (!v) return;
    }
    if (v) a.push_back(v);
}

// a *= 10^k or 5^k.
void mul_pow(DigitVec& a, int k, Digit base, Digit chunk, int chunk_exp) {
    for (; k >= chunk_exp; k -= chunk_exp)
        mul_small(a, chunk);
    Digit rest = 1;
    while (k-- > 0)
        rest *= base;
    mul_small(a, rest);
}
void mul_pow10(DigitVec& a, int k) {
    mul_pow(a, k, 10, 1000000000u, 9);
}
void mul_pow5(DigitVec& a, int k) {
    mul_pow(a, k, 5, 1220703125u, 13);
}

void shift_left(DigitVec& a, unsigned s) {
    if (a.empty()) return;
    const unsigned w = s / 32, b = s % 32;
    a.insert(a.begin(), w, 0);
    if (b) {
        Digit carry = 0;
        for (size_t i = w; i < a.size(); ++i) {
            const Digit d = a[i];
            a[i] = (d << b) | carry;
            carry = d >> (32 - b);
        }
        if (carry) a.push_back(carry);
    }
}

int bit_length(const DigitVec& a) {
    if (a.empty()) return 0;
    Digit top = a.back();
    int n = 0;
    while (top) {
        ++n;
        top >>= 1;
    }
    return static_cast<int>(32 * (a.size() - 1)) + n;
}

bool bit(const DigitVec& a, int i) {
    if (i < 0 || i >= 32 * static_cast<int>(a.size())) return false;
    return (a[static_cast<size_t>(i) / 32] >> (i % 32)) & 1;
}

// Any bit below position i set.
bool any_below(const DigitVec& a, int i) {
    if (i <= 0) return false;
    const size_t whole = static_cast<size_t>(i) / 32;
    for (size_t k = 0; k < whole && k < a.size(); ++k)
        if (a[k]) return true;
    if (whole < a.size() && (i % 32) && (a[whole] & ((Digit(1) << (i % 32)) - 1))) return true;
    return false;
}

// Bits i and up, i >= 0, as a 64-bit value (the caller knows they fit).
uint64_t bits_from(const DigitVec& a, int i) {
    uint64_t v = 0;
    const int n = bit_length(a);
    for (int k = n - 1; k >= i; --k)
        v = (v << 1) | (bit(a, k) ? 1 : 0);
    return v;
}

// (q + f) * 2^e2 rounded to the nearest double, ties to even, where f is a
// fraction in [0, 1) that is nonzero exactly when `sticky`.
double round_to_double(const DigitVec& q, int e2, bool sticky) {
    const int bl = bit_length(q);
    if (bl == 0) return 0.0;
    const int top = bl - 1 + e2; // exponent of the leading bit
    if (top >= 1024) return HUGE_VAL;
    // Bits kept: 53 for a normal result, fewer below 2^-1022.
    const int keep = top >= -1022 ? 53 : top + 1075;
    const int drop = bl - keep;
    // Callers give at least 56 bits whenever there is a fraction, so a
    // quotient that fits whole is exact.
    if (drop <= 0) return std::ldexp(static_cast<double>(bits_from(q, 0)), e2);
    uint64_t kept = drop >= bl ? 0 : bits_from(q, drop);
    const bool half = bit(q, drop - 1);
    const bool rest = sticky || any_below(q, drop - 1);
    if (half && (rest || (kept & 1))) ++kept;
    return std::ldexp(static_cast<double>(kept), e2 + drop);
}

// Decimal digits of a magnitude, most significant first.
void to_decimal(DigitVec a, char* out, int* length) {
    char rev[800];
    int n = 0;
    while (!a.empty()) {
        Digit r = bigcore::divmod_digit(a.data(), a.data(), a.size(), 1000000000u);
        trim(a);
        for (int k = 0; k < 9 && (r || !a.empty()); ++k) {
            rev[n++] = static_cast<char>('0' + r % 10);
            r /= 10;
        }
    }
    for (int i = 0; i < n; ++i)
        out[i] = rev[n - 1 - i];
    *length = n;
}

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

} // namespace

int int_to_decimal(int32_t v, char* out) {
    char rev[kMaxIntText];
    int n = 0, len = 0;
    // The magnitude modulo 2^32, so that -2147483648 needs no special case.
    uint32_t m = static_cast<uint32_t>(v);
    if (v < 0) {
        out[len++] = '-';
        m = 0u - m;
    }
    do {
        rev[n++] = static_cast<char>('0' + m % 10);
        m /= 10;
    } while (m);
    while (n > 0)
        out[len++] = rev[--n];
    return len;
}

int decode_digits(double x, int n, char* digits) {
    if (n < 1) n = 1;
    if (n > kMaxDigits) n = kMaxDigits;
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    uint64_t m = bits & ((uint64_t(1) << 52) - 1);
    int k;
    if (biased == 0) {
        k = -1074;
    } else {
        m |= uint64_t(1) << 52;
        k = biased - 1075;
    }
    if (m == 0) {
        std::memset(digits, '0', static_cast<size_t>(n));
        return 0;
    }
    // |x| = m * 2^k = N * 10^dexp exactly.
    DigitVec big{static_cast<Digit>(m), static_cast<Digit>(m >> 32)};
    trim(big);
    int dexp = 0;
    if (k >= 0) {
        shift_left(big, static_cast<unsigned>(k));
    } else {
        mul_pow5(big, -k);
        dexp = k;
    }
    char all[800];
    int len = 0;
    to_decimal(big, all, &len);
    int e = len + dexp;
    if (n >= len) {
        std::memcpy(digits, all, static_cast<size_t>(len));
        std::memset(digits + len, '0', static_cast<size_t>(n - len));
        return e;
    }
    std::memcpy(digits, all, static_cast<size_t>(n));
    bool up = all[n] > '5';
    if (all[n] == '5') {
        bool rest = false;
        for (int i = n + 1; i < len && !rest; ++i)
            rest = all[i] != '0';
        up = rest || ((digits[n - 1] - '0') & 1);
    }
    if (up) {
        int i = n - 1;
        while (i >= 0 && digits[i] == '9')
            digits[i--] = '0';
        if (i >= 0) {
            ++digits[i];
        } else {
            // Carried out of the first digit: 999.. became 1000..
            digits[0] = '1';
            ++e;
        }
    }
    return e;
}

double read_decimal(const char* s, size_t len, size_t* used) {
    // Enough significant digits to decide every rounding: a halfway point
    // between two doubles has at most 767 of them.  Any nonzero digit beyond
    // is remembered as one more nonzero digit, which rounds the same way.
    constexpr int kKeep = 780;
    char kept[kKeep + 1];
    int nk = 0;
    bool dropped_nonzero = false;
    size_t i = 0;
    while (i < len && is_space(s[i]))
        ++i;
    bool neg = false;
    if (i < len && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    long exp10 = 0; // value = kept digits * 10^exp10
    bool any = false;
    bool point = false;
    for (; i < len; ++i) {
        const char c = s[i];
        if (c == '.' && !point) {
            point = true;
            continue;
        }
        if (!is_digit(c)) break;
        any = true;
        if (nk == 0 && c == '0') {
            if (point) --exp10;
            continue;
        }
        if (nk < kKeep) {
            kept[nk++] = c;
            if (point) --exp10;
        } else {
            if (c != '0') dropped_nonzero = true;
            if (!point) ++exp10;
        }
    }
    if (!any) {
        if (used) *used = 0;
        return 0.0;
    }
    if (i < len && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        bool eneg = false;
        if (j < len && (s[j] == '+' || s[j] == '-')) eneg = s[j++] == '-';
        if (j < len && is_digit(s[j])) {
            long ev = 0;
            for (; j < len && is_digit(s[j]); ++j)
                if (ev < 100000) ev = ev * 10 + (s[j] - '0');
            exp10 += eneg ? -ev : ev;
            i = j;
        }
    }
    if (used) *used = i;
    const double zero = neg ? -0.0 : 0.0;
    if (nk == 0) return zero;
    if (dropped_nonzero) {
        kept[nk++] = '1';
        --exp10;
    }
    // Bounds that decide without arithmetic: the value lies in
    // [10^(nk-1+exp10), 10^(nk+exp10)).
    if (nk + exp10 > 310) return neg ? -HUGE_VAL : HUGE_VAL;
    if (nk + exp10 < -325) return zero;
    DigitVec d;
    for (int k = 0; k < nk;) {
        Digit chunk = 0, scale = 1;
        for (int c = 0; c < 9 && k < nk; ++c, ++k) {
            chunk = chunk * 10 + static_cast<Digit>(kept[k] - '0');
            scale *= 10;
        }
        mul_small(d, scale);
        add_small(d, chunk);
    }
    double r;
    if (exp10 >= 0) {
        mul_pow10(d, static_cast<int>(exp10));
        r = round_to_double(d, 0, false);
    } else {
        DigitVec den{1};
        mul_pow10(den, static_cast<int>(-exp10));
        // Scale the numerator so that the quotient has at least 56 bits.
        int s2 = 56 + bit_length(den) - bit_length(d);
        if (s2 < 0) s2 = 0;
        shift_left(d, static_cast<unsigned>(s2));
        DigitVec q(d.size() - den.size() + 1), rem(den.size());
        bigcore::divmod(q.data(), rem.data(), d.data(), d.size(), den.data(), den.size());
        trim(q);
        trim(rem);
        r = round_to_double(q, -s2, !rem.empty());
    }
    return neg ? -r : r;
}

} // namespace numconv
