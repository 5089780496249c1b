#include "support/StrToInt.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "common/ExpectThrow.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

struct Accepted {
    std::string text;
    std::int32_t value;
};

TEST(StrToInt, ReadsWholeNumbersInTheSigned32BitRange) {
    const Accepted cases[] = {
        {"0", 0},
        {"3", 3},
        {"-0", 0},
        {"+7", 7},
        {"-12", -12},
        {"007", 7},
        {"  42", 42},
        {"\t\r\n 5", 5},
        {"\x01\x1f"
         "9",
         9},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"00000000000000000000001", 1},
        {"$10", 16},
        {"x1f", 31},
        {"X1F", 31},
        {"0x10", 16},
        {"0XaB", 171},
        {"-$10", -16},
        {"+0x10", 16},
        {" -x8", -8},
        {"$7FFFFFFF", 2147483647},
        {"-$80000000", INT32_MIN},
        {"$000000000000000000FF", 255},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToInt(c.text), c.value);
        EXPECT_EQ(tryStrToInt(c.text), c.value);
    }
}

TEST(StrToInt, RejectsEveryOtherTextNamingIt) {
    const std::string cases[] = {
        "",
        " ",
        "+",
        "-",
        "5 ",   // trailing blank
        "- 5",  // blank after the sign
        "8.0",
        "1e3",
        "12a",
        "a12",
        "\x7f"
        "5",  // DEL is not a blank
        "2147483648",
        "-2147483649",
        "99999999999999999999",
        "$",
        "0x",
        "x",
        "$G",
        "$-10",  // the sign goes before the prefix
        "0x-10",
        "00x10",
        "$80000000",  // hexadecimal digits give a magnitude, not a bit pattern
        "$FFFFFFFF",
        "-$80000001",
        "\xEF\xBC\x95",  // a full-width digit
    };
    for (const auto& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_THROW_MSG(StrToInt(text), EConvertError, "'" + text + "' は整数ではありません");
        EXPECT_EQ(tryStrToInt(text), std::nullopt);
    }
}

// The message cannot show a NUL byte, so only the kind is checked here.
TEST(StrToInt, TreatsANulByteAsNoBlank) {
    EXPECT_THROW(StrToInt(std::string("\0"
                                      "5",
                                      2)),
                 EConvertError);
}

}  // namespace
}  // namespace bmputil
