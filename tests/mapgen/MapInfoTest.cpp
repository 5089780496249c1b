/*
 * Checks how parsed map corners are widened from the picture to the whole tile grid, and how they
 * are written as the map info text. It also checks which floating-point faults that widening
 * raises, and how writeMapInfo puts the text into mapinfo.dat. Each InfoCase goes through runText:
 * the grid comes from the picture size and the corners from DmsToDegrees, then adjustToGrid moves
 * the bottom and right edges before mapInfoText formats them. The fault cases call adjustToGrid
 * directly with chosen edges and grids, and each file test uses a fresh temporary folder.
 */
#include "mapgen/MapInfo.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <sstream>

#include "angle/AngleUnit.h"
#include "common/ExpectThrow.h"
#include "common/TempFolder.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// Ends every line with CR LF, the last one included, as the expected texts do.
std::string crlfLines(std::initializer_list<const char*> lines) {
    std::string text;
    for (const char* line : lines) text += std::string(line) + "\r\n";
    return text;
}

struct InfoCase {
    const char* what;
    int width, height, cols, rows;
    const char *top, *left, *bottom, *right;
    bool bmp;
    std::string expected;
};

// The text for one run: corners parsed top, bottom, left, right, then adjusted to the grid.
std::string runText(const InfoCase& c) {
    // Tile sizes are rounded up: 257 by 153 in 3 columns and 4 rows gives 86 by 39, as the default
    // corners case expects.
    const TileGrid grid = tileGridFor(c.width, c.height, c.cols, c.rows);
    Edges parsed;
    parsed.top = DmsToDegrees(c.top);
    parsed.bottom = DmsToDegrees(c.bottom);
    parsed.left = DmsToDegrees(c.left);
    parsed.right = DmsToDegrees(c.right);
    return mapInfoText(adjustToGrid(parsed, grid, c.width, c.height), grid, c.bmp);
}

TEST(MapInfoTest, WorkedExamplesByteForByte) {
    // Worked number: a 1000 by 750 picture in tiles of 334 by 188 makes a grid 1002 wide and 752
    // high, so the right edge is 139 + 1 × 1002 ÷ 1000 = 140.002 and the bottom is 36 − 1 × 752 ÷
    // 750 = 34.997333.
    const InfoCase cases[] = {
        {"grid one column wider than the picture: right edge moves east", 1000, 800, 3, 4, "36", "139", "35",
         "140", true,
         crlfLines({"Quorel CE", "101", "bmp", "3", "4", "36.000000", "139.000000", "35.000000", "140.002000",
                    "334", "200", "8"})},
        {"grid taller than the picture: bottom edge moves south", 1000, 750, 3, 4, "36", "139", "35", "140",
         true,
         crlfLines({"Quorel CE", "101", "bmp", "3", "4", "36.000000", "139.000000", "34.997333", "140.002000",
                    "334", "188", "8"})},
        {"degrees and minutes", 1000, 750, 3, 4, "35^40'", "139^40'", "35^30'", "139^50'", true,
         crlfLines({"Quorel CE", "101", "bmp", "3", "4", "35.666667", "139.666667", "35.499556", "139.833667",
                    "334", "188", "8"})},
        {"default corners", 257, 153, 3, 4, "0", "0", "0", "0", true,
         crlfLines({"Quorel CE", "101", "bmp", "3", "4", "0.000000", "0.000000", "0.000000", "0.000000", "86",
                    "39", "8"})},
        {"negative zero top", 300, 200, 3, 4, "-0", "0", "0", "0", true,
         crlfLines({"Quorel CE", "101", "bmp", "3", "4", "-0.000000", "0.000000", "0.000000", "0.000000",
                    "100", "50", "8"})},
        {"a minus sign alone", 300, 200, 3, 4, "-", "0", "0", "0", true,
         crlfLines({"Quorel CE", "101", "bmp", "3", "4", "-0.000000", "0.000000", "0.000000", "0.000000",
                    "100", "50", "8"})},
        {"2BP", 1000, 800, 3, 4, "36", "139", "35", "140", false,
         crlfLines({"Quorel CE", "101", "2bp", "3", "4", "36.000000", "139.000000", "35.000000", "140.002000",
                    "334", "200", "2"})},
        {"infinite bottom and right keep their signs", 1000, 800, 3, 4, "36", "139", "1e400", "-1e400", true,
         crlfLines({"Quorel CE", "101", "bmp", "3", "4", "36.000000", "139.000000", "+INF", "-INF", "334",
                    "200", "8"})},
    };
    for (const InfoCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runText(c), c.expected);
    }
}

struct FaultCase {
    const char* what;
    Edges parsed;
    TileGrid grid;
    int width, height;
    const char* message;
};

