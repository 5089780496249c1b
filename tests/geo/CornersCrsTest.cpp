#include "geo/Crs.h"

#include <string>
#include <vector>

#include "common/ExpectThrow.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"
#include "mapgen/PreparedRun.h"
#include "support/Exceptions.h"
#include "support/NumberText.h"

namespace bmputil {
namespace {

struct CrsCase {
    const char* crs;
    Edges typed, expected;
    double tolerance;
};

// Expected values from the systems' definitions: the Tokyo datum lies about 11.6" south and east of WGS84
// around Tokyo; UTM zone 54N's central meridian is 141°E and its false easting 500 km, so a point there on
// the equator is 0°N 141°E, and 100 km east of it lies 100 km ÷ (111.32 km × 0.9996) ≈ 0.8986° east.
const CrsCase kCases[] = {
    {"EPSG:4326", {36.5, 139.25, 35.75, 140.125}, {36.5, 139.25, 35.75, 140.125}, 0.0},
    {"+proj=longlat +datum=WGS84", {-33.0, 151.0, -34.0, 152.0}, {-33.0, 151.0, -34.0, 152.0}, 0.0},
    {"EPSG:4301", {35.68, 139.76, 35.66, 139.78}, {35.6832, 139.7568, 35.6632, 139.7768}, 3e-4},
    {"EPSG:32654", {0.0, 500000.0, 0.0, 600000.0}, {0.0, 141.0, 0.0, 141.8986}, 1e-4},
    // Across ±180 the longitudes run on past 180 (gdaltransform gives them wrapped to −180): Fiji 1986
    // shifts 179.9999° to 180.000054°, and UTM zone 60S (central meridian 177°E) puts 400 km east of
    // it on the equator at 180.592327°.
    {"EPSG:4720", {-16.5, 179.7, -16.8, 179.9999}, {-16.499962, 179.700154, -16.799962, 180.000054}, 1e-6},
    {"EPSG:32760", {10000000.0, 500000.0, 10000000.0, 900000.0}, {0.0, 177.0, 0.0, 180.592327}, 1e-6},
};

TEST(CornersCrs, ConvertsEachCornerPoint) {
    for (const CrsCase& c : kCases) {
        SCOPED_TRACE(c.crs);
        const Edges wgs84 = cornersToWgs84(c.typed, c.crs);
        EXPECT_NEAR(wgs84.top, c.expected.top, c.tolerance);
        EXPECT_NEAR(wgs84.left, c.expected.left, c.tolerance);
        EXPECT_NEAR(wgs84.bottom, c.expected.bottom, c.tolerance);
        EXPECT_NEAR(wgs84.right, c.expected.right, c.tolerance);
    }
}

// Corners typed in another system are converted and nothing else: a picture whose world file, read, would
// bring the notice that WGS84 was assumed is cut at the converted corners without a notice.
TEST(CornersCrs, ConversionGivesNoNotice) {
    const TempFolder folder;
    const std::filesystem::path picture = folder.path() / "map.bmp";
    writeFile(picture, bmp24File(mapLikePicture(40, 30)));
    writeFile(folder.path() / "map.bpw", "0.001\n0\n0\n-0.001\n139.0005\n35.9995\n");
    for (const CrsCase& c : kCases) {
        SCOPED_TRACE(c.crs);
        MapRequest request;
        request.source = SinglePicture{picture.string()};
        request.folder = folder.path();
        request.cols = countOf("2");
        request.rows = countOf("2");
        const TypedCorners typed =
            typedCorners({formatShortest(c.typed.top), formatShortest(c.typed.left),
                          formatShortest(c.typed.bottom), formatShortest(c.typed.right)});
        request.placement = CornersInCrs{typed, c.crs};
        std::vector<std::string> notices;
        const PreparedRun run =
            prepare(request, [&notices](const LocalizedText& notice) { notices.push_back(notice.english); });
        EXPECT_EQ(notices, std::vector<std::string>{});
        EXPECT_NEAR(run.plan.edges.top, c.expected.top, c.tolerance);
        EXPECT_NEAR(run.plan.edges.left, c.expected.left, c.tolerance);
        EXPECT_NEAR(run.plan.edges.bottom, c.expected.bottom, c.tolerance);
        EXPECT_NEAR(run.plan.edges.right, c.expected.right, c.tolerance);
    }
}

// The same picture placed by its own world file brings that notice: told as the source opens, and kept
// with it.
TEST(CornersCrs, PictureCornersBringTheAssumedSystemsNotice) {
    const TempFolder folder;
    const std::filesystem::path picture = folder.path() / "map.bmp";
    writeFile(picture, bmp24File(mapLikePicture(40, 30)));
    writeFile(folder.path() / "map.bpw", "0.001\n0\n0\n-0.001\n139.0005\n35.9995\n");
    MapRequest request;
    request.source = SinglePicture{picture.string()};
    request.placement = CornersFromPicture{};
    std::vector<std::string> told;
    const OpenedSource opened =
        open(request, [&told](const LocalizedText& notice) { told.push_back(notice.english); });
    ASSERT_EQ(told.size(), 1u);
    ASSERT_EQ(opened.notices.size(), 1u);
    EXPECT_EQ(opened.notices[0].english, told[0]);
    ASSERT_TRUE(opened.facts.edges.has_value());
    EXPECT_DOUBLE_EQ(opened.facts.edges->top, 36.0);
    EXPECT_DOUBLE_EQ(opened.facts.edges->left, 139.0);
}

TEST(CornersCrs, RefusesWhatPROJDoesNotKnow) {
    const struct {
        const char* crs;
        const char* message;
    } cases[] = {
        {"EPSG:999999", "座標系 'EPSG:999999' は不明です"},
        {"Tokyo please", "座標系 'Tokyo please' は不明です"},
        {"", "座標系 '' は不明です"},
        {"/etc/hostname", "座標系 '/etc/hostname' は不明です"},
    };
    const Edges typed{36.0, 139.0, 35.0, 140.0};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.crs);
        EXPECT_THROW_MSG(cornersToWgs84(typed, c.crs), ECornersCrs, c.message);
    }
}

TEST(CornersCrs, MessagesInEnglishToo) {
    try {
        cornersToWgs84(Edges{0, 0, 0, 0}, "EPSG:999999");
        FAIL() << "no error";
    } catch (const ECornersCrs& e) {
        EXPECT_EQ(e.message(Language::English), "Unknown coordinate system 'EPSG:999999'");
    }
}

}  // namespace
}  // namespace bmputil
