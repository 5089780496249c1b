// bmputil-cli --crop: the area of the typed corners cut out of a georeferenced picture.

#include <cpl_conv.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <ogr_srs_api.h>

#include <string>
#include <vector>

#include "common/GdalFixtures.h"
#include "common/RunCli.h"
#include "common/TempFolder.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> corners(const char* top, const char* left, const char* bottom, const char* right) {
    return {"--top", top, "--left", left, "--bottom", bottom, "--right", right};
}

class CropTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeRaster((folder_.path() / "map.tif").string(), "GTiff", patternedRaster(), {},
                    placedAt(139.0, 35.0, 0.01, -0.01, "EPSG:4326"));
    }

    CliResult cut(const std::string& picture, std::vector<std::string> args, const std::string& out) {
        fs::create_directories(folder_.path() / out);
        args.insert(args.end(), {"--cols", "2", "--rows", "2", "--depth", "24", "--out", out, picture});
        return runCli(args, folder_.path(), "C");
    }

    std::string files(const std::string& out) {
        std::string all;
        for (const char* name : {"0.bmp", "1.bmp", "2.bmp", "3.bmp", "mapinfo.dat"})
            all += readFile(folder_.path() / out / name) + "|";
        return all;
    }

    TempFolder folder_;
};

// The typed area 139.505–139.994 E, 34.496–34.001 N widens to the pixel edges 139.50–140.00, 34.50–34.00:
// columns 50 to 99, rows 50 to 99, the very pixels gdal_translate copies for that window.
TEST_F(CropTest, GeographicCutIsTheWindowOnWholePixels) {
    GDALAllRegister();
    GDALDatasetH map = GDALOpen((folder_.path() / "map.tif").c_str(), GA_ReadOnly);
    char* window[] = {const_cast<char*>("-srcwin"), const_cast<char*>("50"), const_cast<char*>("50"),
                      const_cast<char*>("50"),      const_cast<char*>("50"), nullptr};
    GDALTranslateOptions* options = GDALTranslateOptionsNew(window, nullptr);
    GDALClose(GDALTranslate((folder_.path() / "window.tif").c_str(), map, options, nullptr));
    GDALTranslateOptionsFree(options);
    GDALClose(map);

    const CliResult whole = cut("window.tif", corners("34.5", "139.5", "34", "140"), "whole");
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    std::vector<std::string> args = corners("34.496", "139.505", "34.001", "139.994");
    args.push_back("--crop");
    const CliResult cropped = cut("map.tif", args, "cropped");
    ASSERT_EQ(cropped.exitCode, 0) << cropped.err;
    EXPECT_EQ(cropped.err, "");
    EXPECT_TRUE(files("cropped") == files("whole"));
}

TEST_F(CropTest, AreaPartlyOutsideTheMapWarnsAndStrictRefuses) {
    std::vector<std::string> args = corners("34.5", "141.5", "34", "142.5");
    args.push_back("--crop");
    const CliResult warned = cut("map.tif", args, "warned");
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_NE(warned.err.find("warning: 50% of the area lies outside the map and is white"),
              std::string::npos)
        << warned.err;
    args.push_back("--strict");
    const CliResult strict = cut("map.tif", args, "strict");
    EXPECT_EQ(strict.exitCode, 1) << strict.err;
    EXPECT_FALSE(fs::exists(folder_.path() / "strict" / "0.bmp"));
}

// An area that cannot be cut is refused before any tile, naming what is wrong with it: nothing of it on the
// map (on the picture's pixels or warped), corners swapped or meeting.
TEST_F(CropTest, AreaThatCannotBeCutIsRefusedNamingTheFault) {
    writeRaster((folder_.path() / "utm.tif").string(), "GTiff", patternedRaster(), {},
                placedAt(500000, 3900000, 100, -100, "EPSG:32654"));
    const struct {
        const char* picture;
        std::vector<std::string> corners;
        const char* error;
    } cases[] = {
        {"map.tif", corners("30", "150", "29", "151"),
         "The area to cut out lies wholly outside the map map.tif; every tile would be white"},
        {"map.tif", corners("34.5", "0", "34", "1"),
         "The area to cut out lies wholly outside the map map.tif; every tile would be white"},
        {"utm.tif", corners("30", "150", "29", "151"),
         "The area to cut out lies wholly outside the map utm.tif; every tile would be white"},
        {"map.tif", corners("34", "139.5", "34.5", "140"),
         "The top 34 of the area to cut out is not north of its bottom 34.5: they are swapped, or the area "
         "has no height"},
        {"map.tif", corners("34.5", "139.5", "34.5", "140"),
         "The top 34.5 of the area to cut out is not north of its bottom 34.5: they are swapped, or the area "
         "has no height"},
        {"map.tif", corners("34.5", "140", "34", "139.5"),
         "The left edge 140 of the area to cut out is not west of its right edge 139.5: they are swapped, or "
         "the area has no width"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        std::vector<std::string> args = c.corners;
        args.push_back("--crop");
        const CliResult refused = cut(c.picture, args, "refused");
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find(c.error), std::string::npos) << refused.err;
        EXPECT_FALSE(fs::exists(folder_.path() / "refused" / "0.bmp"));
    }
}

