/*
 * Tests for georeferenceOf and readGeoreference. georeferenceOf turns a GDAL geotransform, a
 * coordinate-system string, a picture size and a name into outer edges in WGS84 latitude and
 * longitude, with an optional bilingual notice. readGeoreference finds a picture's placement in
 * the picture itself or in files beside it (world file, .prj, .aux.xml, OziExplorer .map). It
 * gives no value when there is none and throws EGeoreference or EPictureRead when a placement
 * cannot be used or read. Expected errors are checked either by exact message text or by an
 * Advised kind with its arguments.
 */
#include "geo/Georeference.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "GeoFixtures.h"
#include "common/ExpectThrow.h"
#include "common/GdalFixtures.h"
#include "common/TempFolder.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// Checks each of the four edges on its own within `tolerance`, so a failure names the edge that is
// off. The Edges literals in this file list the edges as top, left, bottom, right.
void expectEdges(const Georeference& actual, const Edges& expected, double tolerance) {
    EXPECT_NEAR(actual.top, expected.top, tolerance);
    EXPECT_NEAR(actual.left, expected.left, tolerance);
    EXPECT_NEAR(actual.bottom, expected.bottom, tolerance);
    EXPECT_NEAR(actual.right, expected.right, tolerance);
}

// The name handed to georeferenceOf is the one its messages and notices quote, which is why the
// expected texts below contain "map.png".
const char* const kName = "map.png";

TEST(GeoreferenceOf, GivesTheOuterEdges) {
    // 1000 × 800 pixels from 139°E, 36°N, 0.0001° a column and 0.000125° a row.
    const GeoTransform transform{139.0, 0.0001, 0.0, 36.0, 0.0, -0.000125};
    // An EPSG code and a PROJ string for the same WGS84 system must give the same edges: right =
    // 139.0 + 1000 × 0.0001 = 139.1, and bottom = 36.0 − 800 × 0.000125 = 35.9.
    for (const char* crs : {"EPSG:4326", "+proj=longlat +datum=WGS84 +no_defs"}) {
        SCOPED_TRACE(crs);
        const Georeference edges = georeferenceOf(transform, crs, 1000, 800, kName);
        expectEdges(edges, {36.0, 139.0, 35.9, 139.1}, 1e-12);
        EXPECT_FALSE(edges.notice.has_value());
    }
    // WGS84 needs no conversion, so the numbers are the file's own.
    const Georeference exact =
        georeferenceOf({-122.5, 0.25, 0.0, 47.75, 0.0, -0.125}, "EPSG:4326", 4, 2, kName);
    // Exact equality only holds because every value here is a binary fraction: −122.5 + 4 × 0.25 =
    // −121.5 and 47.75 − 2 × 0.125 = 47.5. No rounding enters, so any extra conversion step would
    // show up as a mismatch.
    EXPECT_EQ(exact.left, -122.5);
    EXPECT_EQ(exact.right, -121.5);
    EXPECT_EQ(exact.top, 47.75);
    EXPECT_EQ(exact.bottom, 47.5);
}

// Tokyo datum to WGS84 near Tokyo: about 11.6" north and 11.6" west, each corner by its own point.
TEST(GeoreferenceOf, ConvertsAnotherDatumPointByPoint) {
    // 100 pixels of 0.01° make a one-degree square from 139°E, 36°N. The 0.0004 tolerance allows
    // for the datum shift being known only to about 11.6″ (0.00321° ≈ 11.56″, 0.00323° ≈ 11.63″).
    const Georeference edges =
        georeferenceOf({139.0, 0.01, 0.0, 36.0, 0.0, -0.01}, "EPSG:4301", 100, 100, kName);
    expectEdges(edges, {36.0 + 0.00321, 139.0 - 0.00323, 35.0 + 0.00321, 140.0 - 0.00323}, 0.0004);
    // If the whole box were moved by one offset, both differences would be equal. Requiring them
    // to differ shows that each corner is converted separately.
    EXPECT_NE(edges.top - 36.0, edges.bottom - 35.0);  // the shift differs between the two corners
    EXPECT_FALSE(edges.notice.has_value());
}

