#pragma once
#include <cstdint>
#include <string>

namespace bmputil {

// The "%d" text: a signed decimal integer, "-" before a negative value.
std::string formatInteger(std::int64_t value);

// The "%f" text of the map information file: fixed point with six decimals, rounded to nearest with ties
// to even on the exact binary value; only the first 19 significant digits carry the value and further
// digit positions are written as zeros; "-" before negative values including -0 ("-0.000000");
// infinities "+INF" / "-INF", not-a-number "+NAN" / "-NAN". Independent of the C locale.
std::string formatFixed6(double value);

// The shortest text that reads back as the same double (35.50416666666667, -0, inf, -inf, nan; "-nan" for a
// not-a-number with its sign bit set).
std::string formatShortest(double value);

}  // namespace bmputil
