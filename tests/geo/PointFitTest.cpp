// Control points typed as text, and the fits through them: the affine fit against GDAL's own, a projective
// fit that recovers a known homography, refusals, and the warning that names a mistyped point.

#include <gdal.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "geo/ControlPoints.h"
#include "geo/PointFit.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The English text of what `parse` raises; empty when it raises nothing.
template <typename F>
std::string refusal(F parse) {
    // Only the call sits inside the try, and only Exception is caught, so any other exception
    // leaves the test and fails it rather than being read as the expected refusal.
    try {
        parse();
    } catch (const Exception& e) {
        return e.text().english;
    }
    // An empty result makes the callers' find checks fail, since it holds neither the quoted text
    // nor the reason.
    return {};
}

// Each case gives the expected latitude and longitude in decimal degrees: "35 42 00" is 35 + 42/60
// = 35.7, and "35:42:30" is 35 + 42.5/60. The label is the coordinate part rebuilt with single
// spaces around " / ", so the padding in the second case does not reach it.
TEST(ControlPointText, ReadsPixelAndCoordinatesInEveryAngleNotation) {
    const struct {
        const char* text;
        double pixelX, pixelY, latitude, longitude;
        const char* label;
    } cases[] = {
        {"412.5,318 = 35 42 00 / 139 41 00", 412.5, 318, 35.7, 139.0 + 41.0 / 60, "35 42 00 / 139 41 00"},
        {"  0 , 0.25  =  35:42:30  /  139:41:00 ", 0, 0.25, 35 + 42.5 / 60, 139 + 41.0 / 60,
         "35:42:30 / 139:41:00"},
        {"10,20 = 35°42′00″ / 139°41′00″", 10, 20, 35.7, 139 + 41.0 / 60, "35°42′00″ / 139°41′00″"},
        {"1e3,2 = -33.5 / 151.25", 1000, 2, -33.5, 151.25, "-33.5 / 151.25"},
        // A corner text may use "=" or "/" between its numbers; only one with white space around splits.
        {"5,6 = 35=42=00 / 139/41/00", 5, 6, 35.7, 139 + 41.0 / 60, "35=42=00 / 139/41/00"},
    };
    for (const auto& c : cases) {
        const ControlPoint point = parseControlPoint(c.text);
        EXPECT_DOUBLE_EQ(point.pixelX, c.pixelX) << c.text;
        EXPECT_DOUBLE_EQ(point.pixelY, c.pixelY) << c.text;
        // Latitude is checked against y and longitude against x, so a point stores east in x and
        // north in y, the reverse of the typed order.
        EXPECT_NEAR(point.y, c.latitude, 1e-12) << c.text;
        EXPECT_NEAR(point.x, c.longitude, 1e-12) << c.text;
        EXPECT_TRUE(point.enabled);
        EXPECT_EQ(point.label, c.label);
    }
}