TEST(GeoreferenceOf, TakesNoSystemAsWgs84WithinRange) {
    // The whole globe, with zero tolerance: edges exactly at ±90 and ±180 still count as within
    // range when no system is named.
    const Georeference edges = georeferenceOf({-180.0, 1.0, 0.0, 90.0, 0.0, -1.0}, "", 360, 180, kName);
    expectEdges(edges, {90.0, -180.0, -90.0, 180.0}, 0.0);
    // The assumed-WGS84 notice is the only notice here, and the test pins its exact wording in
    // both languages.
    ASSERT_TRUE(edges.notice.has_value());
    EXPECT_EQ(edges.notice->japanese, "map.png には座標系の指定がないため、WGS84 の緯度・経度とみなしました");
    EXPECT_EQ(
        edges.notice->english,
        "map.png names no coordinate system: its coordinates were taken as WGS84 latitude and longitude");
}

TEST(GeoreferenceOf, RefusesWhatCannotGiveLatitudeAndLongitude) {
    // Expected errors are of two kinds: AdvisedFacts, built from an Advised kind and its arguments
    // and checked with EXPECT_THROW_FACTS, and plain message texts checked with EXPECT_THROW_MSG.
    const AdvisedFacts notNorthUp{Advised::NotNorthUp, {"map.png"}};
    const std::string notFinite = "ファイル map.png の位置情報に数でない値 (NaN または無限大) があります";
    const AdvisedFacts projected{Advised::Projected, {"map.png"}};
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
        std::variant<std::string, AdvisedFacts> error;
    };
    // Worked numbers for some cases, with a 200 × 100 picture. For "turned by 0.2 pixels", the
    // column term 0.2 × 0.001 / 200 moves latitude by 0.2 × 0.001 across 200 columns, which is 0.2
    // rows of 0.001°. That exceeds the 0.1 pixels accepted later, so it is refused. For the "too
    // fine" cases, 100 × −1e-320 or 100 × −1e-18 added to 36.0 rounds back to 36.0 exactly, so top
    // equals bottom. The infinite case has no system, yet its expected error is the not-finite
    // message rather than needsSystem.
    const Case cases[] = {
        {"rotated", {139.0, 0.001, 0.0001, 36.0, 0.0001, -0.001}, "EPSG:4326", notNorthUp},
        {"sheared", {139.0, 0.001, 0.0001, 36.0, 0.0, -0.001}, "EPSG:4326", notNorthUp},
        {"mirrored", {139.0, -0.001, 0.0, 36.0, 0.0, -0.001}, "EPSG:4326", notNorthUp},
        {"upside down", {139.0, 0.001, 0.0, 36.0, 0.0, 0.001}, "EPSG:4326", notNorthUp},
        {"turned by 0.2 pixels",
         {139.0, 0.001, 0.0, 36.0, 0.2 * 0.001 / 200, -0.001},
         "EPSG:4326",
         notNorthUp},
        {"not a number", {139.0, 0.001, 0.0, std::nan(""), 0.0, -0.001}, "EPSG:4326", notFinite},
        {"infinite", {139.0, 0.001, -HUGE_VAL, 36.0, 0.0, -0.001}, "", notFinite},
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
    // Each case runs under its own trace label, so a failure names the case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The variant chooses the check: AdvisedFacts are compared as facts, and anything else is
        // compared as the exact message.
        if (const auto* advised = std::get_if<AdvisedFacts>(&c.error))
            EXPECT_THROW_FACTS(georeferenceOf(c.transform, c.crs, 200, 100, kName), EGeoreference, *advised);
        else
            EXPECT_THROW_MSG(georeferenceOf(c.transform, c.crs, 200, 100, kName), EGeoreference,
                             std::get<std::string>(c.error));
    }
    // An unreadable system string gets its own message, with GDAL's reason in English inside the
    // parentheses.
    EXPECT_THROW_MSG(georeferenceOf({0.0, 1.0, 0.0, 0.0, 0.0, -1.0}, "no such system", 2, 2, kName),
                     EGeoreference, "map.png の座標系を読み取れません (not a coordinate system GDAL knows)");
}

