// Property check of the decimal conversions against the C library: the
// digits of a double (every count from 1 to 347) against the exactly rounded
// "%.*e" of glibc, reading decimal text against strtod (random texts, exact
// halfway points between doubles and their neighbours, subnormals,
// overflow), the 17-digit round trip, and integer text against "%d".  Built
// natively with the sanitizers by scripts/numconv_check.sh.  Prints
// "N passed, N failed".
#include "numbers/numconv.h"
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

using namespace numconv;

namespace {

std::mt19937_64 rng(20261217);
int passed = 0, failed = 0;

void check(bool ok, const std::string& what) {
    if (ok) {
        ++passed;
    } else {
        ++failed;
        if (failed < 30) std::printf("FAIL %s\n", what.c_str());
    }
}

double random_double() {
    switch (rng() % 4) {
    case 0: { // any finite bit pattern
        for (;;) {
            uint64_t b = rng();
            double d;
            std::memcpy(&d, &b, sizeof d);
            if (std::isfinite(d)) return d;
        }
    }
    case 1: // subnormals
    {
        uint64_t b = rng() & ((uint64_t(1) << 52) - 1);
        if (rng() % 3 == 0) b &= 0xFFFF;
        double d;
        std::memcpy(&d, &b, sizeof d);
        return d;
    }
    case 2: // short decimals, where ties in the digits are common
        return static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000) /
               std::pow(10.0, static_cast<double>(rng() % 12));
    default: // integers and powers of two
        return std::ldexp(static_cast<double>(rng() % 1000), static_cast<int>(rng() % 2000) - 1000);
    }
}

// glibc's "%.*e" is exactly rounded (ties to even under the default mode):
// its digits and exponent are what decode_digits must give.
void check_digits(double x, int n) {
    static char ref[1000], got[kMaxDigits];
    std::snprintf(ref, sizeof ref, "%.*e", n - 1, std::fabs(x));
    std::string want;
    const char* p = ref;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9') want += *p;
    const int want_e = x == 0 ? 0 : std::atoi(p + 1) + 1;
    const int e = decode_digits(x, n, got);
    check(std::string(got, static_cast<size_t>(n)) == want && e == want_e,
          "digits of " + std::string(ref) + " n=" + std::to_string(n));
}

void check_read(const std::string& text) {
    const double want = std::strtod(text.c_str(), nullptr);
    const double got = read_decimal(text.data(), text.size());
    check(std::memcmp(&want, &got, sizeof want) == 0, "read " + text.substr(0, 80));
}

// The exact decimal text of the midpoint between x and the next double up
// (long double holds it exactly for normal x and subnormals alike).
std::string midpoint_text(double x) {
    const long double mid = (static_cast<long double>(x) + std::nextafter(x, INFINITY)) / 2;
    static char buf[1200];
    std::snprintf(buf, sizeof buf, "%.800Le", mid);
    // Trailing zeros of the mantissa carry no information.
    std::string s(buf);
    const size_t e = s.find('e');
    std::string mant = s.substr(0, e), ex = s.substr(e);
    while (mant.size() > 1 && mant.back() == '0')
        mant.pop_back();
    return mant + ex;
}

// The same text with its last mantissa digit moved by one (off the tie).
std::string nudge(std::string s, int by) {
    const size_t e = s.find('e');
    size_t i = e - 1;
    if (by > 0) {
        s.insert(e, "1"); // one more digit: just above
    } else {
        while (s[i] == '0' || s[i] == '.')
            --i;
        --s[i];
        s.insert(e, "9"); // just below
    }
    return s;
}

void integer_text() {
    const int32_t fixed[] = {0,     1,      -1,         9,         10,        -10,
                             32767, -32768, 2147483647, INT32_MIN, 1000000000};
    char got[kMaxIntText + 1], want[32];
    for (int k = 0; k < 2000; ++k) {
        const int32_t v = k < 11 ? fixed[k] : static_cast<int32_t>(rng());
        const int n = int_to_decimal(v, got);
        std::snprintf(want, sizeof want, "%d", v);
        check(std::string(got, static_cast<size_t>(n)) == want, std::string("integer ") + want);
    }
}

} // namespace

int main(int argc, char** argv) {
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 300;
    integer_text();

    // Digits: fixed values at every count, random values at random counts.
    const double fixed[] = {0.0,     1.0,     0.5, 0.1,  1234.5, 0.015, 1e23,   5e-324,
                            DBL_MAX, DBL_MIN, 9.5, 0.95, 999.5,  2.5,   1.0 / 3};
    for (double x : fixed)
        for (int n = 1; n <= kMaxDigits; ++n)
            check_digits(x, n);
    for (int r = 0; r < rounds * 20; ++r) {
        const double x = random_double();
        const int n = r % 4 == 0 ? kMaxDigits : 1 + static_cast<int>(rng() % kMaxDigits);
        check_digits(x, n);
        check_digits(x, 1 + static_cast<int>(rng() % 20));
        // 17 digits read back give the same double.
        char d[17];
        const int e = decode_digits(x, 17, d);
        const std::string text =
            std::string(x < 0 ? "-0." : "0.") + std::string(d, 17) + "e" + std::to_string(e);
        const double back = read_decimal(text.data(), text.size());
        check(std::memcmp(&back, &x, sizeof x) == 0, "round trip " + text);
    }

    // Reading: fixed texts, then random ones and halfway points.
    const char* texts[] = {"0",
                           "-0",
                           "1.5e3",
                           "abc",
                           "  \t-12.25xyz",
                           "+.5",
                           "5.",
                           ".",
                           "-",
                           "1e",
                           "1e+",
                           "2e-3",
                           "1e400",
                           "-1e400",
                           "1e-400",
                           "4.9e-324",
                           "2.4703282292062327e-324",
                           "2.4703282292062328e-324",
                           "1.7976931348623157e308",
                           "1.7976931348623158e308",
                           "1.7976931348623159e308",
                           "179769313486231580793728971405301e276",
                           "0.000000000000000000000000000000000000001",
                           "123456789012345678901234567890",
                           "9007199254740993",
                           "9007199254740992.5",
                           "1e-99999999999",
                           "1e99999999999",
                           "000000000000000000000000000001.000000000000000000000000000",
                           "3.14159e+0",
                           "00000.000000000000000000000000000000000000000000123e50"};
    for (const char* t : texts)
        check_read(t);
    for (int r = 0; r < rounds * 10; ++r) {
        std::string s;
        if (rng() % 2) s += '-';
        const int nd = 1 + static_cast<int>(rng() % (rng() % 4 == 0 ? 900 : 25));
        const int point = static_cast<int>(rng() % (nd + 1));
        for (int k = 0; k < nd; ++k) {
            if (k == point) s += '.';
            s += static_cast<char>('0' + rng() % 10);
        }
        if (rng() % 2) s += "e" + std::to_string(static_cast<int>(rng() % 700) - 350);
        check_read(s);
        const double x = std::fabs(random_double());
        if (x < DBL_MAX) {
            const std::string mid = midpoint_text(x);
            check_read(mid);
            check_read(nudge(mid, 1));
            check_read(nudge(mid, -1));
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
