#include "support/StrToInt.h"

#include <cstdint>
#include <optional>

#include "support/Exceptions.h"

// Hexadecimal digits are read as a magnitude, like decimal ones, so both kinds of text share one range and a
// count typed as "$FFFFFFFF" is refused here instead of turning into -1.

namespace bmputil {
namespace {

constexpr std::uint64_t kMaxMagnitude = std::uint64_t{1} << 31;  // |INT32_MIN|

bool isBlank(unsigned char c) {
    return c >= 0x01 && c <= 0x20;
}

std::optional<int> digitValue(char c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9') value = c - '0';
    if (base == 16 && c >= 'a' && c <= 'f') value = c - 'a' + 10;
    if (base == 16 && c >= 'A' && c <= 'F') value = c - 'A' + 10;
    if (value >= base) return std::nullopt;
    return value;
}

// Length of the hexadecimal prefix at the start of `rest`, 0 when there is none.
std::size_t hexPrefixLength(std::string_view rest) {
    if (rest.starts_with('$') || rest.starts_with('x') || rest.starts_with('X')) return 1;
    if (rest.starts_with("0x") || rest.starts_with("0X")) return 2;
    return 0;
}

// The magnitude of a non-empty run of digits, or nothing when a byte is not a digit or the magnitude leaves
// the range that any sign allows. The accumulator saturates, so long runs of leading zeros are fine.
std::optional<std::uint64_t> magnitudeOf(std::string_view digits, int base) {
    if (digits.empty()) return std::nullopt;
    std::uint64_t magnitude = 0;
    for (const char c : digits) {
        const auto digit = digitValue(c, base);
        if (!digit) return std::nullopt;
        magnitude = magnitude * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(*digit);
        if (magnitude > kMaxMagnitude) return std::nullopt;
    }
    return magnitude;
}

}  // namespace

std::optional<std::int32_t> tryStrToInt(std::string_view text) {
    std::string_view rest = text;
    while (!rest.empty() && isBlank(static_cast<unsigned char>(rest.front()))) rest.remove_prefix(1);
    bool negative = false;
    if (rest.starts_with('+') || rest.starts_with('-')) {
        negative = rest.front() == '-';
        rest.remove_prefix(1);
    }
    const std::size_t prefix = hexPrefixLength(rest);
    const auto magnitude = magnitudeOf(rest.substr(prefix), prefix > 0 ? 16 : 10);
    if (!magnitude || (!negative && *magnitude == kMaxMagnitude)) return std::nullopt;
    const auto value = static_cast<std::int64_t>(*magnitude);
    return static_cast<std::int32_t>(negative ? -value : value);
}

std::int32_t StrToInt(std::string_view text) {
    const auto value = tryStrToInt(text);
    if (!value) throw EConvertError(text);
    return *value;
}

}  // namespace bmputil
