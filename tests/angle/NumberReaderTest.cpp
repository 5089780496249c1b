/*
 * Tests readNumber, which gives back the number read from the start of a text and how many bytes
 * it consumed, counting any leading white space. Each value is compared by its bits, so that -0
 * differs from +0 and a last-bit error shows. The cases cover the sign, the point and the
 * exponent, white space, the INF and NAN forms, the 19-significant-digit limit, and overflow and
 * underflow.
 */
#include "angle/NumberReader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>

namespace bmputil {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();
// The smallest positive subnormal double.
constexpr double kTrueMin = std::numeric_limits<double>::denorm_min();

struct Case {
    std::string text;
    double value;
    std::size_t length;
};

// bit_cast compares the exact bits, so a value that equals the expected one but has a different
// sign of zero still fails.
void expectReads(const Case& c) {
    SCOPED_TRACE(c.text);
    const NumberRead read = readNumber(c.text);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(read.value), std::bit_cast<std::uint64_t>(c.value))
        << "value " << read.value << ", expected " << c.value;
    EXPECT_EQ(read.length, c.length);
}

TEST(NumberReader, ReadsSignDigitsPointAndExponent) {
    const Case cases[] = {
        {"139.75", 139.75, 6},
        {"-35.5", -35.5, 5},
        {"+7", 7.0, 2},
        {"-0", -0.0, 2},
        {".5", 0.5, 2},
        {"5.", 5.0, 2},
        {"12abc", 12.0, 2},
        {"1.2.3", 1.2, 3},  // a second "." ends the number
        {"35,5", 35.0, 2},  // the decimal point is "." in every locale
        {"0x10", 0.0, 1},   // no hexadecimal form
        {"35e2", 3500.0, 4},
        {"35E-2", 0.35, 5},
        {"1e+2x", 100.0, 4},
        {"35e", 35.0, 2},  // an "e" without digits stays unread
        {"35e+", 35.0, 2},
        {"35e-x", 35.0, 2},
        {"000000000000000000000000001.5", 1.5, 29},  // leading zeros are not significant
        {"35.50416666666667", 35.50416666666667, 17},
    };
    for (const auto& c : cases) expectReads(c);
}

TEST(NumberReader, SkipsOnlyAsciiWhiteSpace) {
    const Case cases[] = {
        {" \t\n\v\f\r12", 12.0, 8},
        {"  -3", -3.0, 4},
        {"\x1c"
         "12",
         0.0, 0},  // other control characters end the skipping
        {"\xA0"
         "12",
         0.0, 0},  // so does a byte of 0x80 and above
        {"\xC2\xA0"
         "12",
         0.0, 0},                  // and a UTF-8 no-break space
        {"\xEF\xBC\x91", 0.0, 0},  // a full-width digit is no digit
        {"- 5", 0.0, 0},           // no blank between sign and digits
    };
    for (const auto& c : cases) expectReads(c);
}

// A sign or point with no digits is no number: the result is +0 with length 0, never -0, even for
// "-".
TEST(NumberReader, ReportsNothingReadAsPositiveZeroAtTheStart) {
    for (const std::string text : {"", " ", "abc", ".", "-", "+", "-.", " +.e5", "e5", "INF", "NAN",
                                   "\xB0"
                                   "5"}) {
        expectReads({text, 0.0, 0});
    }
}

// Only upper-case INF or NAN right after a sign is read, and "+INFINITY" stops after its four
// bytes.
TEST(NumberReader, ReadsUpperCaseInfAndNanOnlyRightAfterASign) {
    const Case cases[] = {
        {"+INF", kInf, 4}, {"-INF", -kInf, 4},   {" -INF", -kInf, 5}, {"+INFINITY", kInf, 4},
        {"INF", 0.0, 0},   {"+inf", 0.0, 0},     {"-Inf", 0.0, 0},    {"- INF", 0.0, 0},
        {"+nan", 0.0, 0},  {"infinity", 0.0, 0},
    };
    for (const auto& c : cases) expectReads(c);

    // NaN equals nothing, so only its sign and length are checked.
    for (const auto& [text, negative] :
         {std::pair{"+NAN", false}, std::pair{"-NAN", true}, std::pair{"-NANx", true}}) {
        SCOPED_TRACE(text);
        const NumberRead read = readNumber(text);
        EXPECT_TRUE(std::isnan(read.value));
        EXPECT_EQ(std::signbit(read.value), negative);
        EXPECT_EQ(read.length, 4u);
    }
}

// 23 digits read as their first 19, with the 4 digits that follow only shifting the point by 10^4.
TEST(NumberReader, CountsAtMostNineteenSignificantDigits) {
    // Later digits only place the point: the text reads as its first 19 digits.
    EXPECT_EQ(readNumber("12345678901234567890123").value, readNumber("1234567890123456789e4").value);
    // The leading zeros after the point do not count. The first 19 significant digits,
    // 1234567890123456789, are scaled by 10^-22 on both sides.
    EXPECT_EQ(readNumber("0.000123456789012345678999999").value,
              readNumber("123456789012345678.9e-21").value);
    EXPECT_EQ(readNumber("12345678901234567890123").length, 23u);
    // Rounded to nearest, ...993.0000000001 would give ...994; truncated to 19 digits it is the tie ...993,
    // which goes to the even ...992.
    expectReads({"9007199254740993.0000000001", 9007199254740992.0, 27});
    // Nineteen nines round up to exactly 1e19.
    expectReads({"9999999999999999999", 1e19, 19});
    // The 382 digits beyond the 19th shift the point by 382 places, and e-400 cancels the whole
    // shift, giving exactly 1. The length is 1 + 400 + 5 = 406.
    expectReads({"1" + std::string(400, '0') + "e-400", 1.0, 406});
    expectReads({"0." + std::string(400, '0') + "1e401", 1.0, 407});
}

// A value above the largest double rounds to infinity. 3e-324 rounds up to the smallest subnormal
// (about 4.94e-324), while 2e-324 is below half of it and gives a zero that keeps the sign.
TEST(NumberReader, OverflowsToInfinityAndUnderflowsToZeroOfTheSign) {
    const Case cases[] = {
        {"1.7976931348623157e308", kMax, 22},
        {"1.7976931348623159e308", kInf, 22},
        {"1e309", kInf, 5},
        {"-1e400", -kInf, 6},
        {"0.01e311", kInf, 8},
        {"4.9406564584124654e-324", kTrueMin, 23},
        {"3e-324", kTrueMin, 6},
        {"2e-324", 0.0, 6},
        {"1e-400", 0.0, 6},
        {"-1e-400", -0.0, 7},
        {"100e-326", 0.0, 8},
        {"0e999999999", 0.0, 11},
    };
    for (const auto& c : cases) expectReads(c);
}

TEST(NumberReader, ReadsHugeExponentsWithoutOverflowOrDelay) {
    const Case cases[] = {
        {"1e999999999999", kInf, 14},
        {"1e-999999999999", 0.0, 15},
        {"-1e99999999999999999999999999999999", -kInf, 35},
        {"7e-99999999999999999999999999999999", 0.0, 35},
        {"0.0000001e4933", kInf, 14},
        {"1e4933", kInf, 6},
        {"1e-4933", 0.0, 7},
    };
    for (const auto& c : cases) expectReads(c);
    // The length counts every exponent digit: 2 + 100000.
    expectReads({"1e" + std::string(100000, '9'), kInf, 100002});
    expectReads({"1e-" + std::string(100000, '9'), 0.0, 100003});
}

}  // namespace
}  // namespace bmputil
