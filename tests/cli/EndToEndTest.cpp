// Cuts a 1000 × 800 map-like picture into 3 × 4 tiles at every depth with bmputil-cli and has an
// independent decoder (Python's PIL) read every tile back.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>

#include "common/RunCli.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"
#include "picture/RowEncoder.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// The interpreter every decoder command runs; the test skips rather than fails when this one
// cannot import PIL.
constexpr const char* kPython = "/usr/bin/python3";  // Debian's, which has python3-pil

// Writes N.rgb and N.size for every tile of `picture` as the decoder should show it at `depth`.
void writeExpectedTiles(const Bitmap& picture, int tileWidth, int tileHeight, int cols, int rows,
                        TileDepth depth, const fs::path& folder) {
    // Expected colours go through the same row reduction the chosen depth applies, so the
    // decoder's pixels are compared with reduced colours rather than the picture's own.
    const RowEncoder encoder(depth);
    std::vector<std::uint8_t> source(3 * static_cast<std::size_t>(tileWidth));
    std::vector<std::uint8_t> reduced(source.size());
    for (int number = 0; number < cols * rows; ++number) {
        // Tiles are numbered row by row: with 3 columns of 334 × 200, tile 5 starts at left 2 ×
        // 334 = 668 and top 1 × 200 = 200.
        const int left = number % cols * tileWidth, top = number / cols * tileHeight;
        std::string rgb;
        for (int y = 0; y < tileHeight; ++y) {
            // Prefilling white leaves every pixel past the picture white: in the right column 1000
            // − 668 = 332 pixels are copied and the last 2 stay white, and rows past the picture's
            // height would stay wholly white.
            std::fill(source.begin(), source.end(), 0xFF);
            if (top + y < picture.height()) {
                const int shown = std::min(tileWidth, picture.width() - left);
                std::memcpy(source.data(), picture.row(top + y) + 3 * left,
                            3 * static_cast<std::size_t>(shown));
            }
            encoder.reduce(source.data(), tileWidth, reduced.data());
            for (int x = 0; x < tileWidth; ++x)
                rgb += {char(reduced[3 * x + 2]), char(reduced[3 * x + 1]), char(reduced[3 * x])};
        }
        writeFile(folder / (std::to_string(number) + ".rgb"), rgb);
        writeFile(folder / (std::to_string(number) + ".size"),
                  std::to_string(tileWidth) + " " + std::to_string(tileHeight));
    }
}

TEST(EndToEndTest, EveryTileOpensInAnIndependentDecoder) {
    if (std::system((std::string(kPython) + " -c 'import PIL' 2>/dev/null").c_str()) != 0)
        GTEST_SKIP() << "python3-pil is not installed";
    TempFolder folder;
    const Bitmap picture = mapLikePicture(1000, 800);
    writeFile(folder.path() / "map.bmp", bmp24File(picture));

    for (const TileDepth depth :
         {TileDepth::Mono1, TileDepth::Pal4, TileDepth::Pal8, TileDepth::Rgb16, TileDepth::Rgb24}) {
        const std::string bits = std::to_string(bitsPerPixel(depth));
        SCOPED_TRACE(bits + " bits");
        const fs::path tiles = folder.path() / ("tiles" + bits),
                       expected = folder.path() / ("expected" + bits);
        fs::create_directory(tiles);
        fs::create_directory(expected);
        // No --cols or --rows is given; mapinfo.dat below pins the run to 3 columns and 4 rows of
        // 334 × 200.
        const CliResult result = runCli({"--depth", bits, "--top", "36", "--left", "139", "--bottom", "35",
                                         "--right", "140", "--out", tiles.string(), "map.bmp"},
                                        folder.path());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // The right edge 140.002 follows from the tiles reaching 3 × 334 = 1002 pixels at 1° /
        // 1000 = 0.001° a pixel.
        EXPECT_EQ(
            readFile(tiles / "mapinfo.dat"),
            "Quorel CE\r\n101\r\nbmp\r\n3\r\n4\r\n36.000000\r\n139.000000\r\n35.000000\r\n140.002000\r\n"
            "334\r\n200\r\n8\r\n");

        writeExpectedTiles(picture, 334, 200, 3, 4, depth, expected);
        // The script gets the tiles folder, the expected folder, the 12 tiles to check and the
        // depth in bits.
        const std::string command = std::string(kPython) + " '" + CHECK_TILES_SCRIPT + "' '" +
                                    tiles.string() + "' '" + expected.string() + "' 12 " + bits;
        // A zero status from the script is the only sign that every tile decoded to the expected
        // pixels.
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
}

}  // namespace
}  // namespace bmputil