// Rotation terms that the writing tool's rounding left (1e-20, 6e-10) move no corner by more than 0.1
// pixels when dropped: the picture is north-up, and the notice says so.
TEST(GeoreferenceOf, TakesALeanOfRoundingAsNorthUp) {
    // In GDAL's transform, rowTerm goes into index 2 (longitude change per row) and columnTerm
    // into index 4 (latitude change per column).
    struct Case {
        const char* what;
        double rowTerm, columnTerm;  // the two rotation terms
        const char* pixels;          // how far the farthest corner moves without them
    };
    // With 1000 × 800 pixels of 0.0001° by 0.000125°: 1e-20 per row × 800 rows = 8e-18°, or 8e-14
    // columns. −6e-10 × 1000 columns = 6e-7°, or 0.0048 rows. The third case puts exactly 0.1
    // pixels on both axes, the largest lean that is still accepted.
    const Case cases[] = {
        {"1e-20 per row", 1e-20, 0.0, "8e-14"},
        {"6e-10 per column", 0.0, -6e-10, "0.0048"},
        {"both, 0.1 pixels at a corner", 0.1 * 0.0001 / 800, 0.1 * 0.000125 / 1000, "0.1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The edges are expected to match the unrotated placement, so the rotation terms are
        // dropped rather than folded into the corners.
        const Georeference edges = georeferenceOf({139.0, 0.0001, c.rowTerm, 36.0, c.columnTerm, -0.000125},
                                                  "EPSG:4326", 1000, 800, kName);
        expectEdges(edges, {36.0, 139.0, 35.9, 139.1}, 1e-12);
        ASSERT_TRUE(edges.notice.has_value());
        // The notice quotes the farthest corner's movement in pixels, in the shortest form given
        // in each case.
        EXPECT_EQ(edges.notice->english, std::string("The georeference of map.png leans by no more than ") +
                                             c.pixels + " pixels at a corner: it was taken as north-up");
        EXPECT_EQ(edges.notice->japanese,
                  std::string("map.png の位置情報の回転・傾斜はごくわずか (四隅で最大 ") + c.pixels +
                      " ピクセル) のため、北が上とみなしました");
    }
    // Without a system both notices are given.
    const Georeference both =
        georeferenceOf({139.0, 0.0001, 1e-20, 36.0, 0.0, -0.000125}, "", 1000, 800, kName);
    // With no system and a slight lean, the two notices are joined in the English text: the system
    // notice first, then the lean notice.
    ASSERT_TRUE(both.notice.has_value());
    EXPECT_EQ(
        both.notice->english,
        "map.png names no coordinate system: its coordinates were taken as WGS84 latitude and longitude. "
        "The georeference of map.png leans by no more than 8e-14 pixels at a corner: it was taken as "
        "north-up");
}

// Fiji 1986 lies across ±180: its right edge, shifted to WGS84, runs on past 180 rather than wrapping to
// −180, so the map keeps its width.
TEST(GeoreferenceOf, KeepsLongitudesContinuousAcross180) {
    // 2999 columns × 0.0001° = 0.2999° from 179.7 reach 179.9999 before the datum shift. After the
    // shift the right edge passes 180, and the width stays 0.2999 within 1e-5.
    const Georeference edges =
        georeferenceOf({179.7, 0.0001, 0.0, -16.5, 0.0, -0.0001}, "EPSG:4720", 2999, 1000, kName);
    EXPECT_NEAR(edges.left, 179.7, 0.001);
    EXPECT_NEAR(edges.right, 179.9999, 0.001);
    // This is the point of the test: a wrapped right edge would be near −180, not above 180.
    EXPECT_GT(edges.right, 180.0);
    EXPECT_NEAR(edges.right - edges.left, 0.2999, 1e-5);
}

// Each test gets a fresh TempFolder, so sidecar files written by one test never sit beside another
// test's pictures.
class ReadGeoreferenceTest : public testing::Test {
  protected:
    // Builds the full path of a file in this test's folder. Errors and notices quote these full
    // paths.
    std::string at(const std::string& name) const { return (folder_.path() / name).string(); }
    void picture(const std::string& name, const char* driver, const RasterSetup& setup = {}) const {
        // A blank 100 × 80, three-band picture. Its only placement comes from `setup`, or from
        // files written beside it afterwards.
        writeRaster(at(name), driver, blankRaster(100, 80, 3), {}, setup);
    }
    TempFolder folder_;
};

// The sample's place: 100 × 80 pixels from 139°E, 36°N to 139.1°E, 35.9°N.
constexpr Edges kSample{36.0, 139.0, 35.9, 139.1};
// Its world file: the centre of the upper-left pixel, half a pixel in from the edges.
const char* const kWorldFile = "0.001\n0\n0\n-0.00125\n139.0005\n35.999375\n";

// Each case writes one picture, plus optional sidecars, and expects the same sample place.
// `notice` is true only where a world file supplies the placement with no system, so WGS84 has to
// be assumed.
TEST_F(ReadGeoreferenceTest, FindsEveryKindOfGeoreference) {
    struct Case {
        const char* picture;
        const char* driver;
        RasterSetup setup;
        std::vector<std::pair<const char*, std::string>> beside;  // files next to the picture
        bool notice;
    };
    // The four calibration points are the sample's corners in degrees and minutes: 35°54′ = 35.9°
    // and 139°6′ = 139.1°.
    const std::string oziMap =
        "OziExplorer Map Data File Version 2.2\nsample\nozi.png\n1 ,Map Code,\n"
        "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\nReserved 1\nReserved 2\nMagnetic Variation,,,E\n"
        "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\n"
        "Point01,xy,    0,    0,in, deg,  36, 0.0000,N, 139, 0.0000,E, grid,   ,           ,           ,N\n"
        "Point02,xy,  100,   80,in, deg,  35, 54.0000,N, 139, 6.0000,E, grid,   ,           ,           ,N\n"
        "Point03,xy,  100,    0,in, deg,  36, 0.0000,N, 139, 6.0000,E, grid,   ,           ,           ,N\n"
        "Point04,xy,    0,   80,in, deg,  35, 54.0000,N, 139, 0.0000,E, grid,   ,           ,           ,N\n"
        "Projection Setup,,,,,,,,,,\nIWH,Map Image Width/Height,100,80\n";
    // For aux.png, the PNG driver cannot hold the placement itself, so it is written to
    // aux.png.aux.xml. That sidecar is left in place because picture() does not remove it.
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
        // Sidecars are written after the picture so that they sit beside it when readGeoreference
        // looks.
        for (const auto& [name, text] : c.beside) writeFile(at(name), text);
        const std::optional<Georeference> found = readGeoreference(at(c.picture));
        ASSERT_TRUE(found.has_value());
        expectEdges(*found, kSample, 1e-9);
        // No notice is expected when a system comes from the GeoTIFF, the .aux.xml, the .prj or
        // the map's WGS 84 datum.
        EXPECT_EQ(found->notice.has_value(), c.notice);
    }
}

