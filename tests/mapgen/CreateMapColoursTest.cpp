// Runs with a colour table made for the picture and with dithering.

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "common/CutPicture.h"
#include "common/TempFolder.h"
#include "picture/BmpReader.h"
#include "picture/TileDepth.h"
#include "picture/TileSource.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Smooth colour with no white in it, like a photograph's sky and ground: every table needs many of its
// colours, and dithering has something to do everywhere.
Picture gradient(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* pixel = bitmap.row(y) + 3 * x;
            pixel[0] = static_cast<std::uint8_t>(200 - 150 * x / width);
            pixel[1] = static_cast<std::uint8_t>(40 + 180 * y / height);
            pixel[2] = static_cast<std::uint8_t>(60 + 100 * (x + y) / (width + height));
        }
    return Picture(std::move(bitmap));
}

GenerationRequest requestFor(int cols, int rows, int depth, PaletteKind palette, bool dither) {
    GenerationRequest request;
    request.fileName = "map.bmp";
    request.colText = std::to_string(cols);
    request.rowText = std::to_string(rows);
    request.depthText = std::to_string(depth);
    request.palette = palette;
    request.dither = dither;
    return request;
}

Bitmap decode(const std::string& bytes) {
    return readBmp(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// The tiles of a grid put back side by side.
Bitmap assembled(const fs::path& folder, int cols, int rows) {
    std::vector<Bitmap> tiles;
    for (int n = 0; n < cols * rows; ++n)
        tiles.push_back(decode(readFile(folder / (std::to_string(n) + ".bmp"))));
    const int w = tiles[0].width(), h = tiles[0].height();
    Bitmap whole(w * cols, h * rows);
    for (int n = 0; n < cols * rows; ++n)
        for (int y = 0; y < h; ++y)
            std::memcpy(whole.row(n / cols * h + y) + 3 * (n % cols) * w, tiles[n].row(y),
                        3 * std::size_t(w));
    return whole;
}

bool isWhite(const Bitmap& bitmap, int x, int y) {
    const std::uint8_t* p = bitmap.row(y) + 3 * x;
    return p[0] == 255 && p[1] == 255 && p[2] == 255;
}

class CreateMapColoursTest : public testing::Test {
  protected:
    TempFolder folder_;
    fs::path at(int number) const { return folder_.path() / (std::to_string(number) + ".bmp"); }
};

// Every tile carries the same table, made for the picture (not the fixed one), with white in it; the headers
// are those of the fixed table's files.
TEST_F(CreateMapColoursTest, OneAdaptedTableForEveryTile) {
    const Picture picture = gradient(31, 17);  // 3 × 2 tiles of 11 × 9, white at the right and bottom
    for (int depth : {4, 8}) {
        SCOPED_TRACE(depth);
        const std::size_t tableEnd = 54 + 4 * (std::size_t{1} << depth);
        cutPicture(requestFor(3, 2, depth, PaletteKind::Standard, false), picture, folder_.path());
        const std::string fixed = readFile(at(0));
        cutPicture(requestFor(3, 2, depth, PaletteKind::Adaptive, false), picture, folder_.path());
        const std::string first = readFile(at(0));
        EXPECT_EQ(first.substr(0, 54), fixed.substr(0, 54));
        const std::string table = first.substr(54, tableEnd - 54);
        EXPECT_NE(table, fixed.substr(54, tableEnd - 54));
        EXPECT_NE(table.find(std::string("\xFF\xFF\xFF\0", 4)), std::string::npos);
        for (int n = 1; n < 6; ++n) EXPECT_EQ(readFile(at(n)).substr(54, tableEnd - 54), table) << n;
    }
}

// Tiles wholly or partly past the picture are pure white there, whatever the table and the dithering.
TEST_F(CreateMapColoursTest, WhiteOutsideThePictureStaysWhite) {
    struct Case {
        int depth;
        PaletteKind palette;
        bool dither;
    };
    const Case cases[] = {
        {4, PaletteKind::Adaptive, false}, {8, PaletteKind::Adaptive, false},
        {1, PaletteKind::Standard, true},  {4, PaletteKind::Standard, true},
        {8, PaletteKind::Standard, true},  {4, PaletteKind::Adaptive, true},
        {8, PaletteKind::Adaptive, true},
    };
    const Picture picture =
        gradient(9, 5);  // 4 × 2 tiles of 3 × 3: the fourth column is all past the picture
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << " bits, adaptive "
                                        << (c.palette == PaletteKind::Adaptive) << ", dither " << c.dither);
        cutPicture(requestFor(4, 2, c.depth, c.palette, c.dither), picture, folder_.path());
        const Bitmap whole = assembled(folder_.path(), 4, 2);
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x)
                if (x >= 9 || y >= 5) {
                    EXPECT_TRUE(isWhite(whole, x, y)) << x << "," << y;
                }
    }
}

