// Finding the crossings of printed lines, and snapping a click to the nearest.

#include "snap/Crossings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "picture/Picture.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

void fill(Bitmap& picture, int left, int top, int right, int bottom, std::uint8_t grey) {
    for (int y = top; y < bottom; ++y)
        for (int x = left; x < right; ++x) {
            std::uint8_t* p = picture.row(y) + 3 * x;
            p[0] = p[1] = p[2] = grey;
        }
}

// Soft shading, as a map's tints: edges nowhere.
Bitmap shaded(int width, int height) {
    Bitmap picture(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = picture.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(150 + x * 60 / width);
            p[1] = static_cast<std::uint8_t>(170 + y * 50 / height);
            p[2] = static_cast<std::uint8_t>(200 - (x + y) * 30 / (width + height));
        }
    return picture;
}

double distance(const Crossing& a, double x, double y) {
    return std::hypot(a.x - x, a.y - y);
}

// Lines of each width on shading: the crossing is the centre of the square both lines cover, whether the
// lines go on past each other, one ends on the other, or both end there (a frame's corner).
TEST(Crossings, LieAtTheCentreOfTheLinesWhereverTheyMeet) {
    enum class Meeting { Cross, EndsOnOther, Corner };
    const struct {
        const char* name;
        int width;
        Meeting meeting;
    } cases[] = {
        {"1 px, crossing", 1, Meeting::Cross},      {"2 px, crossing", 2, Meeting::Cross},
        {"3 px, crossing", 3, Meeting::Cross},      {"2 px, one ends on the other", 2, Meeting::EndsOnOther},
        {"3 px, frame corner", 3, Meeting::Corner}, {"6 px, frame corner", 6, Meeting::Corner},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap picture = shaded(240, 200);
        const int x = 101, y = 87;  // the lines' first column and row
        const int down = c.meeting == Meeting::Cross ? 20 : y;
        const int across = c.meeting == Meeting::Corner ? x : 20;
        fill(picture, x, down, x + c.width, 180, 40);
        fill(picture, across, y, 220, y + c.width, 40);
        const Crossings found = findCrossings(picture);
        ASSERT_EQ(found.size(), 1u);
        const Crossing at = found.all()[0];
        EXPECT_LT(distance(at, x + c.width / 2.0, y + c.width / 2.0), 0.2) << at.x << ", " << at.y;
    }
}

TEST(Crossings, NoneWithoutTwoLinesThatCross) {
    Bitmap stripes = shaded(300, 200);
    for (int x = 30; x < 300; x += 40) fill(stripes, x, 10, x + 2, 190, 40);
    Bitmap ring = shaded(300, 300);  // a road's bend, the whole way round
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 300; ++x)
            if (std::abs(std::hypot(x + 0.5 - 150, y + 0.5 - 150) - 100) < 1.5)
                fill(ring, x, y, x + 1, y + 1, 40);
    Bitmap wide = shaded(300, 200);
    fill(wide, 100, 50, 200, 150, 40);  // a block: its sides are edges, not lines
    const struct {
        const char* name;
        Bitmap picture;
    } cases[] = {
        {"white", Bitmap(300, 200)}, {"shading", shaded(300, 200)}, {"parallel lines", stripes},
        {"a dark block", wide},      {"empty", Bitmap()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findCrossings(c.picture).size(), 0u);
    }
}

// The scan the build makes for the README: the 1000 × 800 map on a sheet with a 100 px margin, a graticule
// line 4 px wide every 100 px and a 6 px frame around the map, scaled by 0.92, turned by 1.5° and shifted
// by (60, 30). Where a point (u, v) of the sheet lies on the scan:
struct ScanPoint {
    double x, y;
};
ScanPoint onScan(double u, double v) {
    const double turn = 1.5 * M_PI / 180, scale = 0.92;
    return {60 + scale * (std::cos(turn) * u - std::sin(turn) * v),
            30 + scale * (std::sin(turn) * u + std::cos(turn) * v)};
}

// Every graticule crossing and the frame's corners, a click 4 px off each. Labels, roads and contours run
// into some of the scan's lines, so not every one is found or found exactly: most must be, and those
// closely.
TEST(Crossings, AClickNearAGraticuleCrossingOfTheSampleScanSnapsOntoIt) {
    const Picture scan = loadPicture(BMPUTIL_SAMPLE_SCAN);
    const Crossings found = findCrossings(scan.bitmap());
    std::vector<ScanPoint> expected;
    for (int east = 1; east < 10; ++east)
        for (int south = 1; south < 8; ++south)
            expected.push_back(onScan(100 + east * 100, 100 + south * 100));
    for (const double u : {97.0, 1103.0})  // the frame's corners: the middle of its 6 px
        for (const double v : {97.0, 903.0}) expected.push_back(onScan(u, v));
    std::vector<double> offs;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const ScanPoint truth = expected[i];
        const double heading = static_cast<double>(i) * 0.7;  // every way round
        const std::optional<Crossing> snapped =
            found.nearest(truth.x + 4 * std::cos(heading), truth.y + 4 * std::sin(heading), 8);
        offs.push_back(snapped ? distance(*snapped, truth.x, truth.y) : 99);
    }
    std::sort(offs.begin(), offs.end());
    const auto within = static_cast<std::size_t>(
        std::count_if(offs.begin(), offs.end(), [](double off) { return off < 0.5; }));
    std::printf("%zu crossings on the scan; %zu of %zu clicks snap within 0.5 px, half within %.3f px\n",
                found.size(), within, offs.size(), offs[offs.size() / 2]);
    EXPECT_GE(within * 10, offs.size() * 8);
    EXPECT_LT(offs[offs.size() / 2], 0.15);
}

// Asked before the search and every few milliseconds while it runs; the search ends at the first yes.
TEST(Crossings, AStopEndsTheSearch) {
    const Bitmap picture = shaded(3000, 3000);
    EXPECT_THROW(findCrossings(picture, [] { return true; }), EAbort);
    int asked = 0;
    EXPECT_THROW(findCrossings(picture, [&] { return ++asked == 3; }), EAbort);
    EXPECT_EQ(asked, 3);
}

TEST(Crossings, NearestIsTheClosestWithinTheRadius) {
    const Crossings crossings({{10, 10}, {20, 10}, {10.5, 30}});
    const struct {
        double x, y, radius;
        std::optional<double> expectedX;
    } cases[] = {
        {14, 10, 5, 10}, {16, 10, 5, 20}, {10, 26, 5, 10.5},
        {15, 20, 5, {}}, {10, 15, 5, 10}, {40, 40, 100, 10.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << " within " << c.radius);
        const std::optional<Crossing> found = crossings.nearest(c.x, c.y, c.radius);
        ASSERT_EQ(found.has_value(), c.expectedX.has_value());
        if (found) {
            EXPECT_EQ(found->x, *c.expectedX);
        }
    }
    EXPECT_FALSE(Crossings().nearest(0, 0, 1000));
}

}  // namespace
}  // namespace bmputil
