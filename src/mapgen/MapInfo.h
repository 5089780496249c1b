#pragma once
// mapinfo.dat: twelve CR LF lines telling the viewer the tile format, the grid and the geographic extent.

#include <filesystem>
#include <string>

#include "mapgen/TileGrid.h"
#include "support/Edges.h"

namespace bmputil {

// Moves the bottom latitude and the right longitude so that the extent covers the whole grid instead of
// the picture: d = (top − bottom) × grid height ÷ source height in extended precision, rounded to double,
// new bottom = top − d (the longitude likewise, with left + d). Faults are found by testing each result:
// an invalid operation (∞ − ∞, ∞ × 0, 0 ÷ 0) raises EInvalidOp, a result beyond the double range
// EOverflow, a non-zero divided by zero EZeroDivide. Not-a-number values pass through silently.
// Expects a grid whose products fit in 32 bits.
Edges adjustToGrid(const Edges& parsed, const TileGrid& grid, int sourceWidth, int sourceHeight);

// The file's content for adjusted corners.
std::string mapInfoText(const Edges& adjusted, const TileGrid& grid, bool bmp);

// Creates (or replaces) mapinfo.dat in `folder` and writes `text` with one write. Raises EFCreateError
// naming "mapinfo.dat", or EWriteError when the write falls short.
void writeMapInfo(const std::filesystem::path& folder, const std::string& text);

inline constexpr const char* kMapInfoFileName = "mapinfo.dat";

}  // namespace bmputil