// Options that do not apply to a depth leave its files as they are without them.
TEST_F(CreateMapColoursTest, OptionsLeaveOtherDepthsAlone) {
    struct Case {
        int depth;
        PaletteKind palette;
        bool dither;
    };
    const Case cases[] = {{16, PaletteKind::Adaptive, true},
                          {24, PaletteKind::Adaptive, true},
                          {1, PaletteKind::Adaptive, false}};
    const Picture picture = gradient(20, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        cutPicture(requestFor(2, 2, c.depth, PaletteKind::Standard, false), picture, folder_.path());
        std::vector<std::string> plain;
        for (int n = 0; n < 4; ++n) plain.push_back(readFile(at(n)));
        cutPicture(requestFor(2, 2, c.depth, c.palette, c.dither), picture, folder_.path());
        for (int n = 0; n < 4; ++n) EXPECT_EQ(readFile(at(n)), plain[std::size_t(n)]) << n;
    }
}

// The diffusion runs along whole picture rows and on from band to band: cut into 3 × 2 tiles, the map
// shows the very pixels of one tile holding all of it.
TEST_F(CreateMapColoursTest, DitheringIsOneDiffusionAcrossTiles) {
    const Picture picture = gradient(60, 24);
    for (int depth : {1, 4, 8}) {
        for (PaletteKind palette : {PaletteKind::Standard, PaletteKind::Adaptive}) {
            SCOPED_TRACE(testing::Message()
                         << depth << " bits, adaptive " << (palette == PaletteKind::Adaptive));
            cutPicture(requestFor(1, 1, depth, palette, true), picture, folder_.path());
            const Bitmap whole = decode(readFile(at(0)));
            cutPicture(requestFor(3, 2, depth, palette, true), picture, folder_.path());
            const Bitmap tiled = assembled(folder_.path(), 3, 2);
            for (int y = 0; y < whole.height(); ++y)
                ASSERT_EQ(std::memcmp(whole.row(y), tiled.row(y), 3 * 60), 0) << "row " << y;
        }
    }
}

// write tells each step as it begins and goes on: the rows read for an adapted table (bands of a tile
// row's height), then the tiles; a fixed table or a depth without a table has no table step.
TEST_F(CreateMapColoursTest, WriteTellsItsSteps) {
    using Call = std::tuple<WriteStep, int, int>;
    constexpr WriteStep table = WriteStep::ColourTable, tiles = WriteStep::Tiles;
    struct Case {
        int depth;
        PaletteKind palette;
        std::vector<Call> calls;
    };
    const std::vector<Call> tileCalls{
        {tiles, 0, 4}, {tiles, 1, 4}, {tiles, 2, 4}, {tiles, 3, 4}, {tiles, 4, 4}};
    const auto after = [&tileCalls](std::vector<Call> first) {
        first.insert(first.end(), tileCalls.begin(), tileCalls.end());
        return first;
    };
    const Case cases[] = {
        {8, PaletteKind::Adaptive, after({{table, 0, 24}, {table, 12, 24}, {table, 24, 24}})},
        {4, PaletteKind::Adaptive, after({{table, 0, 24}, {table, 12, 24}, {table, 24, 24}})},
        {8, PaletteKind::Standard, tileCalls},
        {24, PaletteKind::Adaptive, tileCalls},
    };
    const Picture picture = gradient(60, 24);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.depth << " bits, adaptive " << (c.palette == PaletteKind::Adaptive));
        PictureSource source(picture);
        MapRequest request = mapRequestOf(requestFor(2, 2, c.depth, c.palette, false));
        request.folder = folder_.path();
        OpenedSource opened = openedOver(source);
        PreparedRun run = prepare(request, opened);
        std::vector<Call> calls;
        write(run, [&calls](WriteStep step, int done, int total) { calls.emplace_back(step, done, total); });
        EXPECT_EQ(calls, c.calls);
    }
}

