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

// The window has no --max-tiles or --zoom: its words for the tile errors point to the dialog's choices
// instead, and keep the figures; every other error is worded the same in both.
TEST(UserMessage, TileErrorsInTheWindowNameNoOption) {
    const struct {
        ETiles error;
        const char* commandLine;
        const char* window;
    } cases[] = {
        {ETiles::tooMany("3000", "12", "2500"), "--max-tiles raises it",
         "3000 tiles to fetch (12 more are cached) is more than the cap of 2500; choose a shallower zoom "
         "level or a "
         "smaller area"},
        {ETiles::noneThere("9", "11"), "--zoom can choose a shallower level",
         "The service has none of the area's 9 tiles at zoom level 11 (404 or 204); choose a shallower zoom "
         "level"},
        {ETiles::badZoom("31", "0-19"), "it offers 0-19",
         "The service has no zoom level 31 (it offers 0-19)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_NE(c.error.message(Language::English).find(c.commandLine), std::string::npos);
        const ETiles window = c.error.inWindowWords();
        EXPECT_EQ(window.message(Language::English), c.window);
        for (const Language language : {Language::English, Language::Japanese})
            EXPECT_EQ(window.message(language).find("--"), std::string::npos) << window.message(language);
    }
}

}  // namespace
}  // namespace bmputil