// A coordinate system that is there but cannot be read is no reason to take the picture as WGS84: the cut
// is refused naming the file, as --warp and --corners-from-picture refuse it.
TEST_F(CropTest, UnreadableCoordinateSystemIsRefusedNamingItsFile) {
    writeRaster((folder_.path() / "aux.tif").string(), "GTiff", patternedRaster(), {},
                placedAt(139.0, 35.0, 0.01, -0.01, nullptr));
    writeFile(folder_.path() / "aux.tif.aux.xml", "<PAMDataset><SRS>garbage[[[</SRS></PAMDataset>\n");
    writeRaster((folder_.path() / "world.png").string(), "PNG", patternedRaster());
    writeFile(folder_.path() / "world.pgw", "0.01\n0\n0\n-0.01\n139.005\n34.995\n");
    writeFile(folder_.path() / "world.prj", "garbage[[[\n");
    const struct {
        const char* picture;
        const char* file;
    } cases[] = {{"aux.tif", "aux.tif.aux.xml"}, {"world.png", "world.prj"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        std::vector<std::string> args = corners("34.5", "139.5", "34", "140");
        args.push_back("--crop");
        const CliResult refused = cut(c.picture, args, "refused");
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find(std::string("Cannot read the coordinate system in ") + c.file),
                  std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(folder_.path() / "refused" / "0.bmp"));
    }
}

// A TIFF cut short is refused before any tile whichever way the area is cut: a window of its pixels, a
// window reaching off the map, or warped from a projected system.
TEST_F(CropTest, PictureCutShortIsRefusedBeforeAnyTile) {
    writeRaster((folder_.path() / "utm.tif").string(), "GTiff", patternedRaster(), {},
                placedAt(500000, 3900000, 100, -100, "EPSG:32654"));
    for (const char* name : {"map.tif", "utm.tif"}) {
        const fs::path path = folder_.path() / name;
        fs::resize_file(path, fs::file_size(path) * 2 / 3);
    }
    const struct {
        const char* picture;
        std::vector<std::string> corners;
    } cases[] = {
        {"map.tif", corners("34.5", "139.5", "34", "140")},
        {"map.tif", corners("34.5", "141.5", "34", "142.5")},
        {"utm.tif", corners("35.2", "141.05", "35.1", "141.25")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.picture);
        std::vector<std::string> args = c.corners;
        args.push_back("--crop");
        const CliResult refused = cut(c.picture, args, "refused");
        EXPECT_EQ(refused.exitCode, 1) << refused.err;
        EXPECT_NE(refused.err.find(std::string("The file ") + c.picture + " is cut short"), std::string::npos)
            << refused.err;
        EXPECT_FALSE(fs::exists(folder_.path() / "refused" / "0.bmp"));
    }
}

// A projected picture is warped over the area only: the corners are the typed ones.
TEST_F(CropTest, ProjectedPictureIsWarpedOverTheArea) {
    writeRaster((folder_.path() / "utm.tif").string(), "GTiff", patternedRaster(), {},
                placedAt(500000, 3900000, 100, -100, "EPSG:32654"));
    std::vector<std::string> args = corners("35.2", "141.05", "35.1", "141.25");
    args.push_back("--crop");
    const CliResult result = cut("utm.tif", args, "utm");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string info = readFile(folder_.path() / "utm" / "mapinfo.dat");
    EXPECT_NE(info.find("35.200000\r\n141.050000\r\n"), std::string::npos) << info;
}

// A world file leaves the system to the .prj beside it: the cut reads it there, as the warp does, and gives
// the tiles of the same map in a GeoTIFF.
TEST_F(CropTest, WorldFileTakesItsSystemFromThePrjBeside) {
    writeRaster((folder_.path() / "utm.tif").string(), "GTiff", patternedRaster(), {},
                placedAt(500000, 3900000, 100, -100, "EPSG:32654"));
    writeRaster((folder_.path() / "world.png").string(), "PNG", patternedRaster());
    writeFile(folder_.path() / "world.pgw", "100\n0\n0\n-100\n500050\n3899950\n");
    OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(utm, 32654);
    char* wkt = nullptr;
    OSRExportToWkt(utm, &wkt);
    writeFile(folder_.path() / "world.prj", wkt);
    CPLFree(wkt);
    OSRDestroySpatialReference(utm);
    std::vector<std::string> args = corners("35.2", "141.05", "35.1", "141.25");
    args.push_back("--crop");
    const CliResult geotiff = cut("utm.tif", args, "geotiff");
    ASSERT_EQ(geotiff.exitCode, 0) << geotiff.err;
    const CliResult world = cut("world.png", args, "world");
    ASSERT_EQ(world.exitCode, 0) << world.err;
    EXPECT_TRUE(files("world") == files("geotiff"));
}

}  // namespace
}  // namespace bmputil
