#pragma once
// The caption language: Japanese when the program runs under a Japanese locale, English otherwise.

#include <string>
#include <string_view>

namespace bmputil {

// The locale the program runs under, as every Linux program reads it: the first non-empty one of LC_ALL,
// LC_MESSAGES and LANG ("" when none is set).
std::string localeNameFromEnvironment();

// True for a Japanese locale name: "ja" alone or followed by a territory, code set or modifier
// ("ja_JP.UTF-8", "ja.eucJP", "ja@cjknarrow").
bool isJapaneseLocale(std::string_view localeName);

}  // namespace bmputil