TEST_F(ReadGeoreferenceTest, ConvertsATokyoGeoTiff) {
    // The same place as the sample, but given in the Tokyo datum.
    picture("tokyo.tif", "GTiff", placedAt(139.0, 36.0, 0.001, -0.00125, "EPSG:4301"));
    const std::optional<Georeference> found = readGeoreference(at("tokyo.tif"));
    ASSERT_TRUE(found.has_value());
    // The expected edges are shifted by the same offsets, within the same tolerance, as in
    // ConvertsAnotherDatumPointByPoint.
    expectEdges(*found, {36.00321, 138.99677, 35.90321, 139.09677}, 0.0004);
}

// A picture with no placement of any kind gives no value rather than an error, for both a
// GDAL-read PNG and a BMP.
TEST_F(ReadGeoreferenceTest, APictureWithoutOneHasNone) {
    picture("plain.png", "PNG");
    picture("plain.bmp", "BMP");
    EXPECT_FALSE(readGeoreference(at("plain.png")).has_value());
    EXPECT_FALSE(readGeoreference(at("plain.bmp")).has_value());
}

// The turned world file has rotation terms of 0.0002° against pixels of 0.001°, far beyond
// rounding.
TEST_F(ReadGeoreferenceTest, RefusesARotatedWorldFileAndAProjectedPrj) {
    picture("turned.png", "PNG");
    writeFile(at("turned.pgw"), "0.001\n0.0002\n0.0002\n-0.00125\n139.0005\n35.999375\n");
    EXPECT_THROW(readGeoreference(at("turned.png")), EGeoreference);
    picture("utm.png", "PNG");
    writeFile(at("utm.pgw"), "10\n0\n0\n-10\n500005\n3999995\n");
    // A .prj may hold a user-input system string such as "EPSG:32654", not only WKT. It is read as
    // a projected system, not reported as unreadable.
    writeFile(at("utm.prj"), "EPSG:32654");
    EXPECT_THROW_FACTS(readGeoreference(at("utm.png")), EGeoreference,
                       (AdvisedFacts{Advised::Projected, {at("utm.png")}}));
}

