// bmputil-cli on pictures read through GDAL, and corners taken from a picture's georeference.

#include <gtest/gtest.h>

#include <cstdio>
#include <map>

#include "common/GdalFixtures.h"
#include "common/RunCli.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Neither size divides by the 3 columns and 4 rows the first test cuts, so its last tiles reach
// past the picture.
constexpr int kWidth = 301, kHeight = 199;
// The README's sample corners, typed in degrees and minutes for the BMP.
constexpr double kTop = 35.7, kLeft = 139.68333333333334, kBottom = 35.6, kRight = 139.8;

// Bitmap rows hold each pixel's bytes in the reverse of band order: band 0 takes byte 2 and band 2
// takes byte 0.
Raster rasterOf(const Bitmap& picture) {
    Raster raster = blankRaster(picture.width(), picture.height(), 3);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            for (int band = 0; band < 3; ++band) raster.at(band, x, y) = picture.row(y)[3 * x + 2 - band];
    return raster;
}

// A world file names the centre of the upper-left pixel, so half a pixel is added to the corner:
// at 0.01° a column, left 139 becomes 139.005. %.17g keeps each double exact when read back.
std::string worldFile(double left, double top, double perColumn, double perRow) {
    char text[200];
    std::snprintf(text, sizeof text, "%.17g\n0\n0\n%.17g\n%.17g\n%.17g\n", perColumn, perRow,
                  left + perColumn / 2, top + perRow / 2);
    return text;
}

class GdalPictureTest : public testing::Test {
  protected:
    // Three files of one picture: a BMP without georeference, a tiled deflated GeoTIFF in
    // EPSG:4326, and a PNG with a world file and no .prj.
    void SetUp() override {
        const Bitmap picture = mapLikePicture(kWidth, kHeight);
        writeFile(at("map.bmp"), bmp24File(picture));
        // perRow is negative because the bottom lies south of the top: (35.6 − 35.7) / 199 ≈
        // −0.000503° a row.
        const double perColumn = (kRight - kLeft) / kWidth, perRow = (kBottom - kTop) / kHeight;
        writeRaster(at("map.tif").string(), "GTiff", rasterOf(picture), {"TILED=YES", "COMPRESS=DEFLATE"},
                    placedAt(kLeft, kTop, perColumn, perRow, "EPSG:4326"));
        writeRaster(at("map.png").string(), "PNG", rasterOf(picture));
        writeFile(at("map.pgw"), worldFile(kLeft, kTop, perColumn, perRow));
    }
    fs::path at(const std::string& name) const { return folder_.path() / name; }
    // Runs default to the Japanese locale, so messages checked without "C" are the Japanese ones.
    CliResult run(const std::vector<std::string>& args, const char* locale = "ja_JP.UTF-8") const {
        return runCli(args, folder_.path(), locale);
    }
    // Every file of a folder, by name.
    std::map<std::string, std::string> filesIn(const std::string& name) const {
        std::map<std::string, std::string> files;
        // Keyed by file name, so two folders compare equal only with the same names and the same
        // bytes.
        for (const auto& entry : fs::directory_iterator(at(name)))
            files[entry.path().filename().string()] = readFile(entry.path());
        return files;
    }

    TempFolder folder_;
};

