/*
 * Picks Japanese or English from the first non-empty locale variable; an empty result counts as
 * English.
 */
#include "support/Language.h"

#include <cstdlib>

namespace bmputil {

std::string localeNameFromEnvironment() {
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return {};
}

bool isJapaneseLocale(std::string_view localeName) {
    // With no separator, npos makes substr keep the whole name: "ja" stays "ja", "ja_JP.UTF-8"
    // becomes "ja", "jav" stays "jav" and is not Japanese.
    const auto end = localeName.find_first_of("_.@");
    return localeName.substr(0, end) == "ja";
}

Language languageOfLocale(std::string_view localeName) {
    return isJapaneseLocale(localeName) ? Language::Japanese : Language::English;
}

Language languageFromEnvironment() {
    return languageOfLocale(localeNameFromEnvironment());
}

}  // namespace bmputil
