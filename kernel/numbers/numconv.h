// Decimal conversions of the kernel's numbers: plain C++ over the integer
// core, with no knowledge of the heap, so that it can be built and checked
// natively against the C library.
//
// Both directions are exact: the digits of a double are taken from its exact
// decimal expansion and rounded once, and a decimal text is converted by
// integer arithmetic and rounded once to the nearest double (ties to even),
// so reading back 17 digits always gives the same double.
#pragma once
#include <cstddef>
#include <cstdint>

namespace numconv {

// Longest decimal text of a 32-bit integer: "-2147483648".
constexpr int kMaxIntText = 11;
// The most digits a decomposition gives; larger requests are cut to this.
constexpr int kMaxDigits = 347;

// Writes the signed decimal text of v into out (no terminator, at most
// kMaxIntText characters) and returns its length.
int int_to_decimal(int32_t v, char* out);

// The n most significant decimal digits of |x| (1 <= n <= kMaxDigits, x
// finite), correctly rounded (ties to even on the exact value), as characters
// in digits[0..n-1]; returns e such that |x| ~ 0.d1...dn * 10^e.  Zero gives n
// zeros and e = 0.
int decode_digits(double x, int n, char* digits);

// The double nearest to the decimal number at the start of text[0..len):
// leading white space, an optional sign, digits with an optional fraction,
// an optional exponent; reading stops at the first character that does not
// fit.  No digits give 0.0.  *used, when given, receives the characters read
// (0 when there were no digits).
double read_decimal(const char* text, size_t len, size_t* used = nullptr);

} // namespace numconv
