#include "common/CutPicture.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

#include "common/ExpectThrow.h"
#include "common/TempFolder.h"
#include "picture/BmpReader.h"
#include "picture/RowEncoder.h"
#include "picture/TileDepth.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// No two pixels alike and none white, so a flipped, shifted or mis-padded tile shows.
Picture testPicture(int width, int height) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = bitmap.row(y);
        for (int x = 0; x < width; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(20 * x + 1);
            row[3 * x + 1] = static_cast<std::uint8_t>(30 * y + 2);
            row[3 * x + 2] = static_cast<std::uint8_t>(7 * x * y + 3);
        }
    }
    return Picture(std::move(bitmap));
}

GenerationRequest requestFor(std::string cols, std::string rows, std::string depth = "24") {
    GenerationRequest request;
    request.fileName = "map.bmp";
    request.colText = std::move(cols);
    request.rowText = std::move(rows);
    request.depthText = std::move(depth);
    return request;
}

unsigned fieldAt(const std::string& file, std::size_t offset, int bytes) {
    unsigned value = 0;
    for (int i = bytes - 1; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(file.at(offset + i));
    return value;
}

Bitmap decode(const fs::path& path) {
    const std::string bytes = readFile(path);
    return readBmp(std::as_bytes(std::span(bytes.data(), bytes.size())));
}

// The tile at (row, col) as the source shows it, white outside the picture.
Bitmap expectedTile(const Picture& picture, int tileWidth, int tileHeight, int row, int col) {
    Bitmap tile(tileWidth, tileHeight);
    for (int y = 0; y < tileHeight; ++y)
        for (int x = 0; x < tileWidth; ++x) {
            const int sx = col * tileWidth + x, sy = row * tileHeight + y;
            if (sx < picture.width() && sy < picture.height())
                std::memcpy(tile.row(y) + 3 * x, picture.bitmap().row(sy) + 3 * sx, 3);
        }
    return tile;
}

Bitmap reducedTo(const Bitmap& tile, TileDepth depth) {
    const RowEncoder encoder(depth);
    Bitmap out(tile.width(), tile.height());
    for (int y = 0; y < tile.height(); ++y) encoder.reduce(tile.row(y), tile.width(), out.row(y));
    return out;
}

// At 16 bits only the 5-6-5 bits are compared: reader and encoder may widen them back to 8 bits
// differently.
void expectSamePixels(const Bitmap& actual, const Bitmap& expected, TileDepth depth = TileDepth::Rgb24) {
    ASSERT_EQ(actual.width(), expected.width());
    ASSERT_EQ(actual.height(), expected.height());
    const int shifts[3] = {3, 2, 3};  // blue, green, red
    for (int y = 0; y < expected.height(); ++y)
        for (int i = 0; i < 3 * expected.width(); ++i) {
            const int shift = depth == TileDepth::Rgb16 ? shifts[i % 3] : 0;
            if (actual.row(y)[i] >> shift != expected.row(y)[i] >> shift) {
                ADD_FAILURE() << "pixel (" << i / 3 << ", " << y << ") channel " << i % 3 << ": "
                              << int{actual.row(y)[i]} << " against " << int{expected.row(y)[i]};
                return;
            }
        }
}

std::vector<std::string> filesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class CreateMapTest : public testing::Test {
  protected:
    TempFolder folder_;
    fs::path at(const std::string& name) const { return folder_.path() / name; }
};

struct CountCase {
    const char *cols, *rows;
    const std::type_info& type;
    std::string message;
};

TEST_F(CreateMapTest, BadCountsFailBeforeAnyFile) {
    const CountCase cases[] = {
        {"abc", "4", typeid(EConvertError), factsText(AdvisedFacts{Advised::ColumnsNotANumber, {"abc"}})},
        {"", "4", typeid(EConvertError), factsText(AdvisedFacts{Advised::ColumnsNotANumber, {""}})},
        // The column count comes first.
        {"abc", "x", typeid(EConvertError), factsText(AdvisedFacts{Advised::ColumnsNotANumber, {"abc"}})},
        {"3", "4.0", typeid(EConvertError), factsText(AdvisedFacts{Advised::RowsNotANumber, {"4.0"}})},
        {"0", "4", typeid(EDivByZero), "ゼロによる除算"},
        {"3", "0", typeid(EDivByZero), "ゼロによる除算"},
        {"-1", "0", typeid(EDivByZero), "ゼロによる除算"},
        {"-1", "4", typeid(ERangeError), "分割数 '-1' は 1 以上でなければなりません"},
        {"3", " -20", typeid(ERangeError), "分割数 ' -20' は 1 以上でなければなりません"},
        {"65536", "40000", typeid(ERangeError), "分割数 '65536' が大きすぎます"},
        {"3", "$7FFFFFFF", typeid(ERangeError), "分割数 '$7FFFFFFF' が大きすぎます"},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "'" << c.cols << "' x '" << c.rows << "'");
        try {
            cutPicture(requestFor(c.cols, c.rows), testPicture(10, 7), folder_.path());
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(typeid(e), c.type);
            EXPECT_EQ(errorText(e), c.message);
        }
        EXPECT_TRUE(filesIn(folder_.path()).empty());
    }
}

