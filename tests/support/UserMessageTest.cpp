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
std::string messageOf(const std::function<void()>& raise, Language language) {
    try {
        raise();
    } catch (const std::exception& e) {
        return userMessage(e, language);
    }
    return "(nothing thrown)";
}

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

}  // namespace
}  // namespace bmputil
