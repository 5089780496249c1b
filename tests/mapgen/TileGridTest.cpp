/*
 * Checks tileGridFor, which divides the picture's width and height by the counts, truncating
 * toward zero and adding 1 on a remainder. It also checks sourceRectOf, which clips a tile to the
 * picture, and tileFileName. A count of zero throws EDivByZero, and the grid's products must not
 * wrap in 32 bits.
 */
#include "mapgen/TileGrid.h"

#include <gtest/gtest.h>

#include "common/ExpectThrow.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

struct GridCase {
    int sourceWidth, sourceHeight, cols, rows;
    int tileWidth, tileHeight;
};

// 257 / 3 = 85 rem 2, so 86; 153 / 4 = 38 rem 1, so 39. For negative counts, 10 / -3 truncates to
// -3 and the remainder adds 1, giving -2, while 6 / -6 is exactly -1.
TEST(TileGridTest, TileSizeIsTheQuotientRoundedUp) {
    const GridCase cases[] = {
        {300, 200, 3, 4, 100, 50},  // divides evenly: no white anywhere
        {257, 153, 3, 4, 86, 39},   // grid 258 × 156
        {1000, 800, 3, 4, 334, 200},
        {1000, 750, 3, 4, 334, 188},
        {10, 6, 6, 1, 2, 6},   // column 5 starts at the picture's edge
        {10, 6, 7, 1, 2, 6},   // grid 14 wide: columns 5 and 6 all white
        {10, 6, 20, 1, 1, 6},  // more columns than pixels
        {10, 6, 1, 1, 10, 6},
        {0, 0, 3, 4, 0, 0},
        // Truncation toward zero plus 1 on a remainder, also for negative counts.
        {10, 6, -3, -1, -2, -6},
        {10, 6, -20, -6, 1, -1},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.sourceWidth << "x" << c.sourceHeight << " in " << c.cols << "x" << c.rows);
        const TileGrid grid = tileGridFor(c.sourceWidth, c.sourceHeight, c.cols, c.rows);
        EXPECT_EQ(grid.cols, c.cols);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_EQ(grid.tileWidth, c.tileWidth);
        EXPECT_EQ(grid.tileHeight, c.tileHeight);
    }
}

TEST(TileGridTest, GridProductsDoNotWrap) {
    // 2'000'000'000 / 1'999'999'999 leaves a remainder, so each tile is 2 wide. The grid width of
    // 3'999'999'998 and the tile count of 65536² both pass the 32-bit range.
    const TileGrid grid = tileGridFor(2'000'000'000, 1, 1'999'999'999, 1);
    EXPECT_EQ(grid.tileWidth, 2);
    EXPECT_EQ(grid.gridWidth(), 3'999'999'998);
    EXPECT_EQ(TileGrid({65536, 65536, 1, 1}).tileCount(), 4'294'967'296);
}

TEST(TileGridTest, ZeroCountIsADivisionByZero) {
    EXPECT_THROW_MSG(tileGridFor(100, 100, 0, 4), EDivByZero, "ゼロによる除算");
    EXPECT_THROW_MSG(tileGridFor(100, 100, 3, 0), EDivByZero, "ゼロによる除算");
    EXPECT_THROW_MSG(tileGridFor(0, 0, 0, 0), EDivByZero, "ゼロによる除算");
}

struct RectCase {
    int row, col;
    Rect expected;
};

// Column 2 spans 172 to 258, and its right edge is clipped to the picture's 257.
TEST(TileGridTest, SourceRectIsCutAtTheRightAndBottomEdges) {
    const int width = 257, height = 153;
    const TileGrid grid = tileGridFor(width, height, 3, 4);
    const RectCase cases[] = {
        {0, 0, {0, 0, 86, 39}},       {2, 1, {86, 78, 172, 117}},  // tile 7
        {0, 2, {172, 0, 257, 39}},                                 // 85 picture columns, 1 white
        {3, 0, {0, 117, 86, 153}},                                 // 36 picture rows, 3 white
        {3, 2, {172, 117, 257, 153}},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " col " << c.col);
        EXPECT_EQ(sourceRectOf(grid, c.row, c.col, width, height), c.expected);
    }
}

// Column 5 of six starts at 10, the edge, so it is 0 wide; column 15 of twenty starts at 15 and
// ends clipped at 10, so its width is negative.
TEST(TileGridTest, TilesPastThePictureHaveNoSourcePixels) {
    const TileGrid six = tileGridFor(10, 6, 6, 1);
    EXPECT_EQ(sourceRectOf(six, 0, 5, 10, 6).width(), 0);
    const TileGrid twenty = tileGridFor(10, 6, 20, 1);
    EXPECT_EQ(sourceRectOf(twenty, 0, 9, 10, 6).width(), 1);
    EXPECT_LT(sourceRectOf(twenty, 0, 15, 10, 6).width(), 0);
}

TEST(TileGridTest, FileNameIsTheDecimalNumber) {
    EXPECT_EQ(tileFileName(0), "0.bmp");
    EXPECT_EQ(tileFileName(3), "3.bmp");
    EXPECT_EQ(tileFileName(11), "11.bmp");
    EXPECT_EQ(tileFileName(2147483647), "2147483647.bmp");
}

}  // namespace
}  // namespace bmputil
