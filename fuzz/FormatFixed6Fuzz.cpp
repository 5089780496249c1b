// Any double through the "%f" text of mapinfo.dat. The text is a sign where one is due, digits, ".", six
// digits, or one of +INF, -INF, +NAN, -NAN. Below 10^13 it is exactly what the C library's "%.6f" writes
// (exact, ties to even); above, its 19 significant digits are within half a unit of the 19th digit of the
// value and every later digit is a zero.

#include <clocale>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzCheck.h"
#include "support/NumberText.h"

namespace bmputil::fuzz {
namespace {

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// "[-]d+.dddddd" with no leading zero unless the integer part is 0.
bool hasFixedShape(const std::string& text, bool negative) {
    const std::size_t start = negative ? 1 : 0;
    if (negative && (text.empty() || text[0] != '-')) return false;
    const std::size_t point = text.find('.');
    if (point == std::string::npos || point == start || text.size() != point + 7) return false;
    if (text[start] == '0' && point != start + 1) return false;
    for (std::size_t i = start; i < text.size(); ++i)
        if (i != point && !isDigit(text[i])) return false;
    return true;
}

void checkInfinityOrNan(double value, const std::string& text) {
    const std::string sign = std::signbit(value) ? "-" : "+";
    check(text == sign + (std::isnan(value) ? "NAN" : "INF"), "infinity or not-a-number written as " + text);
}

void checkLarge(double value, const std::string& text, bool negative) {
    const std::size_t start = negative ? 1 : 0;
    const std::size_t integerDigits = text.find('.') - start;
    std::string digits = text.substr(start, integerDigits) + text.substr(text.find('.') + 1);
    check(digits.find_first_not_of('0', 19) == std::string::npos,
          "a digit past the 19th is not zero: " + text);
    // The 19 digits read back within half a unit of the last one; long double adds at most 2^-64 relative.
    const long double back = std::strtold(text.c_str(), nullptr);
    const long double unit = std::pow(10.0L, static_cast<long double>(integerDigits) - 19);
    const long double error = std::fabs(back - static_cast<long double>(value));
    check(error <= unit / 2 * (1 + 1e-12L) + std::fabs(static_cast<long double>(value)) * 0x1p-62L,
          "19 digits further than half a unit from the value: " + text);
}

}  // namespace
}  // namespace bmputil::fuzz

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::setlocale(LC_ALL, "C");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace bmputil::fuzz;
    double value = 0;
    if (size < sizeof value) return 0;
    std::memcpy(&value, data, sizeof value);
    const std::string text = bmputil::formatFixed6(value);
    if (!std::isfinite(value)) {
        checkInfinityOrNan(value, text);
        return 0;
    }
    const bool negative = std::signbit(value);
    check(hasFixedShape(text, negative), "not the fixed-point shape: " + text);
    if (std::fabs(value) < 1e13) {
        char expected[64];
        std::snprintf(expected, sizeof expected, "%.6f", value);
        check(text == expected, "differs from %.6f (" + std::string(expected) + "): " + text);
        return 0;
    }
    checkLarge(value, text, negative);
    return 0;
}
