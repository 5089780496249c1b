/*
 * Tests userMessage, which turns a caught std::exception into the user's text in the chosen
 * language. The cases cover the program's own errors, allocation failures, a library error and an
 * error whose wording comes from AdvisedWords.
 */
#include "support/UserMessage.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The text userMessage gives for what `raise` throws, caught as the programs catch it.
std::string messageOf(const std::function<void()>& raise, Language language, AdvisedWords words = nullptr) {
    // Catching by std::exception reference hands userMessage only the base type, so the cases show
    // it tells the concrete errors apart itself. If nothing is thrown, the marker text makes the
    // comparison fail.
    try {
        raise();
    } catch (const std::exception& e) {
        return userMessage(e, language, words);
    }
    return "(nothing thrown)";
}

// bad_array_new_length gets the same text as bad_alloc. A length_error's what() text passes
// through unchanged in both languages.
TEST(UserMessage, OneTextForEveryErrorInEachLanguage) {
    const struct Case {
        const char* name;
        std::function<void()> raise;
        std::string japanese, english;
    } cases[] = {
        {"our own error", [] { throw EConvertError("abc"); }, "'abc' は整数ではありません",
         "'abc' is not a whole number"},
        {"the silent stop", [] { throw EAbort(); }, "処理を中断しました", "Stopped"},
        {"a failed allocation", [] { throw std::bad_alloc(); }, "メモリが不足しています", "Out of memory"},
        {"an array too long to allocate", [] { throw std::bad_array_new_length(); }, "メモリが不足しています",
         "Out of memory"},
        {"the library's own error", [] { throw std::length_error("vector::reserve"); }, "vector::reserve",
         "vector::reserve"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(messageOf(c.raise, Language::Japanese), c.japanese);
        EXPECT_EQ(messageOf(c.raise, Language::English), c.english);
    }
}

// An error the engine leaves to the program is worded by the program's words, from its facts.
TEST(UserMessage, AnAdvisedErrorInTheProgramsWords) {
    // Any other kind gives "?", so a wrong kind shows up as a mismatch. The second fact of
    // noneThere("9", "11") is the 11 expected.
    const AdvisedWords words = [](const AdvisedFacts& facts) {
        return facts.kind == Advised::NoTilesThere
                   ? LocalizedText{"レベル " + facts.facts[1], "level " + facts.facts[1]}
                   : LocalizedText{"?", "?"};
    };
    const auto raise = [] { throw ETiles::noneThere("9", "11"); };
    EXPECT_EQ(messageOf(raise, Language::Japanese, words), "レベル 11");
    EXPECT_EQ(messageOf(raise, Language::English, words), "level 11");
}

}  // namespace
}  // namespace bmputil
