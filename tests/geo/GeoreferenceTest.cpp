#include "geo/Georeference.h"

#include <gtest/gtest.h>

#include <optional>

#include "common/ExpectThrow.h"
#include "common/GdalFixtures.h"
#include "common/TempFolder.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

void expectEdges(const Georeference& actual, const Edges& expected, double tolerance) {
    EXPECT_NEAR(actual.top, expected.top, tolerance);
    EXPECT_NEAR(actual.left, expected.left, tolerance);
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance);
    EXPECT_NEAR(actual.right, expected.right, tolerance);
}

const char* const kName = "map.png";

TEST(GeoreferenceOf, GivesTheOuterEdges) {
    // 1000 × 800 pixels from 139°E, 36°N, 0.0001° a column and 0.000125° a row.
    const GeoTransform transform{139.0, 0.0001, 0.0, 36.0, 0.0, -0.000125};
    for (const char* crs : {"EPSG:4326", "+proj=longlat +datum=WGS84 +no_defs"}) {
        SCOPED_TRACE(crs);
        const Georeference edges = georeferenceOf(transform, crs, 1000, 800, kName);
        expectEdges(edges, {36.0, 139.0, 35.9, 139.1}, 1e-12);
        EXPECT_FALSE(edges.notice.has_value());
    }
    // WGS84 needs no conversion, so the numbers are the file's own.
    const Georeference exact =
        georeferenceOf({-122.5, 0.25, 0.0, 47.75, 0.0, -0.125}, "EPSG:4326", 4, 2, kName);
    EXPECT_EQ(exact.left, -122.5);
    EXPECT_EQ(exact.right, -121.5);
    EXPECT_EQ(exact.top, 47.75);
    EXPECT_EQ(exact.bottom, 47.5);
}

// Tokyo datum to WGS84 near Tokyo: about 11.6" north and 11.6" west, each corner by its own point.
TEST(GeoreferenceOf, ConvertsAnotherDatumPointByPoint) {
    const Georeference edges =
        georeferenceOf({139.0, 0.01, 0.0, 36.0, 0.0, -0.01}, "EPSG:4301", 100, 100, kName);
    expectEdges(edges, {36.0 + 0.00321, 139.0 - 0.00323, 35.0 + 0.00321, 140.0 - 0.00323}, 0.0004);
    EXPECT_NE(edges.top - 36.0, edges.bottom - 35.0);  // the shift differs between the two corners
    EXPECT_FALSE(edges.notice.has_value());
}

TEST(GeoreferenceOf, TakesNoSystemAsWgs84WithinRange) {
    const Georeference edges = georeferenceOf({-180.0, 1.0, 0.0, 90.0, 0.0, -1.0}, "", 360, 180, kName);
    expectEdges(edges, {90.0, -180.0, -90.0, 180.0}, 0.0);
    ASSERT_TRUE(edges.notice.has_value());
    EXPECT_EQ(edges.notice->japanese, "map.png には座標系の指定がないため、WGS84 の緯度・経度とみなしました");
    EXPECT_EQ(
        edges.notice->english,
        "map.png names no coordinate system: its coordinates were taken as WGS84 latitude and longitude");
}

