/*
 * Computes the exact decimal expansion of a finite double's magnitude and rounds it to a given
 * number of fraction digits. DecimalDigits splits the value into a 53-bit integer mantissa and a
 * power of two. It multiplies that mantissa in a BigDecimal by 2^e, or by 5^k while noting that
 * the point sits k digits from the right. It then cuts the digit string into integer and fraction
 * parts and rounds with Increment.
 */
#include "data/decimal.h"

#include <cmath>
#include <cstdint>
#include <vector>

namespace vellum {

namespace {

// Little-endian base-10^9 natural number, just enough for the exact value
// of a double: at most 309 integer digits or 767 significant fraction digits.
class BigDecimal {
  public:
    // The do-while leaves one zero limb for v == 0, so digits() always has a back() to read.
    explicit BigDecimal(uint64_t v) {
        do {
            limbs_.push_back(uint32_t(v % kBase));
            v /= kBase;
        } while (v);
    }
    void multiply(uint32_t factor) {
        uint64_t carry = 0;
        for (uint32_t& limb : limbs_) {
            uint64_t p = uint64_t(limb) * factor + carry;
            limb = uint32_t(p % kBase);
            carry = p / kBase;
        }
        while (carry) {
            limbs_.push_back(uint32_t(carry % kBase));
            carry /= kBase;
        }
    }
    // The top limb is printed bare and lower limbs are zero-padded to nine digits, e.g. limbs {5,
    // 12} give "12000000005".
    std::string digits() const {
        std::string s = std::to_string(limbs_.back());
        for (size_t i = limbs_.size() - 1; i-- > 0;) {
            std::string part = std::to_string(limbs_[i]);
            s.append(9 - part.size(), '0');
            s += part;
        }
        return s;
    }

  private:
    static constexpr uint32_t kBase = 1000000000;
    std::vector<uint32_t> limbs_;
};

// Adds one unit in the last place of a digit string; returns the carry out.
bool Increment(std::string& digits) {
    for (size_t i = digits.size(); i-- > 0;) {
        if (digits[i] == '9') {
            digits[i] = '0';
        } else {
            ++digits[i];
            return false;
        }
    }
    return true;
}

} // namespace

void DecimalDigits(double x, int fractionDigits, std::string& integerDigits,
                   std::string& fraction) {
    integerDigits.clear();
    fraction.clear();
    x = std::fabs(x);
    int exponent = 0;
    double m = std::frexp(x, &exponent);
    // frexp yields m in [0.5, 1), so m * 2^53 is the exact integer mantissa and x == mantissa *
    // 2^exponent.
    uint64_t mantissa = uint64_t(std::ldexp(m, 53));
    exponent -= 53;
    std::string all;
    int pointFromRight = 0;
    BigDecimal n(mantissa);
    if (exponent >= 0) {
        for (; exponent >= 29; exponent -= 29)
            n.multiply(1u << 29);
        if (exponent) n.multiply(1u << exponent);
    } else {
        // mantissa / 2^k == mantissa * 5^k / 10^k
        int k = -exponent;
        pointFromRight = k;
        for (; k >= 13; k -= 13)
            n.multiply(1220703125u); // 5^13
        uint32_t rest = 1;
        while (k-- > 0)
            rest *= 5;
        n.multiply(rest);
    }
    all = n.digits();
    // Keeps at least one integer digit: 0.5 gives 2^52 * 5^53, i.e. "5" plus 52 zeros, padded to
    // "0" and a 53-digit fraction.
    if (int(all.size()) <= pointFromRight) all.insert(0, pointFromRight - all.size() + 1, '0');
    integerDigits = all.substr(0, all.size() - pointFromRight);
    fraction = all.substr(all.size() - pointFromRight);

    if (int(fraction.size()) > fractionDigits) {
        // Only the first dropped digit decides: "125" at two places becomes "13"; "995" becomes
        // "00" and carries into the integer digits.
        bool up = fraction[fractionDigits] >= '5';
        fraction.resize(fractionDigits);
        if (up && Increment(fraction) && Increment(integerDigits))
            integerDigits = "1" + integerDigits;
    } else {
        fraction.append(fractionDigits - fraction.size(), '0');
    }
    size_t nz = integerDigits.find_first_not_of('0');
    integerDigits.erase(0, nz == std::string::npos ? integerDigits.size() : nz);
}

} // namespace vellum
