#include "support/NumberText.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>

namespace bmputil {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
    double value;
    std::string text;
};

TEST(FormatFixed6, WritesSixDecimalsRoundedOnTheExactBinaryValue) {
    const Case cases[] = {
        {0.0, "0.000000"},
        {-0.0, "-0.000000"},
        {0.5, "0.500000"},
        {36.0, "36.000000"},
        {140.002, "140.002000"},
        {34.99733333333333, "34.997333"},
        {-35.50416666666667, "-35.504167"},
        {-1e-7, "-0.000000"},     // rounds to zero, keeps its sign
        {0.0078125, "0.007812"},  // an exact tie goes to the even digit
        {0.0234375, "0.023438"},
        {2.5e-6, "0.000003"},  // stored a little above the tie
        {3.5e-6, "0.000003"},  // stored a little below the tie
        {0.1234565, "0.123456"},
        {9999999999999.998, "9999999999999.998047"},  // 19 digits: all carry the value
        {1e13, "10000000000000.000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatFixed6(c.value), c.text);
    }
}

TEST(FormatFixed6, WritesZerosAfterNineteenSignificantDigits) {
    const Case cases[] = {
        {12345678901234.566, "12345678901234.566410"},     // exactly ...56640625: "%f" alone gives ...566406
        {10000000000000.015625, "10000000000000.015620"},  // a tie at the 19th digit: to even
        {10000000000000.046875, "10000000000000.046880"},
        {-1e15, "-1000000000000000.000000"},
        {1180591620717411303424.0, "1180591620717411303000.000000"},  // 2^70
        {18446744073709551616.0, "18446744073709551620.000000"},      // 2^64 rounds up at the 19th digit
        {std::numeric_limits<double>::max(), "1797693134862315708" + std::string(290, '0') + ".000000"},
        {-std::numeric_limits<double>::max(), "-1797693134862315708" + std::string(290, '0') + ".000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatFixed6(c.value), c.text);
    }
}

TEST(FormatFixed6, WritesInfinitiesAndNotANumberWithTheirSign) {
    EXPECT_EQ(formatFixed6(kInf), "+INF");
    EXPECT_EQ(formatFixed6(-kInf), "-INF");
    EXPECT_EQ(formatFixed6(kNaN), "+NAN");
    EXPECT_EQ(formatFixed6(-kNaN), "-NAN");
}

// A program that adopts the user's locale must still write ".", where printf would write ",".
TEST(FormatFixed6, IgnoresTheCLocale) {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ::setenv("LOCPATH", BMPUTIL_TEST_LOCALES, 1);  // glibc looks here first, then in the system's locales
    bool comma = false;
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "ru_RU.UTF-8", "de_DE", "fr_FR"}) {
        if (std::setlocale(LC_ALL, name) != nullptr && std::string(std::localeconv()->decimal_point) == ",") {
            comma = true;
            break;
        }
    }
    if (!comma) {
        std::setlocale(LC_ALL, previous.c_str());
        ::unsetenv("LOCPATH");
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    }
    EXPECT_EQ(formatFixed6(140.002), "140.002000");
    EXPECT_EQ(formatFixed6(1e13), "10000000000000.000000");
    EXPECT_EQ(formatShortest(35.5), "35.5");
    std::setlocale(LC_ALL, previous.c_str());
    ::unsetenv("LOCPATH");
}

TEST(FormatInteger, WritesPlainDecimal) {
    EXPECT_EQ(formatInteger(0), "0");
    EXPECT_EQ(formatInteger(334), "334");
    EXPECT_EQ(formatInteger(-12), "-12");
    EXPECT_EQ(formatInteger(INT64_MIN), "-9223372036854775808");
}

TEST(FormatShortest, WritesTheShortestTextThatReadsBack) {
    const Case cases[] = {
        {35.50416666666667, "35.50416666666667"},
        {0.1, "0.1"},
        {3500.0, "3500"},
        {-0.0, "-0"},
        {kInf, "inf"},
        {-kInf, "-inf"},
        {kNaN, "nan"},
        {-kNaN, "-nan"},  // the sign bit survives, so the text reads back as the same bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatShortest(c.value), c.text);
    }
}

}  // namespace
}  // namespace bmputil
