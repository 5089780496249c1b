/*
 * Checks that formatDms writes degrees, minutes and seconds rounded to the hundredth of a second,
 * carrying a rounded 60″ into the minutes and degrees. Each text it writes must also read back
 * through DmsToDegrees.
 */
#include "angle/DmsText.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "angle/AngleUnit.h"

namespace bmputil {
namespace {

struct DmsCase {
    double degrees;
    std::string text;
};

TEST(DmsText, WritesDegreesMinutesAndRoundedSeconds) {
    const double inf = std::numeric_limits<double>::infinity();
    // The sign goes in front even when the whole degrees are 0, as with -0.0 and -0.5. Huge and
    // infinite values are written as degrees only.
    const DmsCase cases[] = {
        {0.0, "0° 0′ 0″"},
        {-0.0, "-0° 0′ 0″"},
        {35.5, "35° 30′ 0″"},
        {35.50416666666667, "35° 30′ 15″"},
        {-35.50416666666667, "-35° 30′ 15″"},
        {35.504305555555554, "35° 30′ 15.5″"},
        {139.68333333333334, "139° 41′ 0″"},
        {1.0 / 3600 / 4, "0° 0′ 0.25″"},
        {1.0 / 3600 / 100, "0° 0′ 0.01″"},
        {35.999999, "36° 0′ 0″"},  // 59.9964″ rounds up into the next degree
        {10.0 + 59.0 / 60 + 59.996 / 3600, "11° 0′ 0″"},
        {-0.5, "-0° 30′ 0″"},
        {1e300, "1e+300°"},
        {inf, "inf°"},
        {-inf, "-inf°"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(formatDms(c.degrees), c.text);
    }
}

// What the window shows must read back as the same angle, to the hundredth of a second.
TEST(DmsText, ReadsBackThroughTheAngleParser) {
    for (const double degrees : {35.7, -139.68333333333334, 0.123456, 89.99999, -179.5}) {
        SCOPED_TRACE(degrees);
        const std::string text = formatDms(degrees);
        // Rounding to hundredths can move an angle by at most half of 0.01″, which is 0.01/3600/2
        // ≈ 1.39e-6 degrees; the 1e-12 leaves room for the double arithmetic of the round trip.
        EXPECT_NEAR(DmsToDegrees(text.c_str()), degrees, 0.01 / 3600 / 2 + 1e-12);
    }
}

}  // namespace
}  // namespace bmputil
