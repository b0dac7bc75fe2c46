// Character primitives: construction, attributes, case, comparison and
// classification.  A character is char-zero + its 8-bit code; bit 7 of the
// code is META and a code with bits 5 and 6 clear is a CONTROL character
// whose base character is the code with bit 6 set.
#include "data/data_util.h"
#include "exec/primitives.h"

using namespace lisp;
using namespace lisp::data;

namespace {

bool is_control_code(uint8_t c) {
    return (c & 0x60) == 0;
}
uint8_t fold_upper(uint8_t c) {
    return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c;
}
uint8_t base_code(uint8_t c) {
    uint8_t b = c & 0x7F;
    if (is_control_code(b)) b |= 0x40;
    return b;
}
uint8_t char_arg(Ref c) {
    return char_code(check_character(c, c));
}

// The comparisons: every argument is checked (error 18 with NIL) even once
// the answer is known.
enum class Rel { Eq, Lt, Gt, Le, Ge, Ne };

Ref compare_chars(uint32_t fp, int count, Rel rel, bool fold) {
    if (count < 1) kernel_error(E_WRONG_ARGS, nil());
    PrimArgs a(fp, count);
    for (int i = 0; i < count; ++i)
        if (!is_character(a[i])) kernel_error(E_NOT_INTEGER, nil());
    auto code = [&](int i) {
        const uint8_t c = char_code(a[i]);
        return fold ? fold_upper(c) : c;
    };
    bool result = true;
    if (rel == Rel::Ne) {
        for (int i = 0; i < count && result; ++i)
            for (int j = i + 1; j < count; ++j)
                if (code(i) == code(j)) {
                    result = false;
                    break;
                }
        return truth(result);
    }
    for (int i = 0; i + 1 < count && result; ++i) {
        const uint8_t x = code(i), y = code(i + 1);
        switch (rel) {
        case Rel::Eq:
            result = x == y;
            break;
        case Rel::Lt:
            result = x < y;
            break;
        case Rel::Gt:
            result = x > y;
            break;
        case Rel::Le:
            result = x <= y;
            break;
        case Rel::Ge:
            result = x >= y;
            break;
        case Rel::Ne:
            break;
        }
    }
    return truth(result);
}

} // namespace

// MAKE-CHAR (code [bits [font]]).  Only codes 32 to 127 name a base
// character; anything else (a code with bit 7 set, a control code, or a code
// beyond one byte, which must not be cut to its low byte) gives NIL.
LISP_PRIMITIVE(prim_make_char) {
    if (count < 1 || count > 3) kernel_error(E_WRONG_ARGS, nil());
    PrimArgs a(fp, count);
    const uint32_t bits = count > 1 ? static_cast<uint32_t>(check_fixnum(a[1])) : 0;
    const int32_t font = count > 2 ? check_fixnum(a[2]) : 0;
    uint32_t code;
    if (is_character(a[0]))
        code = base_code(char_code(a[0]));
    else if (is_fixnum(a[0]))
        code = static_cast<uint32_t>(static_cast<int32_t>(fixnum_value(a[0])));
    else
        kernel_error(E_NOT_INTEGER, a[0]);
    if ((code & 0x80) || code < 32 || code > 0xFF || bits > 3 || font != 0) return nil();
    if (bits & 1) {
        if (code < 64) return nil();
        code &= 0x1F;
    }
    if (bits & 2) code |= 0x80;
    return make_character(static_cast<uint8_t>(code));
}

// DIGIT-CHAR (weight [radix [font]]).
LISP_PRIMITIVE(prim_digit_char) {
    if (count < 1 || count > 3) kernel_error(E_WRONG_ARGS, nil());
    PrimArgs a(fp, count);
    const uint32_t weight = static_cast<uint32_t>(static_cast<int32_t>(check_fixnum(a[0])));
    const uint32_t radix =
        count > 1 ? static_cast<uint32_t>(static_cast<int32_t>(check_fixnum(a[1]))) : 10;
    const int32_t font = count > 2 ? check_fixnum(a[2]) : 0;
    if (font != 0 || weight >= radix) return nil();
    if (weight < 10) return make_character(static_cast<uint8_t>('0' + weight));
    if (weight > 35) return nil();
    return make_character(static_cast<uint8_t>('A' + weight - 10));
}

LISP_PRIMITIVE(prim_char_code) {
    PrimArgs a(fp, count);
    return make_fixnum(base_code(char_arg(a[0])));
}

LISP_PRIMITIVE(prim_char_bits) {
    PrimArgs a(fp, count);
    const uint8_t c = char_arg(a[0]);
    return make_fixnum(((c & 0x80) ? 2 : 0) + (is_control_code(c & 0x7F) ? 1 : 0));
}

LISP_PRIMITIVE(prim_char_font) {
    PrimArgs a(fp, count);
    char_arg(a[0]);
    return make_fixnum(0);
}

// SYS-CHAR-BIT (char, bit): META is asked first, so a bit value of 3 asks
// for META alone.
LISP_PRIMITIVE(prim_sys_char_bit) {
    PrimArgs a(fp, count);
    const uint8_t c = char_arg(a[0]);
    const int16_t bit = check_fixnum(a[1]);
    if (bit & 2) return truth(c & 0x80);
    if (bit & 1) return truth(is_control_code(c));
    return nil();
}

