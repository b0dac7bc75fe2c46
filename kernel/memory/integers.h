// The integer rule: integers cross the kernel boundary as fixnums when they
// fit in 16 bits, else as one-digit bignums.
#pragma once
#include "memory/globals.h"

namespace lisp {

// A bignum of one 32-bit digit (8 bytes, allocates).
Ref make_one_digit_bignum(uint32_t value);
// A fixnum when the value survives sign extension from 16 bits, else a
// one-digit bignum (which allocates, and so may collect).
Ref make_integer(int32_t value);
// The value of a fixnum, or the first digit of a bignum; anything else is
// error 18 with the object.
int32_t integer_value(Ref r);

} // namespace lisp
