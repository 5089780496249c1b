/*
 * Writes text as a quoted JSON string and lists of texts as a JSON array. ASCII bytes go through
 * escapeOf, and longer UTF-8 sequences are measured by utf8SequenceLength and copied whole.
 */
#include "cli/JsonText.h"

#include <array>
#include <cstddef>

#include "support/TextBytes.h"

namespace bmputil {
namespace {

// The escape of an ASCII byte, or nothing when it stands for itself.
std::string escapeOf(unsigned char c) {
    switch (c) {
        case '"':
            return "\\\"";
        case '\\':
            return "\\\\";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            break;
    }
    // Every byte from 0x20 up to 0x7F other than the quote and backslash stands for itself, DEL
    // included.
    if (c >= 0x20) return {};
    constexpr std::array<char, 16> kHex{'0', '1', '2', '3', '4', '5', '6', '7',
                                        '8', '9', 'a', 'b', 'c', 'd', 'e', 'f'};
    return std::string("\\u00") + kHex[c >> 4] + kHex[c & 0xF];
}

}  // namespace

std::string jsonString(std::string_view text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const std::string escape = escapeOf(c);
            out += escape.empty() ? std::string(1, text[i]) : escape;
            ++i;
            continue;
        }
        const std::size_t length = utf8SequenceLength(text.substr(i));
        out += length == 0 ? std::string_view("\\ufffd") : text.substr(i, length);
        i += length == 0 ? 1 : length;
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& texts) {
    std::string out = "[";
    // The separator goes before every element but the first, and an empty vector gives [].
    for (std::size_t i = 0; i < texts.size(); ++i) out += (i == 0 ? "" : ", ") + jsonString(texts[i]);
    return out + "]";
}

}  // namespace bmputil
