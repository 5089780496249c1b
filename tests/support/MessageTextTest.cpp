#include "support/MessageText.h"

#include <gtest/gtest.h>

#include <string>

namespace bmputil {
namespace {

struct Case {
    std::string message;
    std::string shown;
};

TEST(WithFullStop, AddsAFullStopAfterCharactersGreaterThanFullStop) {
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

}  // namespace
}  // namespace bmputil
