/*
 * Reads the locale name from the environment and tells whether its language part alone is
 * Japanese.
 */
#include "ui/Language.h"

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
    // For "ja_JP.UTF-8" the cut falls at 2, leaving "ja"; with no separator, npos keeps the whole
    // name, so "jav" stays false.
    const auto end = localeName.find_first_of("_.@");
    return localeName.substr(0, end) == "ja";
}

}  // namespace bmputil
