// Exact decimal expansion of a double, rounded half away from zero.
#pragma once

#include <string>

namespace vellum {

// Writes the integer digits (no leading zeros; empty for a value below 1)
// and exactly fractionDigits fraction digits of |x| rounded half away from
// zero at that place.  x must be finite.
void DecimalDigits(double x, int fractionDigits, std::string& integerDigits, std::string& fraction);

} // namespace vellum
