#pragma once
// The tile grid of one run: equal tiles that cover the whole picture, numbered row by row.

#include <cstdint>
#include <string>

namespace bmputil {

struct TileGrid {
    int cols = 0, rows = 0, tileWidth = 0, tileHeight = 0;
    // Products in 64 bits so that a caller can test them against the 32-bit range before use.
    std::int64_t gridWidth() const { return std::int64_t{tileWidth} * cols; }
    std::int64_t gridHeight() const { return std::int64_t{tileHeight} * rows; }
    std::int64_t tileCount() const { return std::int64_t{cols} * rows; }
};

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    friend bool operator==(const Rect&, const Rect&) = default;
};

// Tile width and height: source size divided by the count with truncation toward zero, plus 1 when the
// division leaves a remainder (the quotient rounded up for counts of at least 1). A count of 0 raises
// EDivByZero.
TileGrid tileGridFor(int sourceWidth, int sourceHeight, int cols, int rows);

// The part of the source that the tile at (row, col) shows, cut at the source's right and bottom edges.
// Empty (or inverted) for tiles that lie wholly outside the picture. Expects a grid whose products fit in
// 32 bits.
Rect sourceRectOf(const TileGrid& grid, int row, int col, int sourceWidth, int sourceHeight);

// "7.bmp" for tile 7.
std::string tileFileName(int tileNumber);

}  // namespace bmputil
