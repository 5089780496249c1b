#pragma once
// The number reader of the angle parser: a decimal floating-point number at the start of a text, read the
// same way whatever the C locale. Unlike strtod it knows no hexadecimal form and no lower-case "inf"/"nan".

#include <cstddef>
#include <string_view>

namespace bmputil {

struct NumberRead {
    double value = 0.0;
    std::size_t length = 0;  // bytes consumed; 0 when no number was found (and then value is +0)
};

// Reads, from the start of `text`: white space (" \t\n\v\f\r"), an optional "+" or "-", then decimal digits
// with at most one "." and at least one digit, then an optional exponent ("e" or "E", an optional sign,
// digits; an "e" without digits is left unread). Directly after a sign, "INF" and "NAN" (upper case only)
// read as infinity and as a quiet not-a-number of that sign.
// At most 19 significant digits count; later ones only place the decimal point. The digits are scaled by
// the power of ten in extended precision and rounded to double: beyond the double range the value is an
// infinity, below the smallest subnormal a zero, each of the number's sign.
NumberRead readNumber(std::string_view text);

}  // namespace bmputil