// A .map that fails part-way leaves the picture without a georeference (and, under the sanitizers, without
// a leak of what the failed read already handed over).
TEST_F(ReadGeoreferenceTest, AnOziMapThatFailsGivesNone) {
    // The maps below are malformed or incomplete in different ways. Every one must give no
    // georeference, never an exception.
    const std::string head =
        "OziExplorer Map Data File Version 2.2\nbroken\nbroken.png\n1 ,Map Code,\n"
        "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\nReserved 1\nReserved 2\n"
        "Magnetic Variation,,,E\n";
    const std::string point =
        "Point01,xy,    0,    0,in, deg,  36, 0.0000,N, 139, 0.0000,E, grid,   ,  ,  ,N\n";
    // These maps, unlike those built by oziMap(), have no "Projection Setup" and size lines. A
    // lone point here gives no value, while the one-point map in the later test is refused with a
    // message.
    const std::pair<const char*, std::string> cases[] = {
        {"header only", head},
        {"no datum (GDAL reads past an empty fifth line)",
         "OziExplorer Map Data File Version 2.2\nbroken\n1 ,Map Code,\nWGS 84,WGS 84,0,0,WGS 84\n\n"
         "Map Projection,Latitude/Longitude,PolyCal,No\nProjection Setup,,,,,,,,,,\n" +
             point},
        {"a NUL byte starts the datum", head.substr(0, head.find("WGS 84")) + std::string(1, '\0') +
                                            head.substr(head.find("WGS 84")) +
                                            "Map Projection,Latitude/Longitude,PolyCal,No\n" + point},
        {"unknown projection", head + "Map Projection,Latitude/LongituX,PolyCal,No,AutoCalOnly,No\n" + point},
        {"one point", head + "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No\n" + point},
    };
    // The picture and its map are rewritten for each case under the same name, so every read sees
    // only that case's map.
    for (const auto& [what, text] : cases) {
        SCOPED_TRACE(what);
        picture("broken.png", "PNG");
        writeFile(at("broken.map"), text);
        EXPECT_FALSE(readGeoreference(at("broken.png")).has_value());
    }
}

// An OziExplorer .map whose calibration points give degrees and minutes with `decimals` decimals, as
// OziExplorer writes them: a point at pixel (x, y) of a picture 0.0001° a column and 0.000125° a row from
// 139°E, 36°N, moved by (dx, dy) pixels.
struct MapPoint {
    // The pixel a point claims (x, y), and (dx, dy), how many pixels its coordinates are moved
    // from where that pixel lies.
    int x, y;
    double dx = 0.0, dy = 0.0;
};

// Builds the text of a .map whose points follow 139°E, 36°N with 0.0001° per column and 0.000125°
// per row, unless moved by dx, dy.
std::string oziMap(const std::vector<MapPoint>& points, int decimals) {
    std::string text =
        "OziExplorer Map Data File Version 2.2\nsheet\nsheet.png\n1 ,Map Code,\n"
        "WGS 84,WGS 84,   0.0000,   0.0000,WGS 84\nReserved 1\nReserved 2\nMagnetic Variation,,,E\n"
        "Map Projection,Latitude/Longitude,PolyCal,No,AutoCalOnly,No,BSBUseWPX,No\n";
    int n = 0;
    for (const MapPoint& p : points) {
        // For (12, 17): lat = 36 − 17 × 0.000125 = 35.997875 and lon = 139 + 12 × 0.0001 =
        // 139.0012.
        const double lat = 36.0 - (p.y + p.dy) * 0.000125, lon = 139.0 + (p.x + p.dx) * 0.0001;
        std::array<char, 200> line{};
        // The degrees are truncated and the remaining fraction is written as minutes. For example,
        // 35.997875 becomes 35 and 0.997875 × 60 = 59.8725′ at 4 decimals. Truncation matches the
        // fixed N and E hemispheres only because every value here is positive.
        std::snprintf(
            line.data(), line.size(),
            "Point%02d,xy,%5d,%5d,in, deg,%4d,%10.*f,N,%4d,%10.*f,E, grid,   ,           ,           ,N\n",
            ++n, p.x, p.y, static_cast<int>(lat), decimals, (lat - static_cast<int>(lat)) * 60,
            static_cast<int>(lon), decimals, (lon - static_cast<int>(lon)) * 60);
        text += line.data();
    }
    // Appends the map's closing lines; the point count is shown by Point%02d.
    return text + "Projection Setup,,,,,,,,,,\nIWH,Map Image Width/Height,1000,800\n";
}

