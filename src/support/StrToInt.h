#pragma once
#include <cstdint>
#include <string_view>

namespace bmputil {

// The integer of `text`: optional leading blanks, an optional sign, then decimal digits, or hexadecimal
// digits after "$", "x" or "0x" (x in either case), in the signed 32-bit range. Any other text, the empty
// text included, raises EConvertError naming the text.
std::int32_t StrToInt(std::string_view text);

}  // namespace bmputil