TEST(MapInfoTest, FloatingPointFaultsRaiseTheirErrors) {
    // The height factor here is 800 ÷ 800 = 1, yet the bottom edge is still worked out from the
    // top, so an infinite top yields ∞ − ∞ there.
    const TileGrid grid{3, 4, 334, 200};  // 1000 × 800 picture
    const FaultCase cases[] = {
        {"infinite top: ∞ − ∞", {kInf, 139, 35, 140}, grid, 1000, 800, "不正な浮動小数点数演算命令"},
        {"infinite left: ∞ − ∞", {36, -kInf, 35, 140}, grid, 1000, 800, "不正な浮動小数点数演算命令"},
        {"top and bottom both infinite",
         {kInf, 139, kInf, 140},
         grid,
         1000,
         800,
         "不正な浮動小数点数演算命令"},
        {"span beyond the double range",
         {1e308, 139, -1e308, 140},
         grid,
         1000,
         800,
         "浮動小数点数のオーバーフロー"},
        // 1e308 + 0.797e308 × 14 ÷ 10: d fits, the sum does not.
        {"moved edge beyond the double range",
         {36, 1e308, 35, 1.797e308},
         {7, 1, 2, 6},
         10,
         6,
         "浮動小数点数のオーバーフロー"},
        {"picture without rows: 0 ÷ 0", {36, 139, 35, 140}, {3, 4, 0, 0}, 0, 0, "不正な浮動小数点数演算命令"},
        {"grid over a picture without rows", {36, 139, 35, 140}, grid, 1000, 0, "0 による浮動小数点数除算"},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            adjustToGrid(c.parsed, c.grid, c.width, c.height);
            ADD_FAILURE() << "no fault";
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // These check the exception types themselves, not only their messages.
    EXPECT_THROW(adjustToGrid({kInf, 0, 0, 0}, grid, 1000, 800), EInvalidOp);
    EXPECT_THROW(adjustToGrid({1e308, 0, -1e308, 0}, grid, 1000, 800), EOverflow);
    EXPECT_THROW(adjustToGrid({36, 139, 35, 140}, grid, 1000, 0), EZeroDivide);
}

TEST(MapInfoTest, NotANumberSpreadsWithoutAFault) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A quiet NaN top carries into the bottom edge, which is worked out from it, while the right
    // edge, from left and right alone, still comes out as 140.002.
    const Edges adjusted = adjustToGrid({nan, 139, 35, 140}, TileGrid{3, 4, 334, 200}, 1000, 800);
    EXPECT_TRUE(std::isnan(adjusted.top));
    EXPECT_TRUE(std::isnan(adjusted.bottom));
    EXPECT_DOUBLE_EQ(adjusted.right, 140.002);
}

// A 705-pixel-high picture in 4 rows: grid 708 high. Done in double, the difference and the product
// would each round to 53 bits and the bottom edge would land one unit in the last place higher.
TEST(MapInfoTest, AdjustmentRunsInExtendedPrecision) {
    const Edges adjusted = adjustToGrid({36, 0, 35.187, 0}, TileGrid{1, 4, 1, 177}, 1, 705);
    EXPECT_EQ(adjusted.bottom, 0x1.1977e40ae93a5p+5);  // 35.183540425531909
}

TEST(MapInfoTest, EvenGridLeavesTheCornersAsParsed) {
    const Edges parsed{35.666666666666664, 139.66666666666666, 35.5, 139.83333333333334};
    // 300 by 200 splits exactly into 3 by 100 and 4 by 50, so nothing moves; bottom and right
    // still go through the arithmetic and may differ in the last places.
    const Edges adjusted = adjustToGrid(parsed, TileGrid{3, 4, 100, 50}, 300, 200);
    EXPECT_EQ(adjusted.top, parsed.top);
    EXPECT_EQ(adjusted.left, parsed.left);
    EXPECT_NEAR(adjusted.bottom, parsed.bottom, 1e-14);
    EXPECT_NEAR(adjusted.right, parsed.right, 1e-13);
}

// Each test gets its own temporary folder; file() names mapinfo.dat inside it.
class MapInfoFileTest : public testing::Test {
  protected:
    TempFolder folder_;
    std::filesystem::path file() const { return folder_.path() / "mapinfo.dat"; }
};

TEST_F(MapInfoFileTest, ReplacesTheWholeFile) {
    // The old contents are 500 bytes, far longer than the new text, so equality shows the file was
    // truncated and not merely overwritten from the start.
    writeFile(file(), std::string(500, 'x'));
    writeMapInfo(folder_.path(), "Quorel CE\r\n");
    EXPECT_EQ(readFile(file()), "Quorel CE\r\n");
}

TEST_F(MapInfoFileTest, UncreatableFileNamesMapInfoDat) {
    std::filesystem::create_directory(file());  // a folder of that name cannot be opened for writing
    // The message names the file, then the folder path and a reason; it is compared as a literal
    // string.
    EXPECT_THROW_MSG(writeMapInfo(folder_.path(), "text"), EFCreateError,
                     "ファイル mapinfo.dat を作成できません (フォルダ " + folder_.path().string() +
                         ": 同じ名前のフォルダがあります)");
}

// A link of that name is replaced by the file, never written through (here, to a disk that is always full).
TEST_F(MapInfoFileTest, ALinkOfThatNameIsReplaced) {
    std::filesystem::create_symlink("/dev/full", file());
    writeMapInfo(folder_.path(), "text");
    // /dev/full rejects every write, so reading the text back also shows that nothing went through
    // the link.
    EXPECT_FALSE(std::filesystem::is_symlink(file()));
    EXPECT_EQ(readFile(file()), "text");
}

}  // namespace
}  // namespace bmputil
