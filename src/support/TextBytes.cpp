/*
 * Finds UTF-8 sequence lengths by checking the lead byte, then each continuation byte against its
 * allowed range, and compares texts with ASCII letters folded to lower case.
 */
#include "support/TextBytes.h"

#include <algorithm>
#include <cctype>

namespace bmputil {

std::size_t utf8SequenceLength(std::string_view text) {
    // Reads past the end as 0, which falls outside every continuation range, so a truncated
    // sequence gives 0.
    const auto byte = [&](std::size_t i) -> unsigned char {
        return i < text.size() ? static_cast<unsigned char>(text[i]) : 0;
    };
    const unsigned char lead = byte(0);
    std::size_t length = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2;
    if (lead >= 0xE0 && lead <= 0xEF) length = 3;
    if (lead >= 0xF0 && lead <= 0xF4) length = 4;
    unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
    // For example, E0 followed by 9F is refused here, while E0 A0 80 is accepted with length 3.
    if (lead == 0xE0) low = 0xA0;           // overlong
    if (lead == 0xED) high = 0x9F;          // surrogates
    if (lead == 0xF0) low = 0x90;           // overlong
    if (lead == 0xF4) high = 0x8F;          // beyond U+10FFFF
    if (length == 0 || byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace bmputil
