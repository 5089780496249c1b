#include "angle/NumberReader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

namespace bmputil {
namespace {

constexpr int kMaxSignificantDigits = 19;  // 9999999999999999999 still fits in 64 bits
// A written exponent saturates here: far beyond any value that survives the rounding to double, and far from
// the limits of the 64-bit exponent, to which the mantissa adds at most the length of the text.
constexpr std::int64_t kExponentLimit = 1'000'000'000'000;

struct Decimal {
    std::uint64_t digits = 0;   // the significant digits as an integer
    int digitCount = 0;         // how many significant digits `digits` holds
    std::int64_t exponent = 0;  // value = digits * 10^exponent
    std::size_t end = 0;        // position after the last byte read
    bool anyDigit = false;
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

bool isWhiteSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}

// Digits with at most one ".", starting at `at`.
Decimal readMantissa(std::string_view text, std::size_t at) {
    Decimal d;
    bool afterPoint = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '.' && !afterPoint) {
            afterPoint = true;
            continue;
        }
        if (!isDigit(c)) break;
        d.anyDigit = true;
        if (d.digitCount < kMaxSignificantDigits) {
            if (d.digitCount > 0 || c != '0') {
                d.digits = d.digits * 10 + static_cast<std::uint64_t>(c - '0');
                ++d.digitCount;
            }
            if (afterPoint) --d.exponent;
        } else if (!afterPoint) {
            ++d.exponent;
        }
    }
    d.end = at;
    return d;
}

// Adds an exponent part at `d.end`, if one is there with at least one digit.
void readExponent(std::string_view text, Decimal& d) {
    std::size_t at = d.end;
    if (at >= text.size() || (text[at] != 'e' && text[at] != 'E')) return;
    ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) negative = text[at++] == '-';
    if (at >= text.size() || !isDigit(text[at])) return;
    std::int64_t exponent = 0;
    for (; at < text.size() && isDigit(text[at]); ++at) {
        exponent = std::min(exponent * 10 + (text[at] - '0'), kExponentLimit);
    }
    d.exponent += negative ? -exponent : exponent;
    d.end = at;
}

// 10^n for 0 <= n <= 27 exactly (5^27 < 2^64), larger powers as products of correctly rounded constants.
long double powerOfTen(int n) {
    static const std::array<long double, 9> kBinaryPowers = {1e1L,  1e2L,  1e4L,   1e8L,  1e16L,
                                                             1e32L, 1e64L, 1e128L, 1e256L};
    long double power = 1.0L;
    if (n <= 27) {
        for (int i = 0; i < n; ++i) power *= 10.0L;
        return power;
    }
    for (std::size_t bit = 0; bit < kBinaryPowers.size() && n != 0; ++bit, n >>= 1) {
        if (n & 1) power *= kBinaryPowers[bit];
    }
    return power;
}

// digits * 10^exponent rounded to double, through extended precision.
double scale(const Decimal& d) {
    if (d.digits == 0) return 0.0;
    // The value lies in [10^(top-1), 10^top): decide what can only become infinity or zero before scaling,
    // so that the power of ten stays within the extended range.
    const std::int64_t top = d.exponent + d.digitCount;
    if (top > 310) return std::numeric_limits<double>::infinity();
    if (top < -324) return 0.0;
    const auto digits = static_cast<long double>(d.digits);
    const auto exponent = static_cast<int>(d.exponent);
    return static_cast<double>(exponent >= 0 ? digits * powerOfTen(exponent)
                                             : digits / powerOfTen(-exponent));
}

// "INF" or "NAN" at `at`, directly after a sign.
NumberRead readWord(std::string_view text, std::size_t at, bool negative) {
    const std::string_view word = text.substr(at, 3);
    double value = 0.0;
    if (word == "INF")
        value = std::numeric_limits<double>::infinity();
    else if (word == "NAN")
        value = std::numeric_limits<double>::quiet_NaN();
    else
        return {};
    return {negative ? -value : value, at + 3};
}

}  // namespace

NumberRead readNumber(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && isWhiteSpace(text[at])) ++at;
    bool negative = false;
    if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        negative = text[at++] == '-';
        if (const NumberRead word = readWord(text, at, negative); word.length != 0) return word;
    }
    Decimal d = readMantissa(text, at);
    if (!d.anyDigit) return {};
    readExponent(text, d);
    const double magnitude = scale(d);
    return {negative ? -magnitude : magnitude, d.end};
}

}  // namespace bmputil
