#include "support/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string_view>

// Every text here comes from std::to_chars, which is exact and never consults the C locale: the window
// program runs under the user's locale, where printf could write "," as the decimal point.

namespace bmputil {
namespace {

// Digits carried by a "%f" value; further positions are written as zeros.
constexpr int kSignificantDigits = 19;
constexpr int kDecimals = 6;

template <typename... Format>
std::string toChars(double value, Format... format) {
    char buffer[400];  // the widest text: "-" and 309 integer digits, ".", six decimals
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, format...);
    return std::string(buffer, result.ptr);
}

// The decimal exponent of a to_chars scientific text "[-]d.ddde+XX".
int exponentOf(std::string_view scientific) {
    auto at = scientific.find('e') + 1;
    if (scientific[at] == '+') ++at;  // from_chars takes "-" but not "+"
    int exponent = 0;
    std::from_chars(scientific.data() + at, scientific.data() + scientific.size(), exponent);
    return exponent;
}

// "%f" of a value whose 19 significant digits, in `scientific`, reach down no further than the sixth decimal:
// the digits are placed around the point and every later position is a zero.
std::string expandSignificantDigits(std::string_view scientific, int exponent) {
    std::string text;
    if (scientific.front() == '-') {
        text += '-';
        scientific.remove_prefix(1);
    }
    std::string digits(1, scientific.front());
    digits += scientific.substr(2, scientific.find('e') - 2);
    const auto integerDigits = static_cast<std::size_t>(exponent) + 1;
    digits.resize(std::max(digits.size(), integerDigits + kDecimals), '0');
    text += std::string_view(digits).substr(0, integerDigits);
    text += '.';
    text += std::string_view(digits).substr(integerDigits, kDecimals);
    return text;
}

}  // namespace

std::string formatInteger(std::int64_t value) {
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

std::string formatFixed6(double value) {
    const char* sign = std::signbit(value) ? "-" : "+";
    if (std::isnan(value)) return std::string(sign) + "NAN";
    if (std::isinf(value)) return std::string(sign) + "INF";
    const std::string scientific = toChars(value, std::chars_format::scientific, kSignificantDigits - 1);
    const int exponent = exponentOf(scientific);
    if (exponent + 1 + kDecimals > kSignificantDigits) return expandSignificantDigits(scientific, exponent);
    return toChars(value, std::chars_format::fixed, kDecimals);
}

std::string formatShortest(double value) {
    return toChars(value);
}

}  // namespace bmputil
