// The map a placement is checked against, from a tile service or a tile package, and the picture placed on
// its grid.

#include "mapgen/CheckMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "common/GdalFixtures.h"
#include "common/TempFolder.h"
#include "common/TileServer.h"
#include "geo/ControlPoints.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

using namespace tiletest;

// Inside the tile server's source picture, whose red grows with longitude and green with southing.
constexpr Edges kArea{35.35, 139.1, 35.05, 139.5};

// The source's colours where the map's pixels lie: red and green within a few levels of the source's at
// each pixel's latitude and longitude, away from the area's edges.
void expectSourceColours(const Bitmap& map, const Edges& area) {
    for (int y = 4; y < map.height() - 4; y += map.height() / 7)
        for (int x = 4; x < map.width() - 4; x += map.width() / 7) {
            const double lon = area.left + (x + 0.5) * (area.right - area.left) / map.width();
            const double lat = area.top - (y + 0.5) * (area.top - area.bottom) / map.height();
            const std::uint8_t* p = map.row(y) + 3 * x;
            EXPECT_NEAR(p[2], (lon - kLeft) / (kWidth * kStep) * 255, 6) << x << ", " << y;
            EXPECT_NEAR(p[1], (kTop - lat) / (kHeight * kStep) * 255, 6) << x << ", " << y;
        }
}

class CheckMapTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GDALAllRegister();
        shared_ = new TempFolder;
        const fs::path source = shared_->path() / "source.tif";
        writeSource(source);
        for (int z = 8; z <= 11; ++z) writePyramid(source, shared_->path() / "pyramid", z);
        GDALDatasetH opened = GDALOpen(source.c_str(), GA_ReadOnly);
        translate((shared_->path() / "map.mbtiles").string(), opened,
                  {"-of", "MBTiles", "-co", "TILE_FORMAT=PNG"});
        GDALClose(opened);
    }
    static void TearDownTestSuite() { delete shared_; }

    TileService service() const {
        TileService service;
        service.source = server_.templ();
        service.cacheRoot = (work_.path() / "cache").string();
        service.userAgent = "bmputil-test";
        return service;
    }

    static TempFolder* shared_;
    TempFolder work_;
    TileServer server_{shared_->path() / "pyramid"};
};

TempFolder* CheckMapTest::shared_ = nullptr;

// The area's grid at the asked size, its pixels metres square, from the shallowest level that shows the
// area that large: 0.4° of longitude is 146 pixels wide at level 9, 291 at 10 and 582 at 11.
TEST_F(CheckMapTest, ServiceMapIsTheAreaFromTheShallowestLevelLargeEnough) {
    const struct {
        int maxSide, width, height, level;
    } cases[] = {{100, 100, 92, 9}, {256, 256, 235, 10}, {400, 400, 367, 11}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxSide);
        const std::size_t before = server_.log().size();
        const Bitmap map = checkMapOf(service(), kArea, c.maxSide);
        EXPECT_EQ(map.width(), c.width);
        EXPECT_EQ(map.height(), c.height);
        std::set<int> asked;
        const std::vector<std::string> log = server_.log();
        for (std::size_t i = before; i < log.size(); ++i)
            if (log[i].rfind("/tiles/", 0) == 0) asked.insert(std::atoi(log[i].c_str() + 7));
        EXPECT_EQ(asked, std::set<int>{c.level});
        expectSourceColours(map, kArea);
    }
}

TEST_F(CheckMapTest, PackageMapIsTheAreaCutOutOfIt) {
    const Bitmap map = checkMapOf(TilePackage{(shared_->path() / "map.mbtiles").string()}, kArea, 300);
    EXPECT_EQ(map.width(), 300);
    EXPECT_EQ(map.height(), 275);
    expectSourceColours(map, kArea);
}

TEST_F(CheckMapTest, NoMapOfAnAreaWithoutSizeNorOfAPicture) {
    EXPECT_TRUE(checkMapOf(service(), Edges{35.05, 139.1, 35.35, 139.5}, 256).empty());  // upside down
    EXPECT_TRUE(checkMapOf(service(), Edges{35.3, 139.1, 35.3, 139.5}, 256).empty());
    EXPECT_TRUE(server_.log().empty());
    EXPECT_THROW(checkMapOf(SinglePicture{"map.bmp"}, kArea, 256), EInvalidOperation);
}

// A 200 × 160 picture lying north-up at 0.005° a pixel from 36 N, 139 E, each pixel's blue its column and
// green its row, one pixel magenta; placed on a grid twice its area's size.
TEST(PlacedPicture, EachPixelShowsThePicturePixelUnderItsCentre) {
    Bitmap picture(200, 160);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 200; ++x) {
            std::uint8_t* p = picture.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x), p[1] = static_cast<std::uint8_t>(y), p[2] = 100;
        }
    std::copy_n(kOffPicture, 3, picture.row(20) + 3 * 85);
    std::vector<ControlPoint> points{
        {20, 20, 139.1, 35.9, true, ""}, {180, 20, 139.9, 35.9, true, ""}, {180, 140, 139.9, 35.3, true, ""}};
    const PointFit fit = fitPoints(points, FitKind::Affine);
    const Edges area{36.1, 138.9, 35.1, 140.1};  // 0.1° around the picture: 240 × 200 pixels at 0.005°
    const Bitmap placed = placedPictureOn(picture, fit, area, 480, 400);
    ASSERT_EQ(placed.width(), 480);
    ASSERT_EQ(placed.height(), 400);
    const struct {
        int x, y;
        std::vector<std::uint8_t> bgr;
    } cases[] = {
        {40, 40, {0, 0, 100}},        // the picture's top-left pixel
        {41, 41, {0, 0, 100}},        // its same pixel, the grid being twice as fine
        {42, 41, {1, 0, 100}},        // the next column
        {439, 359, {199, 159, 100}},  // its bottom-right pixel
        {39, 200, {255, 0, 255}},     // left of it
        {440, 200, {255, 0, 255}},    // right of it
        {240, 39, {255, 0, 255}},     // above it
        {240, 360, {255, 0, 255}},    // below it
        {210, 80, {254, 0, 255}},     // its magenta pixel, told from what lies off it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        const std::uint8_t* p = placed.row(c.y) + 3 * c.x;
        EXPECT_EQ(std::vector<std::uint8_t>(p, p + 3), c.bgr);
    }
}

// The picture of the test above, its outline spanning 139–140 E and 35.2–36 N.
TEST(PlacedArea, IsTheOutlinesSpanWidenedByTheMargin) {
    std::vector<ControlPoint> points{
        {20, 20, 139.1, 35.9, true, ""}, {180, 20, 139.9, 35.9, true, ""}, {180, 140, 139.9, 35.3, true, ""}};
    const PointFit fit = fitPoints(points, FitKind::Affine);
    const struct {
        double margin;
        Edges expected;
    } cases[] = {{0.0, {36, 139, 35.2, 140}}, {0.1, {36.08, 138.9, 35.12, 140.1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.margin);
        const std::optional<Edges> area = placedAreaOf(fit, 200, 160, c.margin);
        ASSERT_TRUE(area);
        EXPECT_NEAR(area->top, c.expected.top, 1e-9);
        EXPECT_NEAR(area->left, c.expected.left, 1e-9);
        EXPECT_NEAR(area->bottom, c.expected.bottom, 1e-9);
        EXPECT_NEAR(area->right, c.expected.right, 1e-9);
    }
}

}  // namespace
}  // namespace bmputil