// Real .map files place a north-up picture with rotation terms of rounding, or as control points that a
// north-up placement fits within a few hundredths of a pixel: both are taken, with a notice. Points a
// north-up placement cannot pass within half a pixel of, or too few to place the picture, are refused with
// what is wrong.
TEST_F(ReadGeoreferenceTest, TakesRealOziMapsAndNamesWhatIsWrongWithOthers) {
    // Four points inset from the corners, as real maps place them, and three points that still
    // span both directions.
    const std::vector<MapPoint> four{{12, 17}, {987, 21}, {991, 779}, {9, 783}};
    const std::vector<MapPoint> three{{40, 35}, {950, 30}, {960, 770}};
    // Only the third point's longitude is moved by 3 columns, so no north-up placement can pass
    // within half a pixel of every point.
    const std::vector<MapPoint> offByThree{{12, 17}, {987, 21}, {991, 779, 3.0, 0.0}, {9, 783}};
    // Each corner is moved so the points describe a picture turned by about 8 pixels across its
    // width. The expected error is NotNorthUp rather than a point-fit error.
    const std::vector<MapPoint> turned{
        {0, 0}, {1000, 0, 0.0, 8.0}, {1000, 800, -8.0, 8.0}, {0, 800, -8.0, 0.0}};
    const std::string mapFile = at("sheet.map");
    struct Case {
        const char* what;
        std::string map;
        std::variant<std::string, AdvisedFacts> error;  // an empty text when the map is taken
    };
    const Case cases[] = {
        {"four points, 4 decimals", oziMap(four, 4), ""},
        {"four points, 6 decimals", oziMap(four, 6), ""},
        {"three points, 5 decimals", oziMap(three, 5), ""},
        {"a point 3 pixels off", oziMap(offByThree, 6),
         AdvisedFacts{Advised::PointsOffNorthUp, {mapFile, "1.5"}}},
        {"turned", oziMap(turned, 6), AdvisedFacts{Advised::NotNorthUp, {mapFile}}},
        {"one point", oziMap({{12, 17}}, 6),
         mapFile + " の基準点 1 個では位置を決められません (縦にも横にも離れた 2 点以上が必要です)"},
    };
    // One picture serves every case: each case only overwrites sheet.map.
    picture("sheet.png", "PNG");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(mapFile, c.map);
        // Facts errors are checked as facts, non-empty texts as exact messages, and an empty text
        // means the map must be taken.
        if (const auto* advised = std::get_if<AdvisedFacts>(&c.error)) {
            EXPECT_THROW_FACTS(readGeoreference(at("sheet.png")), EGeoreference, *advised);
            continue;
        }
        if (!std::get<std::string>(c.error).empty()) {
            EXPECT_THROW_MSG(readGeoreference(at("sheet.png")), EGeoreference,
                             std::get<std::string>(c.error));
            continue;
        }
        // Minutes to 4 decimals are at most 0.00005′ off, about 8.3e-7°, which keeps the edges
        // within the 2e-6 tolerance.
        const std::optional<Georeference> found = readGeoreference(at("sheet.png"));
        ASSERT_TRUE(found.has_value());
        // The picture is 100 × 80 pixels of 0.0001° by 0.000125°; minutes to 4 decimals are within 1e-6°.
        expectEdges(*found, {36.0, 139.0, 35.99, 139.01}, 2e-6);
        ASSERT_TRUE(found->notice.has_value());
        // Only that the notice names the map file is checked, because the amount quoted depends on
        // each map's rounding.
        EXPECT_NE(found->notice->english.find(mapFile), std::string::npos) << found->notice->english;
    }
}

