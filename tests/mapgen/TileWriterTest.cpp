#include "mapgen/TileWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "common/ExpectThrow.h"
#include "common/TempFolder.h"
#include "mapgen/TileGrid.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// No two pixels alike, so a row out of place in a strip shows.
Picture stripedPicture(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x) bitmap.row(y)[x] = static_cast<std::uint8_t>(11 * x + 29 * y + 5);
    return Picture(std::move(bitmap));
}

std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

struct TileCase {
    const char* what;
    int cols, rows, row, col;
};

// A tile written in strips is the tile written whole, byte for byte, at every depth: in strips of one row
// and of three (the last one shorter), from the tile row's band or from bands of the strip's rows only; for a
// tile inside the picture, one padded with white at the right and below, and one past the picture.
TEST(TileWriter, TileInStripsIsTheTileWrittenWhole) {
    const Picture picture = stripedPicture(10, 7);
    PictureSource source(picture);
    const TileCase tiles[] = {
        {"inside", 3, 2, 0, 0},
        {"padded at the right and below", 3, 2, 1, 2},
        {"past the picture", 7, 1, 0, 6},
    };
    TempFolder folder;
    for (const TileDepth depth :
         {TileDepth::Mono1, TileDepth::Pal4, TileDepth::Pal8, TileDepth::Rgb16, TileDepth::Rgb24}) {
        const RowEncoder encoder(depth);
        for (const TileCase& c : tiles) {
            SCOPED_TRACE(testing::Message() << bitsPerPixel(depth) << " bits, " << c.what);
            const TileGrid grid = tileGridFor(10, 7, c.cols, c.rows);
            const Rect rect = sourceRectOf(grid, c.row, c.col, 10, 7);
            const int top = c.row * grid.tileHeight;
            const auto bandOf = [&](int first, int count) {
                return source.band(top + first, std::max(0, std::min(count, 7 - top - first)));
            };
            TileWriter whole(encoder, grid.tileWidth, grid.tileHeight);
            ASSERT_FALSE(whole.inStrips());
            whole.encode(bandOf(0, grid.tileHeight), rect.left, rect.right);
            whole.save(folder.path() / "whole.bmp", "whole.bmp");
            const std::string expected = readFile(folder.path() / "whole.bmp");
            const std::size_t stride = rowStride(grid.tileWidth, bitsPerPixel(depth));
            for (const std::size_t rowsHeld : {1, 3}) {
                for (const bool wholeBand : {true, false}) {
                    SCOPED_TRACE(testing::Message() << rowsHeld << " rows a strip, whole band " << wholeBand);
                    TileWriter inStrips(encoder, grid.tileWidth, grid.tileHeight, rowsHeld * stride + 1);
                    ASSERT_TRUE(inStrips.inStrips());
                    const SourceBand band = bandOf(0, grid.tileHeight);
                    int checks = 0;
                    inStrips.saveInStrips(
                        [&](int first, int count) { return wholeBand ? band : bandOf(first, count); }, top,
                        rect.left, rect.right, folder.path() / "strips.bmp", "strips.bmp", [&] { ++checks; });
                    EXPECT_EQ(checks, 1);
                    EXPECT_TRUE(readFile(folder.path() / "strips.bmp") == expected);
                }
            }
        }
    }
}

// A tile in strips appears whole or not at all: a failed band check or a stop asked for while its strips
// are made leaves no file, and no temporary one, behind.
TEST(TileWriter, TileInStripsThatFailsLeavesNoFile) {
    const Picture picture = stripedPicture(10, 7);
    PictureSource source(picture);
    const RowEncoder encoder(TileDepth::Rgb24);
    TileWriter writer(encoder, 10, 7, 40);
    ASSERT_TRUE(writer.inStrips());
    TempFolder folder;
    const fs::path path = folder.path() / "0.bmp";
    const auto rows = [&](int first, int count) { return source.band(first, count); };
    EXPECT_THROW_MSG(writer.saveInStrips(rows, 0, 0, 10, path, "0.bmp", [] { throw EReadError(); }),
                     EReadError, "ストリームからの読み込みエラー");
    EXPECT_TRUE(namesIn(folder.path()).empty());
    int strips = 0;
    const auto stopAfterTwo = [&](int first, int count) {
        if (++strips == 2) requestStop(SIGINT);
        return source.band(first, count);
    };
    EXPECT_THROW(writer.saveInStrips(stopAfterTwo, 0, 0, 10, path, "0.bmp", [] {}), EAbort);
    requestStop(0);
    EXPECT_EQ(strips, 2);
    EXPECT_TRUE(namesIn(folder.path()).empty());
}

}  // namespace
}  // namespace bmputil
