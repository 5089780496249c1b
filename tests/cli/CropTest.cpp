// bmputil-cli --crop: the area of the typed corners cut out of a georeferenced picture.

#include <gdal_utils.h>
#include <gtest/gtest.h>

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

TEST_F(CropTest, AreaOutsideTheMapWarnsAndStrictRefuses) {
    const struct {
        std::vector<std::string> corners;
        const char* warning;
    } cases[] = {
        {corners("34.5", "141.5", "34", "142.5"),
         "warning: 50% of the area lies outside the map and is white"},
        {corners("30", "150", "29", "151"), "warning: The area misses the map; it is all white"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.warning);
        std::vector<std::string> args = c.corners;
        args.push_back("--crop");
        const CliResult warned = cut("map.tif", args, "warned");
        EXPECT_EQ(warned.exitCode, 0) << warned.err;
        EXPECT_NE(warned.err.find(c.warning), std::string::npos) << warned.err;
        args.push_back("--strict");
        const CliResult strict = cut("map.tif", args, "strict");
        EXPECT_EQ(strict.exitCode, 1) << strict.err;
        EXPECT_FALSE(fs::exists(folder_.path() / "strict" / "0.bmp"));
        fs::remove_all(folder_.path() / "warned");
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

}  // namespace
}  // namespace bmputil