// A GeoTIFF placed by control points: taken when a north-up placement fits them within half a pixel.
TEST_F(ReadGeoreferenceTest, TakesControlPointsThatFitNorthUp) {
    // Returns a RasterSetup that sets the given [pixel, line, longitude, latitude] points as GDAL
    // control points in WGS84. The points are captured by value so the setup outlives the call.
    const auto withPoints = [](std::vector<std::array<double, 4>> points) {
        return [points](GDALDatasetH dataset) {
            std::vector<GDAL_GCP> gcps(points.size());
            // GDALInitGCPs fills in each point's id and info strings, and GDALDeinitGCPs frees
            // them after GDALSetGCPs2 has been given the points.
            GDALInitGCPs(static_cast<int>(gcps.size()), gcps.data());
            for (std::size_t i = 0; i < points.size(); ++i) {
                gcps[i].dfGCPPixel = points[i][0], gcps[i].dfGCPLine = points[i][1];
                gcps[i].dfGCPX = points[i][2], gcps[i].dfGCPY = points[i][3];
            }
            OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
            OSRImportFromEPSG(wgs84, 4326);
            GDALSetGCPs2(dataset, static_cast<int>(gcps.size()), gcps.data(), wgs84);
            OSRDestroySpatialReference(wgs84);
            // The spatial reference and the point strings are released only after GDALSetGCPs2,
            // which is the call that receives them.
            GDALDeinitGCPs(static_cast<int>(gcps.size()), gcps.data());
        };
    };
    // Pixel, line, longitude, latitude; the picture is 100 × 80 pixels of 0.001° by 0.00125°.
    picture("gcps.tif", "GTiff",
            withPoints({{0.0, 0.0, 139.0, 36.0},
                        {100.0, 0.0, 139.1, 36.0},
                        {100.0, 80.0, 139.1, 35.9},
                        {0.3, 80.0, 139.0, 35.9}}));
    // The fourth point claims pixel 0.3 instead of 0, a small error within the half-pixel limit.
    const std::optional<Georeference> found = readGeoreference(at("gcps.tif"));
    ASSERT_TRUE(found.has_value());
    expectEdges(*found, kSample, 0.0003);
    ASSERT_TRUE(found->notice.has_value());
    // The quoted fit is 0.15 pixels, and the edges are allowed 0.0003° of the fitted placement's
    // error.
    EXPECT_EQ(found->notice->english, "The control points of " + at("gcps.tif") +
                                          " lie within 0.15 pixels of a north-up placement, which was taken");
    // Moving 0.01° in latitude across 100 columns, and in longitude down 80 rows, is several
    // pixels of rotation. It is refused with the figure 5.3.
    picture("rotated.tif", "GTiff",
            withPoints({{0.0, 0.0, 139.0, 36.0}, {100.0, 0.0, 139.1, 36.01}, {0.0, 80.0, 139.01, 35.9}}));
    EXPECT_THROW_FACTS(readGeoreference(at("rotated.tif")), EGeoreference,
                       (AdvisedFacts{Advised::PointsOffNorthUp, {at("rotated.tif"), "5.3"}}));
}

// A file that holds a placement or a coordinate system that cannot be read is named, with what is wrong
// with it, rather than the picture being called turned or its system not one of latitude and longitude.
TEST_F(ReadGeoreferenceTest, NamesTheFileThatCannotBeRead) {
    // Valid WKT placed after 1 MiB of spaces: that .prj fails on size alone, not on content.
    const std::string wgs84 = wktOf(4326);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> beside;
        std::string error;
    };
    const Case cases[] = {
        {"a world file with NaN",
         {{"pic.pgw", "nan\n0\n0\n-0.00125\n139.0005\n35.999375\n"}},
         "ファイル " + at("pic.png") + " の位置情報に数でない値 (NaN または無限大) があります"},
        {"a world file with inf",
         {{"pic.pgw", "0.001\n0\n0\n-0.00125\ninf\n35.999375\n"}},
         "ファイル " + at("pic.png") + " の位置情報に数でない値 (NaN または無限大) があります"},
        {"a garbage .prj",
         {{"pic.pgw", kWorldFile}, {"pic.prj", "garbage[[["}},
         at("pic.prj") + " の座標系を読み取れません (not a coordinate system GDAL knows)"},
        {"a .prj over 1 MiB",
         {{"pic.pgw", kWorldFile}, {"pic.prj", std::string(1 << 20, ' ') + wgs84}},
         at("pic.prj") + " の座標系を読み取れません (larger than 1 MiB)"},
        {"a world file of five lines",
         {{"pic.pgw", "0.001\n0\n0\n-0.00125\n139.0005\n"}},
         "ワールドファイル " + at("pic.pgw") + " を読み取れません (数値が 5 行しかなく、6 行必要です)"},
        {"a world file of pixel size 0",
         {{"pic.pgw", "0\n0\n0\n-0.00125\n139.0005\n35.999375\n"}},
         "ワールドファイル " + at("pic.pgw") +
             " を読み取れません (画素の大きさ (1 行目と 4 行目) が 0 です)"},
        {"garbage as the system of the .aux.xml",
         {{"pic.png.aux.xml",
           "<PAMDataset><SRS>garbage[[[</SRS><GeoTransform>139, 0.001, 0, 36, 0, -0.00125</GeoTransform>"
           "</PAMDataset>"}},
         at("pic.png.aux.xml") + " の座標系を読み取れません (not a coordinate system GDAL knows)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The same picture name is reused, so sidecars from the previous case are removed.
        // Otherwise an old .prj or .aux.xml would still be read.
        for (const char* old : {"pic.pgw", "pic.prj", "pic.png.aux.xml"}) std::filesystem::remove(at(old));
        picture("pic.png", "PNG");
        for (const auto& [name, text] : c.beside) writeFile(at(name), text);
        EXPECT_THROW_MSG(readGeoreference(at("pic.png")), EGeoreference, c.error);
    }
}

