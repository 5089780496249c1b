#pragma once
// mapinfo.dat: twelve CR LF lines telling the viewer the tile format, the grid and the geographic extent.

#include <filesystem>
#include <string>

#include "mapgen/TileGrid.h"

namespace bmputil {

struct Corners {
    double latTop = 0, lonLeft = 0, latBottom = 0, lonRight = 0;
};

// Moves the bottom latitude and the right longitude so that the extent covers the whole grid instead of
// the picture, in extended precision. An invalid operation raises EInvalidOp, a result beyond the double
// range EOverflow (a division by zero EZeroDivide).
Corners adjustToGrid(const Corners& parsed, const TileGrid& grid, int sourceWidth, int sourceHeight);

// The file's content for adjusted corners.
std::string mapInfoText(const Corners& adjusted, const TileGrid& grid, bool bmp);

inline constexpr const char* kMapInfoFileName = "mapinfo.dat";

}  // namespace bmputil
