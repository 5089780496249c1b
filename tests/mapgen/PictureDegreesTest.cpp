#include "mapgen/PictureDegrees.h"

#include <gtest/gtest.h>

namespace bmputil {
namespace {

// A picture 400 × 300 pixels from 139° to 141° east and 36° down to 35° north: 200 pixels a degree of
// longitude, 300 a degree of latitude, so that a swapped axis or edge shows.
const DegreesGrid kMap{{36.0, 139.0, 35.0, 141.0}, 400, 300};

TEST(PictureDegrees, AreasFallOnTheirPixels) {
    const struct {
        const char* name;
        Edges area;
        PixelArea pixels;
    } cases[] = {
        {"the whole map", {36.0, 139.0, 35.0, 141.0}, {0, 0, 400, 300}},
        {"inside", {35.8, 139.5, 35.5, 140.25}, {100, 60, 250, 150}},
        {"past the edges", {36.5, 138.5, 34.0, 142.0}, {-100, -150, 600, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelArea pixels = kMap.pixelsOf(c.area);
        EXPECT_NEAR(pixels.left, c.pixels.left, 1e-9);
        EXPECT_NEAR(pixels.top, c.pixels.top, 1e-9);
        EXPECT_NEAR(pixels.right, c.pixels.right, 1e-9);
        EXPECT_NEAR(pixels.bottom, c.pixels.bottom, 1e-9);
        const Edges back = kMap.degreesOf(pixels);
        EXPECT_NEAR(back.top, c.area.top, 1e-12);
        EXPECT_NEAR(back.left, c.area.left, 1e-12);
        EXPECT_NEAR(back.bottom, c.area.bottom, 1e-12);
        EXPECT_NEAR(back.right, c.area.right, 1e-12);
    }
}

}  // namespace
}  // namespace bmputil