TEST(GeoreferenceOf, RefusesWhatCannotGiveLatitudeAndLongitude) {
    const std::string notNorthUp = "ファイル map.png の位置情報は北が上ではありません (回転・傾斜・反転)";
    const std::string projected =
        "ファイル map.png は投影座標系で位置付けられています (緯度・経度にするには --warp を使います)";
    const std::string needsSystem =
        "ファイル map.png の位置情報には座標系がなく、緯度・経度の範囲を超えています (.prj "
        "ファイルが必要です)";
    const std::string notLatLon = "ファイル map.png の座標系は緯度・経度ではありません";
    const std::string noArea =
        "ファイル map.png の位置情報では地図に広さがありません (上端と下端、または左端と右端が一致します)";
    struct Case {
        const char* what;
        GeoTransform transform;
        const char* crs;
        std::string message;
    };
    const Case cases[] = {
        {"rotated", {139.0, 0.001, 0.0001, 36.0, 0.0001, -0.001}, "EPSG:4326", notNorthUp},
        {"sheared", {139.0, 0.001, 0.0001, 36.0, 0.0, -0.001}, "EPSG:4326", notNorthUp},
        {"mirrored", {139.0, -0.001, 0.0, 36.0, 0.0, -0.001}, "EPSG:4326", notNorthUp},
        {"upside down", {139.0, 0.001, 0.0, 36.0, 0.0, 0.001}, "EPSG:4326", notNorthUp},
        {"not a number", {139.0, 0.001, 0.0, std::nan(""), 0.0, -0.001}, "EPSG:4326", notNorthUp},
        {"UTM", {500000.0, 1.0, 0.0, 4000000.0, 0.0, -1.0}, "EPSG:32654", projected},
        {"Web Mercator", {0.0, 10.0, 0.0, 0.0, 0.0, -10.0}, "EPSG:3857", projected},
        {"geocentric", {0.0, 1.0, 0.0, 0.0, 0.0, -1.0}, "EPSG:4978", notLatLon},
        {"no system, metres", {500000.0, 1.0, 0.0, 4000000.0, 0.0, -1.0}, "", needsSystem},
        {"no system, past the pole", {0.0, 0.1, 0.0, 95.0, 0.0, -0.1}, "", needsSystem},
        {"no system, past 180", {170.0, 0.1, 0.0, 10.0, 0.0, -0.1}, "", needsSystem},
        {"no system, rows too fine to move", {139.0, 0.001, 0.0, 36.0, 0.0, -1e-320}, "", noArea},
        {"no system, columns too fine to move", {139.0, 1e-320, 0.0, 36.0, 0.0, -0.001}, "", noArea},
        {"WGS84, rows too fine to move", {139.0, 0.001, 0.0, 36.0, 0.0, -1e-18}, "EPSG:4326", noArea},
        {"Tokyo, columns too fine to move", {139.0, 1e-18, 0.0, 36.0, 0.0, -0.001}, "EPSG:4301", noArea},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_THROW_MSG(georeferenceOf(c.transform, c.crs, 200, 100, kName), EGeoreference, c.message);
    }
    EXPECT_THROW_MSG(georeferenceOf({0.0, 1.0, 0.0, 0.0, 0.0, -1.0}, "no such system", 2, 2, kName),
                     EGeoreference, notLatLon);
}

class ReadGeoreferenceTest : public testing::Test {
  protected:
    std::string at(const std::string& name) const { return (folder_.path() / name).string(); }
    void picture(const std::string& name, const char* driver, const RasterSetup& setup = {}) const {
        writeRaster(at(name), driver, blankRaster(100, 80, 3), {}, setup);
    }
    TempFolder folder_;
};

// The sample's place: 100 × 80 pixels from 139°E, 36°N to 139.1°E, 35.9°N.
constexpr Edges kSample{36.0, 139.0, 35.9, 139.1};
// Its world file: the centre of the upper-left pixel, half a pixel in from the edges.
const char* const kWorldFile = "0.001\n0\n0\n-0.00125\n139.0005\n35.999375\n";