// Mean difference between neighbouring columns over the picture's height.
double columnStep(const Bitmap& bitmap, int x) {
    double sum = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int c = 0; c < 3; ++c) sum += std::abs(bitmap.row(y)[3 * x + c] - bitmap.row(y)[3 * x + 3 + c]);
    return sum / bitmap.height();
}

// Across a vertical seam the dithered colours change no more than they do between columns inside a tile.
TEST_F(CreateMapColoursTest, NoSeamBetweenDitheredTiles) {
    const Picture picture = gradient(96, 48);
    for (int depth : {1, 4, 8}) {
        SCOPED_TRACE(depth);
        cutPicture(requestFor(3, 1, depth, PaletteKind::Standard, true), picture, folder_.path());
        const Bitmap whole = assembled(folder_.path(), 3, 1);
        double inside = 0;
        for (int x = 0; x + 1 < 96; ++x)
            if (x % 32 != 31) inside = std::max(inside, columnStep(whole, x));
        EXPECT_LE(columnStep(whole, 31), inside);
        EXPECT_LE(columnStep(whole, 63), inside);
    }
}

// At 1 bit, dithering on luminance gives a mid grey as a mix of black and white in about its share, where
// the plain rule makes all of it black.
TEST_F(CreateMapColoursTest, OneBitDitheringMixesBlackAndWhite) {
    Bitmap grey(40, 40);
    for (int y = 0; y < 40; ++y) std::fill(grey.row(y), grey.row(y) + 120, std::uint8_t{128});
    cutPicture(requestFor(1, 1, 1, PaletteKind::Standard, true), Picture(std::move(grey)), folder_.path());
    const Bitmap tile = decode(readFile(at(0)));
    int white = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) white += isWhite(tile, x, y);
    EXPECT_NEAR(white, 800, 20);
}

// A picture with something everywhere: smooth colour under a fine hash of noise, a white frame and a black
// block, so every table colour, the cache of recent colours and the searches behind it all take part.
Picture busyPicture(int width, int height) {
    Bitmap bitmap(width, height);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            std::uint8_t* pixel = bitmap.row(y) + 3 * x;
            const bool white = x < 4 || y<3, black = x> width / 2 && x < width / 2 + 40 && y > height / 3;
            for (int c = 0; c < 3; ++c) {
                const int smooth = (x * (c + 1) * 255 / width + y * (3 - c) * 255 / height) / 2;
                const int grain = static_cast<int>(noise >> (8 * c) & 31) - 16;
                pixel[c] = white   ? 255
                           : black ? 0
                                   : static_cast<std::uint8_t>(std::clamp(smooth + grain, 0, 255));
            }
        }
    return Picture(std::move(bitmap));
}

// FNV-1a over the tiles' bytes, in tile order.
std::uint64_t digestOfTiles(const fs::path& folder, int count) {
    std::uint64_t hash = 14695981039346656037u;
    for (int n = 0; n < count; ++n)
        for (const char byte : readFile(folder / (std::to_string(n) + ".bmp"))) {
            hash ^= static_cast<std::uint8_t>(byte);
            hash *= 1099511628211u;
        }
    return hash;
}

