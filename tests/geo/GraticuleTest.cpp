// The lines of latitude and longitude over a placed picture: the step each zoom takes, lines of a north-up
// fit at their exact pixels, lines of a projective fit following it, and the labels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "geo/ControlPoints.h"
#include "geo/Graticule.h"
#include "geo/PointFit.h"

namespace bmputil {
namespace {

// A 1000 × 800 picture from 139° to 140° east and 36° to 35° north, north up: a minute of longitude is
// 1000 / 60 pixels, one of latitude 800 / 60.
PointFit northUpFit() {
    std::vector<ControlPoint> points;
    for (const double px : {0.0, 1000.0})
        for (const double py : {0.0, 800.0})
            points.push_back({px, py, 139.0 + px / 1000, 36.0 - py / 800, true, ""});
    return fitPoints(points, FitKind::NorthUp);
}

Xy northUpPixel(double longitude, double latitude) {
    return {(longitude - 139) * 1000, (36 - latitude) * 800};
}

TEST(Graticule, StepKeepsLinesSomeScreenPixelsApartAtEachZoom) {
    const PointFit fit = northUpFit();
    const struct {
        double zoom;
        int latitude, longitude;  // minutes
    } cases[] = {
        {10, 1, 1},          // 133 and 167 pixels a minute
        {4, 2, 2},           // 53 and 67
        {2.5, 5, 2},         // 33 and 42
        {1, 10, 5},          // 13 and 17
        {0.12, 60, 60},      // 1.6 and 2
        {0.011, 600, 600},   // 0.15 and 0.18
        {1e-4, 1800, 1800},  // no step is wide enough: the widest
        {100, 1, 1},         // every step is: the narrowest
    };
    for (const auto& c : cases) {
        const GraticuleSteps steps = graticuleSteps(fit, {100, 50, 600, 450}, c.zoom);
        EXPECT_EQ(steps.latitudeMinutes, c.latitude) << c.zoom;
        EXPECT_EQ(steps.longitudeMinutes, c.longitude) << c.zoom;
        if (c.zoom < 1e-3 || c.zoom > 20) continue;
        const double latitudeApart = c.zoom * 800 / 60 * steps.latitudeMinutes;
        const double longitudeApart = c.zoom * 1000 / 60 * steps.longitudeMinutes;
        for (const double apart : {latitudeApart, longitudeApart}) {
            EXPECT_GE(apart, 80) << c.zoom;
            EXPECT_LE(apart, 200) << c.zoom;
        }
    }
}

// The distance from `point` to the polyline `line`, in pixels.
double distanceTo(Xy point, const std::vector<Xy>& line) {
    double nearest = INFINITY;
    for (std::size_t i = 1; i < line.size(); ++i) {
        const Xy a = line[i - 1], b = line[i];
        const double dx = b.x - a.x, dy = b.y - a.y, length = dx * dx + dy * dy;
        const double t =
            length > 0 ? std::clamp(((point.x - a.x) * dx + (point.y - a.y) * dy) / length, 0.0, 1.0) : 0;
        nearest = std::min(nearest, std::hypot(point.x - a.x - t * dx, point.y - a.y - t * dy));
    }
    return nearest;
}

// On a turned and sheared picture, lines are kept apart across them, not along the picture's rows or
// columns: the two lines either side of the middle lie 80 to 200 screen pixels apart.
TEST(Graticule, LinesOfATurnedPictureAreSpacedAcrossThem) {
    const auto lonLat = [](double px, double py) {
        return Xy{139 + 1e-4 * px + 6e-5 * py, 36 + 3e-5 * px - 8e-5 * py};
    };
    std::vector<ControlPoint> points;
    for (const auto& [px, py] : {std::pair{0.0, 0.0}, {2000.0, 0.0}, {0.0, 1500.0}, {2000.0, 1500.0}}) {
        const Xy at = lonLat(px, py);
        points.push_back({px, py, at.x, at.y, true, ""});
    }
    const PointFit fit = fitPoints(points, FitKind::Affine);
    const Xy middle{1000, 750}, middleDegrees = lonLat(1000, 750);
    for (const double zoom : {0.1, 0.2, 0.5, 1.0}) {
        const GraticuleSteps steps = graticuleSteps(fit, {0, 0, 2000, 1500}, zoom);
        for (const bool ofLatitude : {true, false}) {
            const double at = ofLatitude ? middleDegrees.y : middleDegrees.x;
            const double step = (ofLatitude ? steps.latitudeMinutes : steps.longitudeMinutes) / 60.0;
            const double below = std::floor(at / step) * step;
            double apart = 0;
            int found = 0;
            for (const GraticulePath& line : graticule(fit, {0, 0, 2000, 1500}, zoom)) {
                if (line.ofLatitude != ofLatitude) continue;
                if (std::abs(line.degrees - below) < 1e-9 || std::abs(line.degrees - (below + step)) < 1e-9) {
                    apart += distanceTo(middle, line.pixels) * zoom;
                    ++found;
                }
            }
            ASSERT_EQ(found, 2) << zoom << (ofLatitude ? " latitude" : " longitude");
            EXPECT_GE(apart, 80) << zoom << (ofLatitude ? " latitude" : " longitude");
            EXPECT_LE(apart, 200) << zoom << (ofLatitude ? " latitude" : " longitude");
        }
    }
}

TEST(Graticule, NorthUpLinesAreStraightAtTheirExactPixels) {
    const PixelArea visible{100, 50, 600, 450};  // 139.1° to 139.6° east, 35.9375° to 35.4375° north
    std::vector<std::string> latitudes, longitudes;
    for (const GraticulePath& line : graticule(northUpFit(), visible, 1.0)) {
        ASSERT_GE(line.pixels.size(), 2u) << line.label;
        (line.ofLatitude ? latitudes : longitudes).push_back(line.label);
        const Xy expected =
            line.ofLatitude ? northUpPixel(139.5, line.degrees) : northUpPixel(line.degrees, 35.5);
        for (std::size_t i = 0; i < line.pixels.size(); ++i) {
            const Xy& pixel = line.pixels[i];
            EXPECT_NEAR(line.ofLatitude ? pixel.y : pixel.x, line.ofLatitude ? expected.y : expected.x, 1e-6)
                << line.label;
            // West to east, south to north.
            const Xy before = line.pixels[i > 0 ? i - 1 : 0];
            if (i > 0) {
                EXPECT_TRUE(line.ofLatitude ? pixel.x > before.x : pixel.y < before.y) << line.label;
            }
        }
        // Across the whole of the area.
        const Xy first = line.pixels.front(), last = line.pixels.back();
        if (line.ofLatitude) {
            EXPECT_LE(first.x, visible.left) << line.label;
            EXPECT_GE(last.x, visible.right) << line.label;
        } else {
            EXPECT_GE(first.y, visible.bottom) << line.label;
            EXPECT_LE(last.y, visible.top) << line.label;
        }
    }
    EXPECT_EQ(latitudes, (std::vector<std::string>{"35°30′", "35°40′", "35°50′"}));
    EXPECT_EQ(longitudes, (std::vector<std::string>{"139°05′", "139°10′", "139°15′", "139°20′", "139°25′",
                                                    "139°30′", "139°35′"}));
}

// A picture seen at a slant: the points follow a homography, so the fit is projective and bends nothing,
// but the lines converge; every vertex of a line lies on its latitude or longitude.
TEST(Graticule, ProjectiveLinesFollowTheFit) {
    const auto lonLat = [](double px, double py) {
        const double w = 1 + 2e-4 * px + 1e-4 * py;
        return Xy{139 + (1e-3 * px + 2e-4 * py) / w, 36 - (1e-4 * px + 1.2e-3 * py) / w};
    };
    std::vector<ControlPoint> points;
    for (const auto& [px, py] :
         {std::pair{0.0, 0.0}, {1000.0, 0.0}, {0.0, 800.0}, {1000.0, 800.0}, {400.0, 300.0}}) {
        const Xy at = lonLat(px, py);
        points.push_back({px, py, at.x, at.y, true, ""});
    }
    const PointFit fit = fitPoints(points, FitKind::Projective);
    const std::vector<GraticulePath> lines = graticule(fit, {0, 0, 1000, 800}, 0.5);
    const GraticuleSteps steps = graticuleSteps(fit, {0, 0, 1000, 800}, 0.5);
    int ofLatitude = 0, ofLongitude = 0;
    for (const GraticulePath& line : lines) {
        (line.ofLatitude ? ofLatitude : ofLongitude) += 1;
        for (const Xy& pixel : line.pixels) {
            Xy at;
            ASSERT_TRUE(fit.toDegrees(pixel, at));
            EXPECT_NEAR(line.ofLatitude ? at.y : at.x, line.degrees, 1e-9) << line.label;
        }
        const int step = line.ofLatitude ? steps.latitudeMinutes : steps.longitudeMinutes;
        EXPECT_EQ(line.label,
                  graticuleLabel(static_cast<int>(std::lround(line.degrees * 60)), step, line.ofLatitude));
    }
    EXPECT_GE(ofLatitude, 2);
    EXPECT_GE(ofLongitude, 2);
}

TEST(Graticule, NoFitDrawsNoLines) {
    const PointFit none;
    EXPECT_EQ(graticuleSteps(none, {0, 0, 100, 100}, 1.0).latitudeMinutes, 0);
    EXPECT_TRUE(graticule(none, {0, 0, 100, 100}, 1.0).empty());
}

TEST(Graticule, LabelsInDegreesAndMinutes) {
    const struct {
        int minutes, step;
        bool ofLatitude;
        const char* label;
    } cases[] = {
        {35 * 60 + 42, 1, true, "35°42′"}, {36 * 60, 10, true, "36°00′"},
        {36 * 60, 60, true, "36°"},        {-(33 * 60 + 30), 30, true, "-33°30′"},
        {-30, 30, false, "-0°30′"},        {0, 5, true, "0°00′"},
        {181 * 60, 60, false, "-179°"},    {-180 * 60, 60, false, "180°"},
        {540 * 60, 300, false, "180°"},    {-(139 * 60 + 5), 5, false, "-139°05′"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(graticuleLabel(c.minutes, c.step, c.ofLatitude), c.label) << c.minutes;
}

}  // namespace
}  // namespace bmputil
