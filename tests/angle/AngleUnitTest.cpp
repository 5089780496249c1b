#include "angle/AngleUnit.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

namespace bmputil {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Case {
    std::string text;
    double degrees;
};

// Bit patterns, so that -0 differs from +0 and the last bit of a value counts.
void expectSameDouble(double actual, double expected) {
    EXPECT_EQ(std::bit_cast<std::uint64_t>(actual), std::bit_cast<std::uint64_t>(expected))
        << "actual " << actual << ", expected " << expected;
}

TEST(DmsToDegrees, ReadsDegreesMinutesAndSeconds) {
    const Case cases[] = {
        {"", 0.0},
        {"abc", 0.0},
        {"139.75", 139.75},
        {"-35.5", -35.5},
        {"N35.5", 35.5},
        {"W139", 139.0},  // letters never change the sign
        {"35.5N", 35.5},
        {"35 30", 35.5},
        {"35 30 15", 35.50416666666667},
        {"35^30'15", 35.50416666666667},
        {"-35^30'15.00", -35.50416666666667},
        {" 35^30.250'", 35.50416666666667},
        {"35:30:15.5", 35.504305555555554},
        {"35-30-15", 35.50416666666667},  // "-" after a number separates
        {"35,5", 35.083333333333336},     // "," separates: 5 is minutes
        {"35  30", 35.5},                 // the reader's blank is not a second separator
        {"35 -30", 34.5},                 // minutes -30
        {"- 35", -35.0},                  // the reader skips the blank after the sign
        {"35e2", 3500.0},                 // the exponent belongs to the number
        {"1.2.3", 1.2},
        {"-.5", -0.5},
        {"-", -0.0},
        {"0x10", 0.16666666666666666},
        {"+INF", 0.0},
        {"35\xC2\xB0"
         "30\xE2\x80\xB2"
         "15\xE2\x80\xB3",
         35.50416666666667},  // 35°30′15″ in UTF-8
        {"35\xB0"
         "30'15",
         35.50416666666667},  // a lone byte separates too
        {"35\x81\x8B"
         "30\x81\x8C"
         "15\x81\x8D",
         35.00833333333333},  // not UTF-8: each byte separates
        {"1e400", kInf},
        {"1e400 -1e400", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectSameDouble(DmsToDegrees(c.text.c_str()), c.degrees);
    }
}

TEST(DmsToDegrees, ReturnsPositiveZeroOnFloatingPointFaults) {
    const Case cases[] = {
        {"1e400 -1e400", 0.0},    // +inf degrees, -inf minutes: invalid
        {"-1e400 -1e400", 0.0},   // +0 even after a "-": the sign is never applied
        {"1e400 0 -1e400", 0.0},  // +inf degrees, -inf seconds
        {"0 1e400 -1e400", 0.0},  // +inf minutes, -inf seconds
        {"-1.7976931348623157e308 1.7976931348623157e308", 0.0},  // beyond the double range: overflow
        {"1.7976931348623157e308 1e300", 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectSameDouble(DmsToDegrees(c.text.c_str()), c.degrees);
    }
}

TEST(DmsToDegrees, PassesInfinitiesAndNotANumberThatCauseNoFault) {
    expectSameDouble(DmsToDegrees("-1e400"), -kInf);
    expectSameDouble(DmsToDegrees("0 1e400"), kInf);
    expectSameDouble(DmsToDegrees("1e400 1e400 1e400"), kInf);
    expectSameDouble(DmsToDegrees("35 +INF"), kInf);
    expectSameDouble(DmsToDegrees("1.7976931348623157e308 1e-300"), 1.7976931348623157e308);
    EXPECT_TRUE(std::isnan(DmsToDegrees("35 +NAN")));
    EXPECT_TRUE(std::isnan(DmsToDegrees("1e400 -NAN")));  // NaN with infinity is no invalid operation
}

TEST(DmsToDegrees, ReadsSeparatorsAsWholeUtf8Characters) {
    const Case cases[] = {
        {"35\xE3\x80\x80"
         "30",
         35.5},  // ideographic space
        {"35\xF0\x9F\x98\x80"
         "30\xF0\x9F\x98\x80"
         "15",
         35.50416666666667},  // a four-byte character
        {"35\xE2\x80"
         "30",
         35.00833333333333},  // truncated: each byte separates, 30 is seconds
        {"35\xC0\xB0"
         "30",
         35.00833333333333},  // an overlong form is no character either
        {"35\xED\xA0\x80"
         "30",
         35.0},  // a surrogate: three separators, 30 is lost
        {"35\xC2\xB0\xC2\xB0"
         "30",
         35.00833333333333},  // two marks: empty minutes, seconds 30
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        expectSameDouble(DmsToDegrees(c.text.c_str()), c.degrees);
    }
}

TEST(DmsToDegrees, IgnoresWhatFollowsTheSeconds) {
    expectSameDouble(DmsToDegrees("35 30 15 45 99"), 35.50416666666667);
    expectSameDouble(DmsToDegrees("35^30'15\" N"), 35.50416666666667);
}

TEST(TAngle, HoldsTheDegreesOfItsText) {
    const TAngle angle("35^30'");
    expectSameDouble(angle, 35.5);
    expectSameDouble(angle.degrees(), 35.5);
}

#ifdef NDEBUG
TEST(DmsToDegrees, GivesZeroForANullTextWithoutAssertions) {
    expectSameDouble(DmsToDegrees(nullptr), 0.0);
}
#else
TEST(DmsToDegreesDeathTest, AssertsOnANullText) {
    EXPECT_DEATH(DmsToDegrees(nullptr), "dms");
}
#endif

}  // namespace
}  // namespace bmputil
