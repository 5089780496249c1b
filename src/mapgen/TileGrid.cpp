#include "mapgen/TileGrid.h"

#include <algorithm>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

// size ÷ count truncated toward zero, plus 1 on a remainder. Done in 64 bits so that no pair of 32-bit
// values (INT_MIN over -1) overflows.
int tileSide(int size, int count) {
    if (count == 0) throw EDivByZero();
    const std::int64_t quotient = std::int64_t{size} / count;
    const bool remainder = std::int64_t{size} % count != 0;
    return static_cast<int>(quotient + (remainder ? 1 : 0));
}

}  // namespace

TileGrid tileGridFor(int sourceWidth, int sourceHeight, int cols, int rows) {
    const int tileWidth = tileSide(sourceWidth, cols);
    const int tileHeight = tileSide(sourceHeight, rows);
    return TileGrid{cols, rows, tileWidth, tileHeight};
}

Rect sourceRectOf(const TileGrid& grid, int row, int col, int sourceWidth, int sourceHeight) {
    Rect rect{col * grid.tileWidth, row * grid.tileHeight, (col + 1) * grid.tileWidth,
              (row + 1) * grid.tileHeight};
    rect.right = std::min(rect.right, sourceWidth);
    rect.bottom = std::min(rect.bottom, sourceHeight);
    return rect;
}

std::string tileFileName(int tileNumber) {
    return std::to_string(tileNumber) + ".bmp";
}

}  // namespace bmputil
