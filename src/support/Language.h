#pragma once
// The language of captions and messages: Japanese under a Japanese locale, English otherwise. Both
// programs follow the locale they start in, read as every Linux program reads it.

#include <string>
#include <string_view>

namespace bmputil {

enum class Language { Japanese, English };

// The locale the program runs under: the first non-empty one of LC_ALL, LC_MESSAGES and LANG ("" when none
// is set).
std::string localeNameFromEnvironment();

// True for a Japanese locale name: "ja" alone or followed by a territory, code set or modifier
// ("ja_JP.UTF-8", "ja.eucJP", "ja@cjknarrow").
bool isJapaneseLocale(std::string_view localeName);

Language languageOfLocale(std::string_view localeName);
Language languageFromEnvironment();

// A text the user reads, in both languages.
struct LocalizedText {
    std::string japanese;
    std::string english;

    const std::string& in(Language language) const {
        return language == Language::Japanese ? japanese : english;
    }
    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
};

}  // namespace bmputil
