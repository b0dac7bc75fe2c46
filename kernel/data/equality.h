// EQL and the content hash, shared by the list searches and the support
// routine that compiled code uses for EQL tests.
#pragma once
#include "memory/object.h"

namespace lisp {

// EQL: the same object, or two numbers of one type and equal value as the
// representation allows (bignums digit by digit, floats by value, ratios and
// complex numbers part by part).
bool objects_eql(Ref a, Ref b);

// The number types' half of EQL, for two distinct objects of the same type
// code.  It compares the representations that exist today; the numbers code
// completes it where it adds rules of its own.
bool numbers_eql_hook(Ref a, Ref b);

// SXHASHQ and SYS-SXHASH as functions (fixnums 0 to 32767 as raw values).
uint16_t address_hash(Ref x);
uint16_t content_hash(Ref x);
// The 16-bit fold step of the content hash.
inline uint16_t hash_fold(uint16_t h, uint16_t w) {
    const uint16_t x = static_cast<uint16_t>(h ^ 0xA500);
    return static_cast<uint16_t>(static_cast<uint16_t>((x << 3) | (x >> 13)) ^ w);
}

} // namespace lisp
