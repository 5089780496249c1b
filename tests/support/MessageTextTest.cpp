/*
 * Tests withFullStop, which ends a message with "." only after some last characters, and
 * withFacts, which fills numbered slots in a pattern.
 */
#include "support/MessageText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bmputil {
namespace {

struct Case {
    std::string message;
    std::string shown;
};

TEST(WithFullStop, AddsAFullStopAfterCharactersGreaterThanFullStop) {
    // A full stop is added after a last byte above '.', such as '/', a digit, '?', ':', '~' or the
    // last byte of a multi-byte UTF-8 character. None is added after '.', a blank, a control
    // character, '!' or '-', all at or below it. An empty message stays empty.
    const Case cases[] = {
        {"", ""},
        {"ビットマップイメージが不正です", "ビットマップイメージが不正です."},
        {"Already ends.", "Already ends."},
        {"ends in a blank ", "ends in a blank "},
        {"ends in a control\n", "ends in a control\n"},
        {"bang!", "bang!"},
        {"hyphen-", "hyphen-"},
        {"slash/", "slash/."},  // "/" is the first character after "."
        {"digit 5", "digit 5."},
        {"question?", "question?."},
        {"colon:", "colon:."},
        {"tilde~", "tilde~."},
        {"two-byte é", "two-byte é."},
        {"four-byte \xF0\x9F\x98\x80", "four-byte \xF0\x9F\x98\x80."},
        {"ファイル a.bmp は開けません", "ファイル a.bmp は開けません."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(withFullStop(c.message), c.shown);
    }
}

// Each fact lands where its number stands, in any order, once; what a fact holds is never read as a slot.
TEST(WithFacts, PutsEachFactAtItsNumber) {
    // A slot with no fact, such as %3 when there is one fact, stays as written. A '%' with no
    // digit after it is kept as well.
    const struct {
        const char* pattern;
        std::vector<std::string> facts;
        const char* text;
    } cases[] = {
        {"%2 of %1", {"9", "7"}, "7 of 9"},
        {"%1 and %1", {"a"}, "a and a"},
        {"file %1", {"%2.png", "x"}, "file %2.png"},
        {"100% of %1", {"it"}, "100% of it"},
        {"%3 is not given", {"a"}, "%3 is not given"},
        {"ends in %", {}, "ends in %"},
    };
    for (const auto& c : cases) EXPECT_EQ(withFacts(c.pattern, c.facts), c.text) << c.pattern;
}

}  // namespace
}  // namespace bmputil
