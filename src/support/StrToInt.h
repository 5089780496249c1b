#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

namespace bmputil {

// The integer of `text`: optional leading blanks (bytes 0x01 to 0x20), an optional sign, then decimal digits,
// or hexadecimal digits after "$", "x" or "0x" (x in either case; the sign goes before the prefix, "-$10" is
// -16), in the signed 32-bit range. Hexadecimal digits give a magnitude like decimal ones, so "$FFFFFFFF" is
// out of range rather than -1. Any other text, the empty text and trailing blanks included, raises
// EConvertError naming the text.
std::int32_t StrToInt(std::string_view text);

// The same reading without the error: nothing for a text that StrToInt refuses.
std::optional<std::int32_t> tryStrToInt(std::string_view text);

}  // namespace bmputil
