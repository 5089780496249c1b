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

}  // namespace bmputil
