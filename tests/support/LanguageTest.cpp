/*
 * Tests which locale names count as Japanese, and which of three environment variables supplies
 * the locale name.
 */
#include "support/Language.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace bmputil {
namespace {

TEST(IsJapaneseLocale, LanguagePartDecides) {
    struct Case {
        const char* name;
        bool japanese;
    };
    // Only a language part of exactly lower-case "ja" counts. It may be followed by a territory, a
    // codeset after a dot or a modifier after "@", but "jam", "jp_JP", "JA_JP" and an empty name
    // do not count.
    const Case cases[] = {
        {"ja", true},           {"ja_JP.UTF-8", true},
        {"ja_JP", true},        {"ja.eucJP", true},
        {"ja@cjknarrow", true}, {"en_US.UTF-8", false},
        {"C", false},           {"C.UTF-8", false},
        {"POSIX", false},       {"", false},
        {"jam", false},         {"jp_JP", false},
        {"de_DE.UTF-8", false}, {"JA_JP", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(isJapaneseLocale(c.name), c.japanese);
    }
}

// The first non-empty of LC_ALL, LC_MESSAGES and LANG wins; an empty variable counts as unset.
TEST(LocaleNameFromEnvironment, FirstNonEmptyOfThree) {
    struct Case {
        const char *lcAll, *lcMessages, *lang, *expected;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "en_US.UTF-8", "de_DE.UTF-8", "ja_JP.UTF-8"},
        {"", "en_US.UTF-8", "ja_JP.UTF-8", "en_US.UTF-8"},
        {nullptr, nullptr, "ja_JP.UTF-8", "ja_JP.UTF-8"},
        {"", "", "", ""},
        {nullptr, nullptr, nullptr, ""},
    };
    // A null value unsets the variable, so an unset variable and an empty one are both tried.
    // Passing 1 to setenv overwrites whatever an earlier case or the shell left.
    auto set = [](const char* variable, const char* value) {
        if (value == nullptr) {
            unsetenv(variable);
        } else {
            setenv(variable, value, 1);
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        set("LC_ALL", c.lcAll);
        set("LC_MESSAGES", c.lcMessages);
        set("LANG", c.lang);
        EXPECT_EQ(localeNameFromEnvironment(), c.expected);
    }
}

}  // namespace
}  // namespace bmputil