// A source with a size but no rows: the run must refuse before it asks for any.
class SizeOnlySource final : public TileSource {
  public:
    SizeOnlySource(int width, int height) : width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    SourceBand band(int, int) override { throw std::logic_error("rows asked for"); }
    void checkBand() const override {}

  private:
    int width_, height_;
};

TEST_F(CreateMapTest, GridWiderThan32BitsFailsBeforeAnyFile) {
    SizeOnlySource source(2'000'000'000, 10);  // 1 999 999 999 columns of 2 pixels
    EXPECT_THROW_MSG(cutPicture(requestFor("1999999999", "1"), source, folder_.path()), ERangeError,
                     "分割数 '1999999999' が大きすぎます");
    SizeOnlySource tall(10, 2'000'000'000);
    EXPECT_THROW_MSG(cutPicture(requestFor("1", "1999999999"), tall, folder_.path()), ERangeError,
                     "分割数 '1999999999' が大きすぎます");
    EXPECT_TRUE(filesIn(folder_.path()).empty());
}

// A tile file must fit the 32-bit size fields of a BMP file; the limit depends on the chosen depth.
TEST_F(CreateMapTest, TileTooLargeForABmpFileFailsBeforeAnyFile) {
    const struct {
        int width, height;
        const char* depth;
    } cases[] = {
        {40'000, 40'000, "24"},   // 4.8 GB
        {37'838, 37'838, "24"},   // the first square size past the limit
        {70'000, 70'000, "8"},    // 4.9 GB
        {46'341, 46'341, "16"},   // just past it
        {190'000, 190'000, "1"},  // 4.5 GB
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " at " << c.depth << " bits");
        SizeOnlySource source(c.width, c.height);
        const std::string size = std::to_string(c.width) + " × " + std::to_string(c.height);
        try {
            cutPicture(requestFor("1", "1", c.depth), source, folder_.path());
            ADD_FAILURE() << "no error";
        } catch (const ERangeError& e) {
            EXPECT_EQ(std::string(e.what()), "タイル " + size + " 画素は " + c.depth +
                                                 " ビットの BMP ファイルには大きすぎます (4 GiB まで)");
            EXPECT_EQ(e.message(Language::English),
                      "A tile of " + size + " pixels is too large for a " + c.depth +
                          "-bit BMP file (at most 4 GiB); use more columns or rows");
        }
        EXPECT_TRUE(filesIn(folder_.path()).empty());
    }
}

// Faults that are known before the first tile fail there, writing nothing and leaving an earlier
// mapinfo.dat as it was: every floating-point fault of moving the corners to the grid, whichever corner
// brings it, and an output folder that is missing or is a file.
TEST_F(CreateMapTest, FaultsKnownBeforeTheFirstTileWriteNothing) {
    const auto corners = [](const char* top, const char* left, const char* bottom, const char* right) {
        GenerationRequest request = requestFor("3", "4");
        request.latTop = top, request.lonLeft = left, request.latBottom = bottom, request.lonRight = right;
        return request;
    };
    const std::string invalid = "不正な浮動小数点数演算命令", overflow = "浮動小数点数のオーバーフロー";
    writeFile(at("file"), "not a folder");
    writeFile(at("mapinfo.dat"), "earlier run");
    const struct {
        const char* what;
        GenerationRequest request;
        Picture picture;
        fs::path folder;
        std::string message;
    } cases[] = {
        {"top 1e400: ∞ − ∞", corners("1e400", "0", "0", "0"), testPicture(30, 40), folder_.path(), invalid},
        {"top -1e400", corners("-1e400", "139", "35", "140"), testPicture(30, 40), folder_.path(), invalid},
        {"left -1e400: ∞ − ∞", corners("36", "-1e400", "35", "140"), testPicture(30, 40), folder_.path(),
         invalid},
        {"left 1e400", corners("36", "1e400", "35", "140"), testPicture(30, 40), folder_.path(), invalid},
        {"top and bottom 1e400", corners("1e400", "0", "1e400", "0"), testPicture(30, 40), folder_.path(),
         invalid},
        {"latitudes 1.7e308 and -1.7e308", corners("1.7e308", "0", "-1.7e308", "1"), testPicture(30, 40),
         folder_.path(), overflow},
        {"longitudes -1e308 and 1e308", corners("1", "-1e308", "0", "1e308"), testPicture(30, 40),
         folder_.path(), overflow},
        // Tiles of 4 over 10 pixels: d = 0.797e308 × 12 ÷ 10 fits, 1e308 + d does not.
        {"right edge moved past the double range", corners("36", "1e308", "35", "1.797e308"),
         testPicture(10, 6), folder_.path(), overflow},
        {"a picture without columns: 0 ÷ 0", corners("36", "139", "35", "140"), Picture(Bitmap(0, 5)),
         folder_.path(), invalid},
        {"a missing folder", requestFor("3", "4"), testPicture(30, 40), at("missing"),
         "出力先フォルダ " + at("missing").string() + " がありません"},
        {"a file as the folder", requestFor("3", "4"), testPicture(30, 40), at("file"),
         "出力先 " + at("file").string() + " はフォルダではありません"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            cutPicture(c.request, c.picture, c.folder);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
        EXPECT_EQ(filesIn(folder_.path()), (std::vector<std::string>{"file", "mapinfo.dat"}));
        EXPECT_EQ(readFile(at("mapinfo.dat")), "earlier run");
    }
}

// A plan that needs more of the disk than is free is refused before the first tile, with both figures:
// 2147483647 tiles of one column take terabytes.
TEST_F(CreateMapTest, RunThatCannotFitOnTheDiskWritesNothing) {
    try {
        cutPicture(requestFor("2147483647", "1", "1"), testPicture(300, 200), folder_.path());
        ADD_FAILURE() << "no error";
    } catch (const EOutputFolder& e) {
        const std::string english = e.message(Language::English);
        EXPECT_TRUE(english.starts_with("The output folder has ")) << english;
        EXPECT_NE(english.find(" bytes free, but the tiles and mapinfo.dat need 8796093022208 (about "),
                  std::string::npos)
            << english;
        EXPECT_TRUE(english.ends_with(" of the 2147483647 tiles would fit); nothing was written")) << english;
    }
    EXPECT_TRUE(filesIn(folder_.path()).empty());
}

TEST_F(CreateMapTest, IconOrMetafileFailsAtTheFirstTile) {
    for (const PictureKind kind : {PictureKind::Icon, PictureKind::Metafile}) {
        SCOPED_TRACE(static_cast<int>(kind));
        const Picture picture(kind, 32, 32);
        EXPECT_THROW_MSG(cutPicture(requestFor("3", "4"), picture, folder_.path()), EInvalidOperation,
                         "ビットマップを持っている時のみイメージの変更が可能です");
        EXPECT_TRUE(filesIn(folder_.path()).empty());
    }
}

TEST_F(CreateMapTest, DepthTextPicksTheBitCount) {
    const std::pair<const char*, int> cases[] = {
        {"1", 1},   {"4", 4},  {"8", 8},   {"16", 16},  {"24", 24},   {"32", 24},
        {"0", 24},  {"2", 24}, {"-8", 24}, {"abc", 24}, {"", 24},     {"8.0", 24},
        {"8 ", 24}, {" 8", 8}, {"+8", 8},  {"$10", 16}, {"0x10", 16}, {"X10", 16},
    };
    for (const auto& [text, bits] : cases) {
        SCOPED_TRACE(testing::Message() << "'" << text << "'");
        cutPicture(requestFor("1", "1", text), testPicture(5, 3), folder_.path());
        const std::string file = readFile(at("0.bmp"));
        EXPECT_EQ(fieldAt(file, 28, 2), static_cast<unsigned>(bits));
    }
}

TEST_F(CreateMapTest, TilesHoldTheirPartOfThePictureOnWhite) {
    // 10 × 7 in 3 × 2: tiles of 4 × 4 over a 12 × 8 grid, so the right column and the bottom row are
    // padded, and each padded tile is written right after a full one.
    const Picture picture = testPicture(10, 7);
    for (const TileDepth depth :
         {TileDepth::Mono1, TileDepth::Pal4, TileDepth::Pal8, TileDepth::Rgb16, TileDepth::Rgb24}) {
        SCOPED_TRACE(bitsPerPixel(depth));
        const std::string depthText = std::to_string(bitsPerPixel(depth));
        const auto last = cutPicture(requestFor("3", "2", depthText), picture, folder_.path());
        for (int number = 0; number < 6; ++number) {
            SCOPED_TRACE(number);
            const Bitmap expected = reducedTo(expectedTile(picture, 4, 4, number / 3, number % 3), depth);
            expectSamePixels(decode(at(std::to_string(number) + ".bmp")), expected, depth);
        }
        ASSERT_TRUE(last.has_value());
        expectSamePixels(*last, reducedTo(expectedTile(picture, 4, 4, 1, 2), depth));
    }
}

TEST_F(CreateMapTest, TilesPastThePictureAreAllWhite) {
    const auto last = cutPicture(requestFor("7", "1"), testPicture(10, 3), folder_.path());  // tiles 2 wide
    for (const int number : {5, 6}) {
        SCOPED_TRACE(number);
        expectSamePixels(decode(at(std::to_string(number) + ".bmp")), Bitmap(2, 3));
    }
    expectSamePixels(*last, Bitmap(2, 3));
}

TEST_F(CreateMapTest, ReportsProgressAfterEachTile) {
    std::vector<std::pair<int, int>> calls;
    cutPicture(requestFor("3", "2"), testPicture(10, 7), folder_.path(),
               [&](int done, int count) { calls.emplace_back(done, count); });
    const std::vector<std::pair<int, int>> expected{{1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}};
    EXPECT_EQ(calls, expected);
}

TEST_F(CreateMapTest, WritesTheMapInformationFileLast) {
    GenerationRequest request = requestFor("3", "4", "8");
    request.latTop = "36";
    request.lonLeft = "139";
    request.latBottom = "35";
    request.lonRight = "140";
    cutPicture(request, testPicture(1000, 800), folder_.path());
    EXPECT_EQ(readFile(at("mapinfo.dat")),
              "Quorel CE\r\n101\r\nbmp\r\n3\r\n4\r\n36.000000\r\n139.000000\r\n35.000000\r\n140.002000\r\n"
              "334\r\n200\r\n8\r\n");
    const std::string tile = readFile(at("11.bmp"));
    EXPECT_EQ(fieldAt(tile, 18, 4), 334u);
    EXPECT_EQ(fieldAt(tile, 22, 4), 200u);
}

TEST_F(CreateMapTest, UncreatableTileEndsTheRunThere) {
    writeFile(at("mapinfo.dat"), "earlier run");
    fs::create_directory(at("5.bmp"));  // a folder of that name cannot be opened for writing, even by root
    int saved = 0;
    EXPECT_THROW_MSG(cutPicture(requestFor("3", "4"), testPicture(30, 40), folder_.path(),
                                [&](int done, int) { saved = done; }),
                     EFCreateError,
                     "ファイル 5.bmp を作成できません (フォルダ " + folder_.path().string() +
                         ": 同じ名前のフォルダがあります)");
    EXPECT_EQ(saved, 5);
    for (int number = 0; number < 5; ++number)
        EXPECT_TRUE(fs::is_regular_file(at(std::to_string(number) + ".bmp")));
    for (int number = 6; number < 12; ++number) EXPECT_FALSE(fs::exists(at(std::to_string(number) + ".bmp")));
    EXPECT_EQ(readFile(at("mapinfo.dat")), "earlier run");
}

TEST_F(CreateMapTest, UncreatableMapInfoLeavesEveryTile) {
    fs::create_directory(at("mapinfo.dat"));
    EXPECT_THROW_MSG(cutPicture(requestFor("3", "4"), testPicture(30, 40), folder_.path()), EFCreateError,
                     "ファイル mapinfo.dat を作成できません (フォルダ " + folder_.path().string() +
                         ": 同じ名前のフォルダがあります)");
    for (int number = 0; number < 12; ++number)
        EXPECT_TRUE(fs::is_regular_file(at(std::to_string(number) + ".bmp")));
}

// The temporary files of killed runs (their writer's process id in the name) are removed before the first
// tile; those of a process still alive, and names of any other shape, stay.
TEST_F(CreateMapTest, RemovesTemporaryFilesOfRunsNoLongerAlive) {
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const std::string dead = std::to_string(ended), alive = std::to_string(::getppid());
    const struct {
        std::string name;
        bool removed;
    } cases[] = {
        {".3.bmp." + dead + "-123456789.part", true},   {".mapinfo.dat." + dead + "-7.part", true},
        {".25.bmp." + dead + "-7.part", true},  // of a run with more tiles
        {".3.bmp." + alive + "-123456789.part", false}, {".3.bmp." + dead + ".part", false},
        {".3.bmp." + dead + "-12x.part", false},        {"3.bmp." + dead + "-7.part", false},
        {".3.bmp." + dead + "-7.part.txt", false},      {".notes.0-7.part", false},  // no process has id 0
    };
    for (const auto& c : cases) writeFile(at(c.name), "left over");
    cutPicture(requestFor("3", "4"), testPicture(30, 40), folder_.path());
    for (const auto& c : cases) EXPECT_EQ(fs::exists(at(c.name)), !c.removed) << c.name;
}

TEST_F(CreateMapTest, SecondRunWithFewerTilesLeavesTheRest) {
    cutPicture(requestFor("3", "4"), testPicture(30, 40), folder_.path());  // tiles of 10 × 10
    cutPicture(requestFor("2", "2"), testPicture(30, 40), folder_.path());  // tiles of 15 × 20
    for (int number = 0; number < 12; ++number) {
        SCOPED_TRACE(number);
        EXPECT_EQ(fieldAt(readFile(at(std::to_string(number) + ".bmp")), 18, 4), number < 4 ? 15u : 10u);
    }
}

TEST_F(CreateMapTest, EveryRunStartsInFullColour) {
    const Picture picture = testPicture(10, 7);
    cutPicture(requestFor("1", "1", "1"), picture, folder_.path());
    cutPicture(requestFor("1", "1", "24"), picture, folder_.path());
    expectSamePixels(decode(at("0.bmp")), picture.bitmap());
}

TEST_F(CreateMapTest, TileWithoutPixelsGivesAnEmptyFile) {
    // Corners that are not numbers spread through the adjustment instead of dividing 0 by a size of 0.
    GenerationRequest request = requestFor("1", "1");
    request.latBottom = request.lonRight = "35 +NAN";
    cutPicture(request, Picture(Bitmap(0, 5)), folder_.path());
    ASSERT_TRUE(fs::exists(at("0.bmp")));
    EXPECT_EQ(fs::file_size(at("0.bmp")), 0u);
    EXPECT_TRUE(mapInfoLines(readFile(at("mapinfo.dat"))).at(8).ends_with("NAN"));
}

// The picture's rows kept bottom-up, as a reader streaming from a BMP file would hold them.
class BottomUpSource final : public TileSource {
  public:
    explicit BottomUpSource(const Picture& picture) : picture_(picture) {
        for (int y = picture.height() - 1; y >= 0; --y)
            rows_.insert(rows_.end(), picture.bitmap().row(y),
                         picture.bitmap().row(y) + picture.bitmap().stride());
    }
    int width() const override { return picture_.width(); }
    int height() const override { return picture_.height(); }
    SourceBand band(int top, int count) override {
        requests.emplace_back(top, count);
        const auto stride = static_cast<std::ptrdiff_t>(picture_.bitmap().stride());
        const std::uint8_t* first = rows_.data() + (picture_.height() - 1 - top) * stride;
        return SourceBand{top, count, count > 0 ? first : nullptr, -stride};
    }
    void checkBand() const override {}
    std::vector<std::pair<int, int>> requests;

  private:
    const Picture& picture_;
    std::vector<std::uint8_t> rows_;
};

TEST_F(CreateMapTest, AnyBandSourceGivesTheSameTiles) {
    const Picture picture = testPicture(10, 7);
    cutPicture(requestFor("3", "3"), picture, folder_.path());  // tiles 4 × 3; the last band is past the end
    std::vector<std::string> fromPicture;
    for (int number = 0; number < 9; ++number)
        fromPicture.push_back(readFile(at(std::to_string(number) + ".bmp")));

    BottomUpSource source(picture);
    cutPicture(requestFor("3", "3"), source, folder_.path());
    const std::vector<std::pair<int, int>> bands{{0, 3}, {3, 3}, {6, 1}};
    EXPECT_EQ(source.requests, bands);
    for (int number = 0; number < 9; ++number)
        EXPECT_EQ(readFile(at(std::to_string(number) + ".bmp")), fromPicture[number]) << number;
}

// Tiles larger than the run's buffer go in strips of rows (here a bound of 40 bytes, a few rows of these
// small tiles) and are the same files, byte for byte, as tiles held whole: with several tiles in a row,
// which share their band; alone in their row, read strip by strip (the source then asked for strips, never
// a whole band); dithered, the diffusion running on from strip to strip; and with the last tile wanted,
// which is the same tile too, whether made from its band or strip by strip.
TEST_F(CreateMapTest, TilesInStripsAreTheTilesHeldWhole) {
    const struct {
        const char *cols, *rows, *depth;
        bool dither, lastTileWanted;
        int bandRequests;  // that a run with tiles held whole makes: more when read in strips
    } cases[] = {
        {"2", "2", "24", false, false, 2}, {"1", "3", "24", false, false, 3}, {"1", "3", "4", true, false, 3},
        {"1", "2", "1", true, true, 2},    {"1", "1", "16", false, false, 1}, {"3", "2", "8", true, false, 2},
        {"2", "3", "24", false, true, 3},  {"1", "1", "4", false, true, 1},
    };
    const Picture picture = testPicture(23, 41);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cols << " x " << c.rows << " at " << c.depth << " bits");
        GenerationRequest request = requestFor(c.cols, c.rows, c.depth);
        request.dither = c.dither;
        std::vector<std::pair<int, int>> requests[2];
        std::vector<std::string> files[2];
        std::string lastTile[2];
        for (const int strips : {0, 1}) {
            TempFolder folder;
            BottomUpSource source(picture);
            const MapRequest mapRequest = mapRequestOf(request);
            OpenedSource opened = openedOver(source);
            PreparedRun run = prepare(mapRequest, opened);
            run.folder = folder.path();
            run.lastTileWanted = c.lastTileWanted;
            if (strips) run.tileBufferBytes = 40;
            const Bitmap last = write(run);
            lastTile[strips].assign(reinterpret_cast<const char*>(last.data()),
                                    last.stride() * last.height());
            for (int number = 0; number < run.plan.tileCount(); ++number)
                files[strips].push_back(readFile(folder.path() / tileFileName(number)));
            files[strips].push_back(readFile(folder.path() / "mapinfo.dat"));
            EXPECT_EQ(filesIn(folder.path()).size(), files[strips].size()) << "a temporary file left";
            requests[strips] = source.requests;
        }
        EXPECT_EQ(files[1], files[0]);
        EXPECT_EQ(lastTile[1], lastTile[0]);
        EXPECT_EQ(lastTile[0].empty(), !c.lastTileWanted);
        EXPECT_EQ(static_cast<int>(requests[0].size()), c.bandRequests);
        const bool readInStrips = std::string(c.cols) == "1";
        if (readInStrips) {
            EXPECT_GT(requests[1].size(), requests[0].size());
            const int tileHeight = tileGridFor(23, 41, 1, std::stoi(c.rows)).tileHeight;
            for (const auto& [top, count] : requests[1]) EXPECT_LT(count, tileHeight) << top;
        } else {
            EXPECT_EQ(requests[1], requests[0]);
        }
    }
}

}  // namespace
}  // namespace bmputil
