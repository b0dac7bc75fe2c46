/*
 * Converts between 32-bit integers and kernel references: a value that fits a fixnum becomes one,
 * any other becomes a heap bignum of one digit, and reading back takes a fixnum or a bignum's
 * first digit.
 */
#include "memory/integers.h"
#include "exec/errors.h"
#include "memory/heap.h"
#include "numbers/numbers.h"

namespace lisp {

Ref make_one_digit_bignum(uint32_t value) {
    // By the size rule a bignum is 4 header bytes plus 4 per digit, so one digit needs 8.
    const Ref b = allocate(8);
    set_u8(b, 0, T_BIGNUM);
    set_u8(b, 1, 0);
    set_u16(b, bignum::kDigits, 1);
    set_u32(b, bignum::kData, value);
    return b;
}

Ref make_integer(int32_t value) {
    if (fits_fixnum(value)) return make_fixnum(value);
    return make_one_digit_bignum(static_cast<uint32_t>(value));
}

int32_t integer_value(Ref r) {
    if (is_fixnum(r)) return fixnum_value(r);
    // The static bignum 32768 lies outside the heap, below NIL.
    if ((r >= nil() || r == static_bignum_32768()) && type_of(r) == T_BIGNUM)
        return static_cast<int32_t>(u32_at(r, bignum::kData));
    // Anything else, including a bignum outside the heap other than the static 32768, ends here.
    kernel_error(E_NOT_INTEGER, r);
}

} // namespace lisp
