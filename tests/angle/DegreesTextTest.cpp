#include "angle/DegreesText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "angle/AngleUnit.h"

namespace bmputil {
namespace {

TEST(DegreesText, GivesTheShortestFixedText) {
    const std::pair<double, const char*> cases[] = {
        {35.7, "35.7"},     {139.68333333333334, "139.68333333333334"},
        {-122.5, "-122.5"}, {0.00001, "0.00001"},  // never an exponent, which the angle reader would cut
        {180.0, "180"},     {-89.999999999999986, "-89.99999999999999"},
    };
    for (const auto& [degrees, text] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(degreesText(degrees), text);
    }
}

// Corners of maps anywhere on earth and of any size: each text must read back to its very double.
TEST(DegreesText, ReadsBackToTheSameDouble) {
    std::mt19937_64 random(12);
    std::uniform_real_distribution<double> longitude(-180.0, 180.0), step(-30.0, 1.0);
    for (int i = 0; i < 20000; ++i) {
        const double degrees = longitude(random) + std::pow(10.0, step(random));
        const std::string text = degreesText(degrees);
        ASSERT_EQ(DmsToDegrees(text.c_str()), degrees) << text;
        ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    }
}

}  // namespace
}  // namespace bmputil
