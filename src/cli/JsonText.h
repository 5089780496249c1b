#pragma once
// Just enough JSON for the command line's reports: strings, numbers and lists, written by hand.

#include <string>
#include <string_view>
#include <vector>

namespace bmputil {

// `text` as a JSON string in quotes. UTF-8 passes through unchanged; quotes, backslashes and control
// characters are escaped; a byte that is not part of a valid UTF-8 character becomes U+FFFD, so that the
// result is always valid JSON.
std::string jsonString(std::string_view text);

// ["a", "b"] for those texts.
std::string jsonList(const std::vector<std::string>& texts);

}  // namespace bmputil
