#include "angle/AngleUnit.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>
#include <limits>
#include <string_view>

#include "angle/NumberReader.h"
#include "support/FloatFaults.h"
#include "support/TextBytes.h"

namespace bmputil {
namespace {

// 1/60 and 1/3600 rounded to the 64-bit significand of the extended format, fixed here so that the result
// does not depend on how a compiler or library would compute them.
constexpr long double kMinuteFactor = 0x8.888888888888889p-9L;
constexpr long double kSecondFactor = 0x9.1a2b3c4d5e6f809p-15L;
static_assert(std::numeric_limits<long double>::digits != 64 ||
              (kMinuteFactor == 1.0L / 60 && kSecondFactor == 1.0L / 3600));

bool isNumberByte(char c) {
    return (c >= '0' && c <= '9') || c == '.';
}

// Degrees, minutes and seconds from `text` at `at`. After each number the scan goes on from where the
// reader stopped, over digits and "."; the character there separates it from the next number. Starting
// the scan where the number began would count blanks, signs and exponents the reader took as a new number.
std::array<double, 3> readParts(std::string_view text, std::size_t at) {
    std::array<double, 3> parts{};
    for (double& part : parts) {
        const NumberRead number = readNumber(text.substr(at));
        part = number.value;
        at += number.length;
        while (at < text.size() && isNumberByte(text[at])) ++at;
        if (at == text.size()) break;
        at += std::max<std::size_t>(1, utf8SequenceLength(text.substr(at)));  // a whole character
    }
    return parts;
}

// The angle in extended precision, or +0 on an invalid operation or on an overflow when it becomes a double.
double combine(const std::array<double, 3>& parts, int sign) {
    const auto [degrees, minutes, seconds] = parts;
    const long double m = minutes * kMinuteFactor;
    const long double t = m + degrees;
    const long double s = seconds * kSecondFactor;
    const long double total = t + s;
    if (isInvalidOperation(m, minutes, kMinuteFactor) || isInvalidOperation(t, m, degrees) ||
        isInvalidOperation(s, seconds, kSecondFactor) || isInvalidOperation(total, t, s) ||
        overflowsDouble(total)) {
        return 0.0;
    }
    return static_cast<double>(total) * static_cast<double>(sign);
}

}  // namespace

double DmsToDegrees(const char* dms) {
    assert(dms);
    if (dms == nullptr) return 0.0;
    const std::string_view text(dms);
    std::size_t at = text.find_first_of("0123456789.-");
    if (at == std::string_view::npos) return 0.0;
    int sign = 1;
    if (text[at] == '-') {
        sign = -1;
        ++at;
    }
    return combine(readParts(text, at), sign);
}

}  // namespace bmputil