// The BMP is cut with typed corners and the GeoTIFF and PNG with their own georeference; all three
// must give byte-identical folders at each depth.
TEST_F(GdalPictureTest, GeoTiffAndWorldFileGiveTheFilesOfTheBmpWithTypedCorners) {
    for (const char* depth : {"24", "8", "1"}) {
        SCOPED_TRACE(depth);
        for (const char* out : {"bmp", "tif", "png"}) fs::create_directories(at(out + std::string(depth)));
        const std::vector<std::string> common{"--quiet", "--cols", "3", "--rows", "4", "--depth", depth};
        auto typed = common, fromTif = common, fromPng = common;
        // These are degrees, minutes and seconds of the constants above: 35° 42′ = 35.7, 139° 41′
        // = 139.683…, 35° 36′ = 35.6, 139° 48′ = 139.8.
        typed.insert(typed.end(), {"--top", "35 42 00", "--left", "139 41 00", "--bottom", "35 36 00",
                                   "--right", "139 48 00", "--out", std::string("bmp") + depth, "map.bmp"});
        fromTif.insert(fromTif.end(),
                       {"--corners-from-picture", "--out", std::string("tif") + depth, "map.tif"});
        fromPng.insert(fromPng.end(),
                       {"--corners-from-picture", "--out", std::string("png") + depth, "map.png"});
        ASSERT_EQ(run(typed).exitCode, 0);
        const CliResult tif = run(fromTif);
        EXPECT_EQ(tif.exitCode, 0);
        EXPECT_EQ(tif.err, "");  // a GeoTIFF names its coordinate system
        // The PNG's notice about WGS84 is not checked here; the next test checks it.
        EXPECT_EQ(run(fromPng).exitCode, 0);
        const auto expected = filesIn(std::string("bmp") + depth);
        // 13 files: the 12 tiles of 3 × 4 and mapinfo.dat.
        ASSERT_EQ(expected.size(), 13u);
        EXPECT_TRUE(filesIn(std::string("tif") + depth) == expected);
        EXPECT_TRUE(filesIn(std::string("png") + depth) == expected);
    }
}

TEST_F(GdalPictureTest, AWorldFileWithoutSystemIsTakenAsWgs84WithANotice) {
    // Without --out the files go into the working folder, which the check on mapinfo.dat below
    // relies on.
    const CliResult japanese = run({"--quiet", "--corners-from-picture", "map.png"});
    EXPECT_EQ(japanese.exitCode, 0);
    EXPECT_EQ(japanese.err,
              "bmputil-cli: map.png には座標系の指定がないため、WGS84 の緯度・経度とみなしました\n");
    const CliResult english = run({"--quiet", "--corners-from-picture", "map.png"}, "C");
    EXPECT_EQ(english.err,
              "bmputil-cli: map.png names no coordinate system: its coordinates were taken as WGS84 "
              "latitude and longitude\n");
    EXPECT_TRUE(fs::exists(at("mapinfo.dat")));
}

TEST_F(GdalPictureTest, CornersFromAPictureWithoutGeoreferenceOrWithTypedOnesFail) {
    const CliResult none = run({"--corners-from-picture", "map.bmp"});
    EXPECT_EQ(none.exitCode, 1);
    // A missing georeference ends the run with status 1 and a message without the program-name
    // prefix.
    EXPECT_EQ(none.err, "ファイル map.bmp には位置情報がありません.\n");
    for (const char* option : {"--top", "--left", "--bottom", "--right"}) {
        SCOPED_TRACE(option);
        // Typed corners together with --corners-from-picture are a usage error, status 2, refused
        // with the parser's help hint.
        const CliResult both = run({option, "35", "--corners-from-picture", "map.tif"});
        EXPECT_EQ(both.exitCode, 2);
        EXPECT_EQ(both.err, "bmputil-cli: option '--corners-from-picture' cannot be given with '" +
                                std::string(option) + "'\nTry 'bmputil-cli --help' for more information.\n");
    }
    // None of the refused runs wrote tiles or mapinfo.dat into the working folder.
    EXPECT_FALSE(fs::exists(at("0.bmp")));
    EXPECT_FALSE(fs::exists(at("mapinfo.dat")));
}