// Every message must quote the whole text in single quotes and also carry the reason. The fourth
// case has "=" with no spaces around it, so it counts as having no separator at all.
TEST(ControlPointText, RefusesCornerTextsAndMalformedPointsSayingWhy) {
    const struct {
        const char* text;
        const char* why;
    } cases[] = {
        {"35 42 00", "there is no ' = '"},
        {"35:42:00", "there is no ' = '"},
        {"35°42′00″", "there is no ' = '"},
        {"412.5,318=35 42 00 / 139 41 00", "there is no ' = '"},
        {"412.5 318 = 35 42 00 / 139 41 00", "the pixel position is not two numbers 'x,y'"},
        {"412.5,318,2 = 35 / 139", "the pixel position is not two numbers 'x,y'"},
        {"x,318 = 35 / 139", "the pixel position is not two numbers 'x,y'"},
        {"1,2 = 35 42 00 139 41 00", "there is no ' / ' between latitude and longitude"},
        {"1,2 = 35 / 139 / 7", "more than one ' / '"},
        {"1,2 = N / 139", "the latitude holds no number"},
        {"1,2 = 35 / E", "the longitude holds no number"},
        {"1,2 = 139 41 00 / 35 42 00", "the latitude is beyond ±90°"},
    };
    for (const auto& c : cases) {
        const std::string message = refusal([&] { parseControlPoint(c.text); });
        EXPECT_NE(message.find(std::string("'") + c.text + "'"), std::string::npos) << message;
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
}

// With the second argument true the ±90° limit is lifted, and the two numbers are kept exactly as
// typed.
TEST(ControlPointText, NorthingAndEastingInANamedSystemMayPassNinetyDegrees) {
    const ControlPoint point = parseControlPoint("3,4 = 3950000 / 700000.5", true);
    EXPECT_EQ(point.y, 3950000.0);
    EXPECT_EQ(point.x, 700000.5);
}

// Points placed by a known map from pixels to degrees, with small errors added in pixels.
std::vector<ControlPoint> pointsThrough(const std::array<double, 6>& transform,
                                        const std::vector<std::array<double, 2>>& pixels,
                                        const std::vector<std::array<double, 2>>& errors = {}) {
    // The coordinates come from the exact pixel through the transform, and only the recorded pixel
    // is moved by the error, as if the point were clicked a little off. A non-empty errors list
    // must be as long as pixels.
    std::vector<ControlPoint> points;
    for (std::size_t i = 0; i < pixels.size(); ++i) {
        const auto [px, py] = pixels[i];
        ControlPoint point;
        point.pixelX = px + (errors.empty() ? 0.0 : errors[i][0]);
        point.pixelY = py + (errors.empty() ? 0.0 : errors[i][1]);
        // The transform is in GDAL geotransform order. For kLeaning at pixel (100, 80), x = 139.68
        // + 100·2.2e-5 + 80·6e-7 = 139.682248 and y = 35.72 + 100·5e-7 − 80·1.8e-5 = 35.71861.
        point.x = transform[0] + px * transform[1] + py * transform[2];
        point.y = transform[3] + px * transform[4] + py * transform[5];
        // std::to_string prints six decimals, so that point's label reads "35.718610 /
        // 139.682248".
        point.label = std::to_string(point.y) + " / " + std::to_string(point.x);
        points.push_back(point);
    }
    return points;
}

// A map leaning by a little, 2 m pixels at 35.7°N.
constexpr std::array<double, 6> kLeaning{139.68, 2.2e-5, 6e-7, 35.72, 5e-7, -1.8e-5};
// Six pixels spread over a 1000 × 800 picture, four near the corners and two inside, leaving every
// fit points to spare; the errors below are at most half a pixel on each axis.
const std::vector<std::array<double, 2>> kSix{{100, 80},  {900, 60},  {880, 700},
                                              {120, 720}, {500, 400}, {300, 600}};
const std::vector<std::array<double, 2>> kErrors{{0.4, -0.3},  {-0.2, 0.5}, {0.3, 0.1},
                                                 {-0.5, -0.2}, {0.1, 0.3},  {0.2, -0.4}};

// Only the start of the reason is pinned down; its tail after "leaves " is copied back from the
// reason itself, so the RMSE figure it quotes is not checked.
TEST(PointFit, AffineFitAndItsRmseEqualGdals) {
    const std::vector<ControlPoint> points = pointsThrough(kLeaning, kSix, kErrors);
    const PointFit fit = fitPoints(points, std::nullopt);
    EXPECT_EQ(fit.kind, FitKind::Affine);
    EXPECT_EQ(fit.reason.english, "three or more points: an affine fit (a projective fit leaves " +
                                      fit.reason.english.substr(fit.reason.english.find("leaves ") + 7));

    // GDAL_GCP's fields are id, info, pixel, line, x, y, z. TRUE lets GDALGCPsToGeoTransform
    // return a fit that misses the points, as any fit must once errors are added.
    std::vector<GDAL_GCP> gcps(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        gcps[i] =
            GDAL_GCP{nullptr, nullptr, points[i].pixelX, points[i].pixelY, points[i].x, points[i].y, 0.0};
    std::array<double, 6> gdal{};
    ASSERT_TRUE(GDALGCPsToGeoTransform(static_cast<int>(gcps.size()), gcps.data(), gdal.data(), TRUE));
    std::array<double, 6> inverse{};
    // The inverse sends coordinates back to pixels for the pixel RMSE below.
    ASSERT_TRUE(GDALInvGeoTransform(gdal.data(), inverse.data()));

    // The four picture corners lie outside the points, so agreement there checks the whole
    // transform and not only the points.
    for (const auto& [px, py] :
         std::vector<std::array<double, 2>>{{0, 0}, {1000, 0}, {1000, 800}, {0, 800}}) {
        Xy ours;
        ASSERT_TRUE(fit.toDegrees({px, py}, ours));
        EXPECT_NEAR(ours.x, gdal[0] + px * gdal[1] + py * gdal[2], 1e-11);
        EXPECT_NEAR(ours.y, gdal[3] + px * gdal[4] + py * gdal[5], 1e-11);
    }
    // Metres: GDAL's placement of each recorded pixel and the given coordinates both go through
    // fit.frame; pixels: the given coordinates go back through GDAL's inverse. Each sum of squares
    // is divided by the six points.
    double metres = 0.0, pixels = 0.0;
    for (const ControlPoint& point : points) {
        const Xy placed = fit.frame.toMetres({gdal[0] + point.pixelX * gdal[1] + point.pixelY * gdal[2],
                                              gdal[3] + point.pixelX * gdal[4] + point.pixelY * gdal[5]});
        const Xy given = fit.frame.toMetres({point.x, point.y});
        metres += std::pow(std::hypot(placed.x - given.x, placed.y - given.y), 2);
        const double px = inverse[0] + point.x * inverse[1] + point.y * inverse[2];
        const double py = inverse[3] + point.x * inverse[4] + point.y * inverse[5];
        pixels += std::pow(std::hypot(px - point.pixelX, py - point.pixelY), 2);
    }
    EXPECT_NEAR(fit.rmseMetres, std::sqrt(metres / 6), 1e-6);
    EXPECT_NEAR(fit.rmsePixels, std::sqrt(pixels / 6), 1e-6);
    EXPECT_GT(fit.rmsePixels, 0.1);  // the errors are seen
    EXPECT_TRUE(fit.warnings.empty());
    // Every residual must carry a left-out figure when six points leave five to fit; the 0.999
    // factor allows for rounding when the two are equal.
    for (const PointResidual& residual : fit.residuals) {
        ASSERT_TRUE(residual.leftOutPixels);
        EXPECT_GE(*residual.leftOutPixels, residual.pixels * 0.999);  // a point left out is placed worse
    }
}

TEST(PointFit, NamesAMistypedPoint) {
    std::vector<ControlPoint> points = pointsThrough(kLeaning, kSix, kErrors);
    points[3].y += 1.0 / 60 / 60 * 20;  // twenty seconds off: about 600 m, 340 px
    // The label is replaced so the warning quotes this text; the point is index 3 in the list but
    // "point 4" in the message, counted from 1.
    points[3].label = "35 42 00 / 139 41 00";
    const PointFit fit = fitPoints(points, std::nullopt);
    // Exactly one warning: the mistyped point must not bring warnings about the five good points.
    ASSERT_EQ(fit.warnings.size(), 1u);
    const std::string& warning = fit.warnings[0].english;
    EXPECT_EQ(warning.rfind("point 4 (35 42 00 / 139 41 00) lies ", 0), 0u) << warning;
    EXPECT_NE(warning.find(" px from where the others put it: mistyped?"), std::string::npos) << warning;
    EXPECT_EQ(fit.warnings[0].japanese.rfind("点 4 (35 42 00 / 139 41 00) は", 0), 0u);
    EXPECT_EQ(fit.suspects, std::vector<std::size_t>{3});  // the window marks it by its place in the list
}

// With no kind asked, two points get the north-up fit, so two points sharing a pixel row or column
// give it no scale on one axis. The three points on one diagonal make the affine columns
// dependent, and six points are too few for the spline.
TEST(PointFit, RefusesTooFewPointsAndPointsSharingARowOrColumn) {
    const auto two = [](std::array<double, 2> a, std::array<double, 2> b) {
        return pointsThrough(kLeaning, {a, b});
    };
    const struct {
        std::vector<ControlPoint> points;
        std::optional<FitKind> kind;
        const char* why;
    } cases[] = {
        {two({10, 50}, {400, 50}), std::nullopt,
         "Control points 1 and 2 lie on one row of the picture, which fixes no north-south scale"},
        {two({10, 50}, {10, 500}), std::nullopt,
         "Control points 1 and 2 lie on one column of the picture, which fixes no east-west scale"},
        {pointsThrough(kLeaning, {{10, 50}}), std::nullopt,
         "Only 1 control points are in use; the north-up fit needs at least 2"},
        {two({10, 50}, {400, 500}), FitKind::Affine,
         "Only 2 control points are in use; the affine fit needs at least 3"},
        {pointsThrough(kLeaning, {{0, 0}, {100, 100}, {200, 200}}), FitKind::Affine,
         "The control points fix no affine placement"},
        {pointsThrough(kLeaning, kSix), FitKind::Spline, "the thin-plate spline fit needs at least 10"},
    };
    for (const auto& c : cases) {
        const std::string message = refusal([&] { fitPoints(c.points, c.kind); });
        EXPECT_NE(message.find(c.why), std::string::npos) << message;
    }
}

// The disabled point is dropped before fitting: five points are used, the RMSE stays near zero
// despite a full degree of error, and index 2 never appears among the residuals.
TEST(PointFit, LeftOutPointsDoNotCount) {
    std::vector<ControlPoint> points = pointsThrough(kLeaning, kSix);
    points[2].enabled = false;
    points[2].x += 1.0;  // far off, but not used
    const PointFit fit = fitPoints(points, std::nullopt);
    EXPECT_EQ(fit.used.size(), 5u);
    EXPECT_LT(fit.rmsePixels, 1e-6);
    for (const PointResidual& residual : fit.residuals) EXPECT_NE(residual.point, 2u);
}

// A photo: pixels through a homography of latitude and longitude.
std::vector<ControlPoint> photoPoints(const std::vector<std::array<double, 2>>& lonLat) {
    // u and v count 1e-4° steps east of 139.68 and south of 35.72. At (139.75, 35.66), u = 700, v
    // = 600 and w = 1.4, so the pixel is (920/1.4, 510/1.4) ≈ (657.14, 364.29). Labels are left
    // empty.
    std::vector<ControlPoint> points;
    for (const auto& [lon, lat] : lonLat) {
        const double u = (lon - 139.68) * 1e4, v = (35.72 - lat) * 1e4;
        const double w = 1.0 + 0.0004 * u + 0.0002 * v;
        ControlPoint point;
        point.pixelX = (1.1 * u + 0.2 * v + 30.0) / w;
        point.pixelY = (-0.1 * u + 0.9 * v + 40.0) / w;
        point.x = lon, point.y = lat;
        points.push_back(point);
    }
    return points;
}

// A homography has eight unknowns, so four points give exactly as many equations as it needs.
// Asking for the projective kind forces it through all four; the fifth, inner point is what lets
// the automatic choice take it.
TEST(PointFit, ProjectiveFitRecoversAPhotosPerspectiveAndIsChosenWithFivePoints) {
    const std::vector<std::array<double, 2>> corners{
        {139.68, 35.72}, {139.75, 35.72}, {139.75, 35.66}, {139.68, 35.66}};
    std::vector<std::array<double, 2>> five = corners;
    five.push_back({139.71, 35.70});

    const PointFit four = fitPoints(photoPoints(corners), std::nullopt);
    EXPECT_EQ(four.kind, FitKind::Affine) << "perspective is never guessed from four points";
    const PointFit asked = fitPoints(photoPoints(corners), FitKind::Projective);
    EXPECT_LT(asked.rmsePixels, 1e-6);
    EXPECT_EQ(asked.reason.english, "the projective fit was asked for");

    const PointFit chosen = fitPoints(photoPoints(five), std::nullopt);
    EXPECT_EQ(chosen.kind, FitKind::Projective);
    EXPECT_EQ(chosen.reason.english.rfind("a projective fit leaves less than half the affine fit's RMSE", 0),
              0u);
    EXPECT_LT(chosen.rmsePixels, 1e-6);
    // Anywhere on the photo, not only at the points.
    const std::vector<ControlPoint> check = photoPoints({{139.735, 35.665}, {139.69, 35.71}});
    // The check points are not among the fit points, and toPixel runs the fit from coordinates
    // back to pixels.
    for (const ControlPoint& point : check) {
        Xy pixel;
        ASSERT_TRUE(chosen.toPixel({point.x, point.y}, pixel));
        EXPECT_NEAR(pixel.x, point.pixelX, 1e-6);
        EXPECT_NEAR(pixel.y, point.pixelY, 1e-6);
    }
}

TEST(PointFit, NamesAMistypedPointOfAPhoto) {
    std::vector<ControlPoint> points = photoPoints({{139.68, 35.72},
                                                    {139.75, 35.72},
                                                    {139.75, 35.66},
                                                    {139.68, 35.66},
                                                    {139.71, 35.70},
                                                    {139.73, 35.68},
                                                    {139.69, 35.67}});
    for (ControlPoint& point : points)
        point.label = coordinateText(point.y) + " / " + coordinateText(point.x);
    // Ten seconds is about 0.00278°, close to 28 steps of u, enough that the other six points
    // single this one out.
    points[5].x += 10.0 / 3600;  // ten seconds east
    const PointFit fit = fitPoints(points, FitKind::Projective);
    ASSERT_EQ(fit.warnings.size(), 1u);
    EXPECT_EQ(fit.warnings[0].english.rfind("point 6 (35.68 / 139.73) lies ", 0), 0u)
        << fit.warnings[0].english;
}

// This transform has no turn, and two points fix scale and origin on each axis; the homography's
// cross terms at [1] and [3] must come out exactly zero.
TEST(PointFit, TwoPointsGiveANorthUpFitThroughBoth) {
    std::vector<ControlPoint> points =
        pointsThrough({139.5, 2e-5, 0, 35.8, 0, -1.5e-5}, {{10, 20}, {900, 700}});
    const PointFit fit = fitPoints(points, std::nullopt);
    EXPECT_EQ(fit.kind, FitKind::NorthUp);
    ASSERT_TRUE(fit.homography);
    EXPECT_EQ((*fit.homography)[1], 0.0);
    EXPECT_EQ((*fit.homography)[3], 0.0);
    Xy corner;
    ASSERT_TRUE(fit.toDegrees({0, 0}, corner));
    EXPECT_NEAR(corner.x, 139.5, 1e-12);
    EXPECT_NEAR(corner.y, 35.8, 1e-12);
    // Leaving one of two points out leaves too few to fit, so there is no left-out figure.
    EXPECT_TRUE(fit.residuals[0].leftOutPixels == std::nullopt);  // no point to spare
}

// Three points give an affine fit that keeps the turn. Over 800 rows x moves by turn·800/2e-5
// pixels: 0.05 px and 0.3 px in the second and third cases, and 20.8 px in the last.
TEST(PointFit, IsCutAsItIsOnlyWhenNorthUpWithinATenthOfAPixelAtEveryCorner) {
    const struct {
        double turn;  // degrees of x per row, as a scan turned a little
        bool northUp;
    } cases[] = {{0.0, true}, {2e-5 * 0.05 / 800, true}, {2e-5 * 0.3 / 800, false}, {2e-5 * 0.026, false}};
    for (const auto& c : cases) {
        const std::array<double, 6> placement{139.5, 2e-5, c.turn, 35.8, 0.0, -1.5e-5};
        const PointFit fit =
            fitPoints(pointsThrough(placement, {{10, 20}, {900, 40}, {500, 700}}), std::nullopt);
        const std::optional<Edges> edges = northUpEdges(fit, 1000, 800);
        EXPECT_EQ(edges.has_value(), c.northUp) << c.turn;
        // Edge values are checked only for the untouched map; the slightly turned case that passes
        // is checked only for passing.
        if (!edges || c.turn != 0.0) continue;
        EXPECT_NEAR(edges->top, 35.8, 1e-12);
        EXPECT_NEAR(edges->left, 139.5, 1e-12);
        EXPECT_NEAR(edges->bottom, 35.8 - 800 * 1.5e-5, 1e-12);
        EXPECT_NEAR(edges->right, 139.5 + 1000 * 2e-5, 1e-12);
    }
}

// A is row-major, 4 rows by 2 columns, holding 1 and x. The normal equations 4a + 6b = 26 and 6a +
// 14b = 53.8 give b = 2.96 and a = 2.06. In the second system the second column is twice the
// first, so no solution is returned.
TEST(LeastSquares, SolvesOverdeterminedSystemsAndRefusesDependentColumns) {
    // y = 2 + 3x through four points with errors that cancel.
    const auto line = leastSquares({1, 0, 1, 1, 1, 2, 1, 3}, {2.1, 4.9, 8.1, 10.9}, 4, 2);
    ASSERT_TRUE(line);
    EXPECT_NEAR((*line)[0], 2.06, 1e-12);
    EXPECT_NEAR((*line)[1], 2.96, 1e-12);
    EXPECT_FALSE(leastSquares({1, 2, 2, 4, 3, 6}, {1, 2, 3}, 3, 2));
}

}  // namespace
}  // namespace bmputil
