#include "support/MessageText.h"

namespace bmputil {

// Only the last byte needs looking at: a multi-byte UTF-8 character ends in a continuation byte (0x80 and
// above), which compares greater than "." just as the whole character does.
std::string withFullStop(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > static_cast<unsigned char>('.'))
        text += '.';
    return text;
}

std::string withFacts(std::string_view pattern, const std::vector<std::string>& facts) {
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        const auto fact = static_cast<std::size_t>(next - '1');
        if (pattern[at] == '%' && next >= '1' && next <= '9' && fact < facts.size()) {
            text += facts[fact];
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

}  // namespace bmputil