// A sidecar that is not a regular file (a pipe, a link to a device) would be waited on or read without end:
// the picture is refused as one that cannot be read, naming that file. Folders beside it are no sidecars.
TEST_F(ReadGeoreferenceTest, SidecarsThatAreNotRegularFilesAreRefused) {
    const struct {
        const char* picture;
        const char* driver;
        const char* sidecar;
    } cases[] = {
        {"fifo-world.png", "PNG", "fifo-world.pgw"},     {"fifo-world.tif", "GTiff", "fifo-world.tfw"},
        {"fifo-aux.png", "PNG", "fifo-aux.png.aux.xml"}, {"fifo-ozi.png", "PNG", "fifo-ozi.map"},
        {"fifo-prj.png", "PNG", "fifo-prj.prj"},         {"zero-world.jpg", "JPEG", "zero-world.jgw"},
        {"zero-ozi.bmp", "BMP", "zero-ozi.map"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sidecar);
        // A fresh folder per case keeps each pipe or link away from the other pictures.
        TempFolder folder;
        const std::string picture = (folder.path() / c.picture).string();
        const std::string sidecar = (folder.path() / c.sidecar).string();
        writeRaster(picture, c.driver, blankRaster(100, 80, 3));
        // Swaps the extension for .wld (for example fifo-world.png becomes fifo-world.wld), giving
        // every picture a readable placement beside the one that cannot be read.
        writeFile(picture.substr(0, picture.rfind('.')) + ".wld", kWorldFile);
        // Names starting with "fifo" become named pipes, and the others become links to /dev/zero.
        if (std::string(c.sidecar).starts_with("fifo"))
            ASSERT_EQ(::mkfifo(sidecar.c_str(), 0600), 0);
        else
            std::filesystem::create_symlink("/dev/zero", sidecar);
        // For BMP, GDAL's refusal is expected to give no georeference rather than EPictureRead.
        if (std::string(c.driver) == "BMP") {  // our own reader reads BMP files: GDAL's refusal means none
            EXPECT_FALSE(readGeoreference(picture).has_value());
            continue;
        }
        EXPECT_THROW_MSG(readGeoreference(picture), EPictureRead,
                         "ファイル " + picture + " は画像として読み込めません (" + c.sidecar +
                             " beside it is not a regular file)");
    }
    // A folder whose name starts with the picture's name must not be taken as a sidecar, so the
    // world file is still found.
    picture("folder.png", "PNG");
    writeFile(at("folder.pgw"), kWorldFile);
    std::filesystem::create_directory(at("folder.png.d"));
    EXPECT_TRUE(readGeoreference(at("folder.png")).has_value());
}

// A .png that GDAL cannot open raises EPictureRead, but a .bmp of the same kind gives no value.
TEST_F(ReadGeoreferenceTest, AFileGdalCannotOpenIsAnError) {
    writeFile(at("text.png"), "not a picture");
    EXPECT_THROW(readGeoreference(at("text.png")), EPictureRead);
    writeFile(at("text.bmp"), "not a picture either");  // our own reader reports BMP files
    EXPECT_FALSE(readGeoreference(at("text.bmp")).has_value());
}

}  // namespace
}  // namespace bmputil