// SYS-SET-CHAR-BIT (char, bit, flag).  Setting CONTROL turns a code of 64 or
// more into its control form (META goes with it); clearing CONTROL gives a
// control code its base character back.  Bit 6 is touched only for a code
// that is a control code: clearing CONTROL on a space must not make it a
// back-quote.
LISP_PRIMITIVE(prim_sys_set_char_bit) {
    PrimArgs a(fp, count);
    uint8_t c = char_arg(a[0]);
    const int16_t bit = check_fixnum(a[1]);
    const bool flag = a[2] != nil();
    if (bit & 1) {
        const uint8_t base = is_control_code(c) ? static_cast<uint8_t>(c | 0x40) : c;
        if (!flag)
            c = base;
        else if (base >= 64)
            c = base & 0x1F;
    }
    if (bit & 2) c = static_cast<uint8_t>((c & 0x7F) | (flag ? 0x80 : 0));
    return make_character(c);
}

LISP_PRIMITIVE(prim_char_upcase) {
    PrimArgs a(fp, count);
    return make_character(fold_upper(char_arg(a[0])));
}

LISP_PRIMITIVE(prim_char_downcase) {
    PrimArgs a(fp, count);
    const uint8_t c = char_arg(a[0]);
    return make_character((c >= 'A' && c <= 'Z') ? static_cast<uint8_t>(c + 32) : c);
}

LISP_PRIMITIVE(prim_char_eq) {
    return compare_chars(fp, count, Rel::Eq, false);
}
LISP_PRIMITIVE(prim_char_lt) {
    return compare_chars(fp, count, Rel::Lt, false);
}
LISP_PRIMITIVE(prim_char_gt) {
    return compare_chars(fp, count, Rel::Gt, false);
}
LISP_PRIMITIVE(prim_char_le) {
    return compare_chars(fp, count, Rel::Le, false);
}
LISP_PRIMITIVE(prim_char_ge) {
    return compare_chars(fp, count, Rel::Ge, false);
}
LISP_PRIMITIVE(prim_char_ne) {
    return compare_chars(fp, count, Rel::Ne, false);
}
LISP_PRIMITIVE(prim_char_equal) {
    return compare_chars(fp, count, Rel::Eq, true);
}
LISP_PRIMITIVE(prim_char_lessp) {
    return compare_chars(fp, count, Rel::Lt, true);
}
LISP_PRIMITIVE(prim_char_greaterp) {
    return compare_chars(fp, count, Rel::Gt, true);
}
LISP_PRIMITIVE(prim_char_not_greaterp) {
    return compare_chars(fp, count, Rel::Le, true);
}
LISP_PRIMITIVE(prim_char_not_lessp) {
    return compare_chars(fp, count, Rel::Ge, true);
}
LISP_PRIMITIVE(prim_char_not_equal) {
    return compare_chars(fp, count, Rel::Ne, true);
}

LISP_PRIMITIVE(prim_char_int) {
    PrimArgs a(fp, count);
    return make_fixnum(char_arg(a[0]));
}

LISP_PRIMITIVE(prim_int_char) {
    PrimArgs a(fp, count);
    const uint16_t n = static_cast<uint16_t>(check_fixnum(a[0]));
    if (n >= 256) kernel_error(E_WRONG_TYPE, nil());
    return make_character(static_cast<uint8_t>(n));
}

// Classification: no type check, the low byte of the reference is the code.
namespace {
uint8_t low_byte(uint32_t fp, int count) {
    PrimArgs a(fp, count);
    return static_cast<uint8_t>(a[0] & 0xFF);
}
bool upper(uint8_t c) {
    return c >= 'A' && c <= 'Z';
}
bool lower(uint8_t c) {
    return c >= 'a' && c <= 'z';
}
} // namespace

LISP_PRIMITIVE(prim_alpha_char_p) {
    const uint8_t c = low_byte(fp, count);
    return truth(upper(c) || lower(c));
}
LISP_PRIMITIVE(prim_upper_case_p) {
    return truth(upper(low_byte(fp, count)));
}
LISP_PRIMITIVE(prim_lower_case_p) {
    return truth(lower(low_byte(fp, count)));
}
LISP_PRIMITIVE(prim_both_case_p) {
    const uint8_t c = low_byte(fp, count);
    return truth(upper(c) || lower(c));
}
LISP_PRIMITIVE(prim_alphanumericp) {
    const uint8_t c = low_byte(fp, count);
    return truth(upper(c) || lower(c) || (c >= '0' && c <= '9'));
}

// DIGIT-CHAR-P (char [radix]).  A META digit has a code of its own and is no
// digit.
LISP_PRIMITIVE(prim_digit_char_p) {
    if (count < 1 || count > 2) kernel_error(E_WRONG_ARGS, nil());
    PrimArgs a(fp, count);
    int32_t radix = 10;
    if (count > 1) {
        radix = check_fixnum(a[1]);
        if (radix > 36) kernel_error(E_WRONG_TYPE, nil());
    }
    const uint8_t c = fold_upper(static_cast<uint8_t>(a[0] & 0xFF));
    int32_t weight;
    if (c >= '0' && c <= '9')
        weight = c - '0';
    else if (c >= 'A' && c <= 'Z')
        weight = c - 'A' + 10;
    else
        return nil();
    return weight < radix ? make_fixnum(weight) : nil();
}
