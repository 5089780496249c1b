#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace bmputil {

// A message as the user reads it (error box, command line): a full stop is appended when the message is not
// empty and its last character compares greater than "." in character-code order. A multi-byte UTF-8
// character counts as one character (and so always gets the full stop).
std::string withFullStop(std::string_view message);

// `pattern` with each "%1" to "%9" replaced by that fact (counted from 1); the facts' own texts are kept as
// they are, whatever they hold.
std::string withFacts(std::string_view pattern, const std::vector<std::string>& facts);

}  // namespace bmputil
