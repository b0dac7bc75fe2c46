// Generic arithmetic on the kernel's number objects, for the primitives and
// for other kernel code that needs exact integer arithmetic.
#pragma once
#include "memory/globals.h"
#include "numbers/bigcore.h"
#include <cstdint>

namespace lisp {

// The one static bignum, outside the heap: one digit holding 32768.  The
// fixnum division family returns it as the quotient -32768 / -1.  It is never
// written; the primitives that write into a bignum refuse it.
Ref static_bignum_32768();

bool is_bignum(Ref r);
bool is_integer(Ref r);
bool is_number(Ref r);

enum ArithOp { OP_ADD, OP_SUB, OP_MUL, OP_DIV };
// One binary step of +, -, * or / on the objects in *a and *b, which must be
// words the collector updates (primitive arguments or Roots slots): they are
// read again after every allocation.
Ref arith2(ArithOp op, Ref* a, Ref* b);
// The binary comparison: -1, 0 or 1 as a < b, a = b, a > b (error 18 for a
// non-number or a complex operand, the first operand tested first).
int compare2(Ref a, Ref b);
// Numeric equality (=); operands already known to be numbers.
bool numbers_equal(Ref a, Ref b);

// Truncating division of two integers in *a and *b (checked by the caller):
// quotient and remainder as two values; error 36 for a zero divisor.
Ref integer_quotient(Ref* a, Ref* b);
// %GCD of two integers in *a and *b (checked by the caller).
Ref integer_gcd(Ref* a, Ref* b);

// The exact value of a fixnum or bignum.
void read_integer(bigcore::Int& out, Ref r);

bool is_real(Ref r);
// A real's value as a double (error 18 for anything else): a bignum's
// magnitude 16 bits at a time from the top, a ratio as numerator over
// denominator, both first shifted down together when either is too large.
double real_to_double(Ref r);
// Start-up masks every floating-point exception, so that overflow and
// invalid operations give infinities and NaNs; a foreign library may have
// changed the masks since, and float code puts them back before it computes.
void keep_float_exceptions_masked();
// A new float object.
Ref make_float(double d);
// The double of a float object.
double float_value(Ref f);
// The float comparison every numeric test shares: two doubles are equal
// unless one is less than the other, so an unordered pair counts as equal.
inline bool floats_equal(double x, double y) {
    return !(x < y) && !(x > y);
}
// MAKE-CPX of the parts in *re and *im (words the collector updates).
Ref make_cpx(Ref* re, Ref* im);
// The float in *f truncated toward zero, as an exact integer; error 18 for
// an infinity or a NaN.
Ref float_truncate(Ref* f);

} // namespace lisp
