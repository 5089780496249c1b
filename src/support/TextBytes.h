#pragma once
// Byte-level facts about texts that several readers need: where a UTF-8 character ends, and names compared
// regardless of the case of their ASCII letters.

#include <cstddef>
#include <string_view>

namespace bmputil {

// Length of the valid UTF-8 character of two to four bytes at the start of `text`; 0 when none starts there
// (an ASCII byte, a stray continuation byte, a truncated sequence; overlong forms, surrogates and values
// beyond U+10FFFF are not valid).
std::size_t utf8SequenceLength(std::string_view text);

// Whether `a` and `b` are the same but for the case of ASCII letters ("BMP" and "bmp").
bool equalsIgnoringCase(std::string_view a, std::string_view b);

}  // namespace bmputil
