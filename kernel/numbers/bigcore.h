// The integer arithmetic core: plain C++ over arrays of 32-bit digits, least
// significant first, with no knowledge of the heap, so that it can be built
// and checked natively against an independent arithmetic library.
//
// Two representations meet here:
//  * magnitudes: unsigned digit arrays, the length given separately and
//    trimmed (no top digit 0; zero has length 0);
//  * two's complement digit arrays, as bignum objects hold them: the sign is
//    the top bit of the last digit, and a digit read at or beyond the length
//    is the sign extension.
// `Int` carries a sign and a magnitude and is what the kernel computes with;
// the conversions to and from two's complement are exact and give the
// shortest form.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bigcore {

using Digit = uint32_t;
using DigitVec = std::vector<Digit>;

// Products of operands this long (in digits) and longer use Karatsuba's
// method; below it the schoolbook product is faster.
constexpr size_t kKaratsubaThreshold = 72;
// Products whose shorter operand has this many digits, and whose operands
// are within a ratio of 3 to 2, cut each operand in three (Toom-Cook).
constexpr size_t kToomThreshold = 220;
// Divisions whose divisor and quotient both have this many digits recurse
// (dividing by halves and correcting with products); smaller ones use
// Knuth's long division.
constexpr size_t kRecursiveDivisionThreshold = 60;

// --- magnitudes ------------------------------------------------------------
size_t trim(const Digit* a, size_t n);
int compare(const Digit* a, size_t an, const Digit* b, size_t bn);
// r = a + b; r has room for max(an, bn) + 1 digits; returns the trimmed length.
size_t add(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn);
// r = a - b for a >= b; r has room for an digits; returns the trimmed length.
size_t sub(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn);
// r = a * b; r has room for an + bn digits (all written); r may not overlap.
void mul_schoolbook(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn);
void mul(Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn);
// a = a / 3 in place, for an a (n digits) known to be a multiple of 3.
void divexact_3(Digit* a, size_t n);
// q = a / d, returns a mod d; q has room for an digits (may be a itself).
Digit divmod_digit(Digit* q, const Digit* a, size_t an, Digit d);
// q = a / b, r = a mod b for trimmed b of at least one digit and an >= bn;
// q has room for an - bn + 1 digits and r for bn digits.  The schoolbook form
// is Knuth's long division; divmod chooses it or the recursive one.
void divmod_schoolbook(Digit* q, Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn);
void divmod(Digit* q, Digit* r, const Digit* a, size_t an, const Digit* b, size_t bn);

// --- signed integers ---------------------------------------------------------
struct Int {
    bool neg = false; // never set for zero
    DigitVec mag;     // trimmed
    bool is_zero() const { return mag.empty(); }
    void set_small(int64_t v);
    void normalise_sign() {
        mag.resize(trim(mag.data(), mag.size()));
        if (mag.empty()) neg = false;
    }
};

// Reads a two's complement digit array (n may be 0: the value 0).
void from_twos(Int& out, const Digit* d, size_t n);
// The shortest two's complement form of x (at least one digit).
void to_twos(DigitVec& out, const Int& x);
// Length of the shortest two's complement form of the n digits at d (at
// least 1 when n >= 1; 0 only for n = 0).
size_t twos_normal_length(const Digit* d, size_t n);

int compare(const Int& a, const Int& b);
void add(Int& r, const Int& a, const Int& b);
void sub(Int& r, const Int& a, const Int& b);
void mul(Int& r, const Int& a, const Int& b);
// Truncating division: q toward zero, r with the sign of a.  b must not be 0.
void divmod(Int& q, Int& r, const Int& a, const Int& b);
// Euclid's algorithm as the recursion gcd(a, 0) = a, gcd(a, b) = gcd(b, a rem b)
// defines it, iterated; the sign comes out as that recursion gives it.
void gcd(Int& r, const Int& a, const Int& b);

// --- two's complement shifts -------------------------------------------------
// dst (dn digits) = src (sn digits, sign-extended) * 2^s, truncated to dn
// digits.  The caller sees to dn being large enough.
void twos_shift_left(Digit* dst, size_t dn, const Digit* src, size_t sn, uint32_t s);
// dst (dn digits) = floor(src / 2^s), the source read with sign extension.
void twos_shift_right(Digit* dst, size_t dn, const Digit* src, size_t sn, uint32_t s);

} // namespace bigcore