TEST_F(ReadGeoreferenceTest, FindsEveryKindOfGeoreference) {
    struct Case {
        const char* picture;
        const char* driver;
        RasterSetup setup;
        std::vector<std::pair<const char*, std::string>> beside;  // files next to the picture
        bool notice;
    };
    const std::string oziMap =
        "OziExplorer Map Data File Version 2.2\nsample\nozi.png\n1 ,Map Code,\n"
        "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\nReserved 1\nReserved 2\nMagnetic Variation,,,E\n"
        "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\n"
        "Point01,xy,    0,    0,in, deg,  36, 0.0000,N, 139, 0.0000,E, grid,   ,           ,           ,N\n"
        "Point02,xy,  100,   80,in, deg,  35, 54.0000,N, 139, 6.0000,E, grid,   ,           ,           ,N\n"
        "Point03,xy,  100,    0,in, deg,  36, 0.0000,N, 139, 6.0000,E, grid,   ,           ,           ,N\n"
        "Point04,xy,    0,   80,in, deg,  35, 54.0000,N, 139, 0.0000,E, grid,   ,           ,           ,N\n"
        "Projection Setup,,,,,,,,,,\nIWH,Map Image Width/Height,100,80\n";
    const Case cases[] = {
        {"geotiff.tif", "GTiff", placedAt(139.0, 36.0, 0.001, -0.00125, "EPSG:4326"), {}, false},
        {"aux.png",
         "PNG",
         placedAt(139.0, 36.0, 0.001, -0.00125, "EPSG:4326"),
         {},
         false},  // in aux.png.aux.xml
        {"world.png", "PNG", {}, {{"world.pgw", kWorldFile}}, true},
        {"wld.png", "PNG", {}, {{"wld.wld", kWorldFile}}, true},
        {"world.jpg", "JPEG", {}, {{"world.jgw", kWorldFile}}, true},
        {"world.tif", "GTiff", {}, {{"world.tfw", kWorldFile}}, true},
        {"bitmap.bmp", "BMP", {}, {{"bitmap.bpw", kWorldFile}}, true},
        {"bitmap2.bmp", "BMP", {}, {{"bitmap2.wld", kWorldFile}}, true},
        {"prj.png",
         "PNG",
         {},
         {{"prj.pgw", kWorldFile},
          {"prj.prj",
           "GEOGCS[\"WGS 84\",DATUM[\"WGS_1984\",SPHEROID[\"WGS "
           "84\",6378137,298.257223563]],PRIMEM[\"Greenwich\",0],UNIT[\"degree\",0.0174532925199433]]"}},
         false},
        {"ozi.png", "PNG", {}, {{"ozi.map", oziMap}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        picture(c.picture, c.driver, c.setup);
        for (const auto& [name, text] : c.beside) writeFile(at(name), text);
        const std::optional<Georeference> found = readGeoreference(at(c.picture));
        ASSERT_TRUE(found.has_value());
        expectEdges(*found, kSample, 1e-9);
        EXPECT_EQ(found->notice.has_value(), c.notice);
    }
}

TEST_F(ReadGeoreferenceTest, ConvertsATokyoGeoTiff) {
    picture("tokyo.tif", "GTiff", placedAt(139.0, 36.0, 0.001, -0.00125, "EPSG:4301"));
    const std::optional<Georeference> found = readGeoreference(at("tokyo.tif"));
    ASSERT_TRUE(found.has_value());
    expectEdges(*found, {36.00321, 138.99677, 35.90321, 139.09677}, 0.0004);
}

TEST_F(ReadGeoreferenceTest, APictureWithoutOneHasNone) {
    picture("plain.png", "PNG");
    picture("plain.bmp", "BMP");
    EXPECT_FALSE(readGeoreference(at("plain.png")).has_value());
    EXPECT_FALSE(readGeoreference(at("plain.bmp")).has_value());
}

TEST_F(ReadGeoreferenceTest, RefusesARotatedWorldFileAndAProjectedPrj) {
    picture("turned.png", "PNG");
    writeFile(at("turned.pgw"), "0.001\n0.0002\n0.0002\n-0.00125\n139.0005\n35.999375\n");
    EXPECT_THROW(readGeoreference(at("turned.png")), EGeoreference);
    picture("utm.png", "PNG");
    writeFile(at("utm.pgw"), "10\n0\n0\n-10\n500005\n3999995\n");
    writeFile(at("utm.prj"), "EPSG:32654");
    EXPECT_THROW_MSG(readGeoreference(at("utm.png")), EGeoreference,
                     "ファイル " + at("utm.png") +
                         " は投影座標系で位置付けられています (緯度・経度にするには --warp を使います)");
}

// A .map that fails part-way leaves the picture without a georeference (and, under the sanitizers, without
// a leak of what the failed read already handed over).
TEST_F(ReadGeoreferenceTest, AnOziMapThatFailsGivesNone) {
    const std::string head =
        "OziExplorer Map Data File Version 2.2\nbroken\nbroken.png\n1 ,Map Code,\n"
        "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\nReserved 1\nReserved 2\n"
        "Magnetic Variation,,,E\n";
    const std::string point =
        "Point01,xy,    0,    0,in, deg,  36, 0.0000,N, 139, 0.0000,E, grid,   ,  ,  ,N\n";
    const std::pair<const char*, std::string> cases[] = {
        {"header only", head},
        {"unknown projection", head + "Map Projection,Latitude/LongituX,PolyCal,No,AutoCalOnly,No\n" + point},
        {"one point", head + "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No\n" + point},
    };
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        picture("broken.png", "PNG");
        writeFile(at("broken.map"), text);
        EXPECT_FALSE(readGeoreference(at("broken.png")).has_value());
    }
}

TEST_F(ReadGeoreferenceTest, AFileGdalCannotOpenIsAnError) {
    writeFile(at("text.png"), "not a picture");
    EXPECT_THROW(readGeoreference(at("text.png")), EPictureRead);
    writeFile(at("text.bmp"), "not a picture either");  // our own reader reports BMP files
    EXPECT_FALSE(readGeoreference(at("text.bmp")).has_value());
}

}  // namespace
}  // namespace bmputil