// Files GDAL cannot read fail with exit status 1 and a message naming them, and nothing is written.
TEST_F(GdalPictureTest, BrokenPicturesWriteNothing) {
    const std::string png = readFile(at("map.png"));
    // Five ways to fail: text behind a .png name, half a PNG, the first 2000 bytes of a tiled
    // GeoTIFF, an empty file, and a file that does not exist.
    writeFile(at("text.png"), "no picture here");
    writeFile(at("short.png"), png.substr(0, png.size() / 2));
    writeFile(at("short.tif"), readFile(at("map.tif")).substr(0, 2000));
    writeFile(at("empty.jpg"), "");
    for (const char* name : {"text.png", "short.png", "short.tif", "empty.jpg", "missing.webp"}) {
        SCOPED_TRACE(name);
        const CliResult result = run({"--quiet", name});
        EXPECT_EQ(result.exitCode, 1);
        // rfind from position 0 checks that the Japanese message begins with the file's name.
        EXPECT_EQ(result.err.rfind("ファイル " + std::string(name) + " ", 0), 0u) << result.err;
        EXPECT_EQ(result.out, "");
        const CliResult english = run({"--quiet", name}, "C");
        // In English only the name's presence is checked.
        EXPECT_NE(english.err.find(name), std::string::npos) << english.err;
    }
    EXPECT_FALSE(fs::exists(at("0.bmp")));
    EXPECT_FALSE(fs::exists(at("mapinfo.dat")));
}

// Whatever GDAL says while a run reads, warps or mosaics, on any thread, reaches the user as the program's
// own message or not at all: never as GDAL's "ERROR 1: ..." or "Warning 1: ..." lines.
TEST_F(GdalPictureTest, GdalsOwnMessagesNeverReachTheUser) {
    Raster picture = rasterOf(mapLikePicture(64, 64));
    // Tiled in 16 × 16 deflated blocks, which the damaged copy below spoils while the first half
    // of its bytes stays as written.
    writeRaster(at("utm.tif").string(), "GTiff", picture,
                {"TILED=YES", "BLOCKXSIZE=16", "BLOCKYSIZE=16", "COMPRESS=DEFLATE"},
                placedAt(500000, 3900000, 100, -100, "EPSG:32654"));
    // west.tif covers 64 × 0.0015 = 0.096°, 140.0–140.096 E and 35.204–35.3 N: a sheet in degrees
    // to set beside the UTM one.
    writeRaster(at("west.tif").string(), "GTiff", picture, {},
                placedAt(140.0, 35.3, 0.0015, -0.0015, "EPSG:4326"));
    std::string bytes = readFile(at("utm.tif"));
    // Bytes from the half to the three-quarter mark become 0x55; the file's size and its first
    // half stay as written.
    for (std::size_t i = bytes.size() / 2; i < bytes.size() * 3 / 4; ++i) bytes[i] = '\x55';
    writeFile(at("damaged.tif"), bytes);  // deflate blocks that do not decode, inside a whole file
    // The damaged file must fail with status 1 however it is read, and the two-sheet runs, degrees
    // beside UTM, must succeed; in every case no GDAL line may show.
    const struct {
        std::vector<std::string> args;
        int exitCode;
    } cases[] = {
        {{"--warp", "damaged.tif"}, 1},
        {{"--corners-from-picture", "damaged.tif"}, 1},
        {{"--top", "35.3", "--left", "141", "--bottom", "35.2", "--right", "141.1", "damaged.tif"}, 1},
        {{"--crop", "--top", "35.3", "--left", "140.9", "--bottom", "35.1", "--right", "141.2",
          "damaged.tif"},
         1},
        {{"--corners-from-picture", "west.tif", "utm.tif"}, 0},
        {{"--warp", "west.tif", "utm.tif"}, 0},
    };
    int number = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + c.args.back());
        const std::string out = "out" + std::to_string(number++);
        fs::create_directories(at(out));
        std::vector<std::string> args{"--quiet", "--cols", "2", "--rows", "2", "--out", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        // English locale, where GDAL's own lines would begin "ERROR " or "Warning ".
        const CliResult result = run(args, "C");
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_EQ(result.err.find("ERROR "), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find("Warning "), std::string::npos) << result.err;
    }
}

TEST_F(GdalPictureTest, OtherExtensionsKeepTheirMessage) {
    // A PNG's bytes behind an extension the program does not take still get the extension message,
    // in Japanese.
    fs::copy_file(at("map.png"), at("map.xcf"));
    const CliResult result = run({"--quiet", "map.xcf"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "拡張子 .xcf の画像形式は処理できません.\n");
}

}  // namespace
}  // namespace bmputil