// The dithered tiles' bytes, pinned: however the work is shared out between threads or the lookups are
// arranged, each tile stays what it was. Large tiles (2 × 2, past the size the tile encoder shares with a
// second thread) and many small ones (5 × 7: seams in both directions, white past the picture's edge).
TEST_F(CreateMapColoursTest, DitheredTilesKeepTheirBytes) {
    struct Case {
        int cols, rows, depth;
        PaletteKind palette;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {2, 2, 1, PaletteKind::Standard, 13645435653503035536u},
        {2, 2, 4, PaletteKind::Standard, 1428323652877937814u},
        {2, 2, 8, PaletteKind::Standard, 16758221616517931121u},
        {2, 2, 4, PaletteKind::Adaptive, 2639794882414058661u},
        {2, 2, 8, PaletteKind::Adaptive, 13068320542080565479u},
        {5, 7, 1, PaletteKind::Standard, 14786822782320608320u},
        {5, 7, 4, PaletteKind::Standard, 5354895105834654762u},
        {5, 7, 8, PaletteKind::Standard, 994648516064994257u},
        {5, 7, 4, PaletteKind::Adaptive, 12779969926719731561u},
        {5, 7, 8, PaletteKind::Adaptive, 4719346191754134045u},
    };
    const Picture picture = busyPicture(701, 451);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << ", " << c.depth << " bits, adaptive "
                                        << (c.palette == PaletteKind::Adaptive));
        cutPicture(requestFor(c.cols, c.rows, c.depth, c.palette, true), picture, folder_.path());
        EXPECT_EQ(digestOfTiles(folder_.path(), c.cols * c.rows), c.digest);
    }
}

// A stop asked for as the first tile is saved, while the next row of tiles is dithered ahead: the run ends
// with the stop, the first tile as the undisturbed run made it and nothing after it, mapinfo.dat unwritten.
TEST_F(CreateMapColoursTest, AStopEndsADitheredRunAfterTheTileInHand) {
    const Picture picture = busyPicture(701, 451);
    for (PaletteKind palette : {PaletteKind::Standard, PaletteKind::Adaptive}) {
        SCOPED_TRACE(palette == PaletteKind::Adaptive ? "adaptive" : "standard");
        const GenerationRequest request = requestFor(2, 3, 8, palette, true);
        cutPicture(request, picture, folder_.path());
        const std::string first = readFile(at(0));
        TempFolder run;
        EXPECT_THROW(cutPicture(request, picture, run.path(),
                                [](int done, int) {
                                    if (done == 1) requestStop(SIGINT);
                                }),
                     EAbort);
        requestStop(0);
        EXPECT_TRUE(readFile(run.path() / "0.bmp") == first);
        for (int n = 1; n < 6; ++n) EXPECT_FALSE(fs::exists(run.path() / (std::to_string(n) + ".bmp"))) << n;
        EXPECT_FALSE(fs::exists(run.path() / "mapinfo.dat"));
    }
}

// A source that records the rows asked of it.
class RecordingSource final : public TileSource {
  public:
    explicit RecordingSource(const Picture& picture) : inner_(picture) {}
    int width() const override { return inner_.width(); }
    int height() const override { return inner_.height(); }
    SourceBand band(int top, int count) override {
        largest = std::max(largest, count);
        return inner_.band(top, count);
    }
    void checkBand() const override {}
    int largest = 0;

  private:
    PictureSource inner_;
};

// The table is gathered and the dithering done band by band: no more rows at once than a row of tiles.
TEST_F(CreateMapColoursTest, ReadsThePictureBandByBand) {
    const Picture picture = gradient(30, 40);
    RecordingSource source(picture);
    cutPicture(requestFor(2, 4, 8, PaletteKind::Adaptive, true), source, folder_.path());
    EXPECT_EQ(source.largest, 10);
}

}  // namespace
}  // namespace bmputil
