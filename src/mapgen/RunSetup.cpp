#include "mapgen/RunSetup.h"

#include <cstdint>
#include <limits>

#include "angle/AngleUnit.h"
#include "picture/BmpWriter.h"
#include "support/Exceptions.h"
#include "support/StrToInt.h"

namespace bmputil {
namespace {

constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();

// Counts below 1 would make no tile and a meaningless mapinfo.dat; counts whose products leave 32 bits
// would wrap tile numbers and grid sizes. Both are refused before anything is written.
void checkCounts(const TileGrid& grid, const GenerationRequest& request) {
    if (grid.cols < 1) throw ERangeError::countBelowOne(request.colText);
    if (grid.rows < 1) throw ERangeError::countBelowOne(request.rowText);
    if (grid.gridWidth() > kLimit) throw ERangeError::countTooLarge(request.colText);
    if (grid.gridHeight() > kLimit) throw ERangeError::countTooLarge(request.rowText);
    if (grid.tileCount() > kLimit)
        throw ERangeError::countTooLarge(grid.cols >= grid.rows ? request.colText : request.rowText);
}

// A tile whose file would pass the 32-bit size fields of a BMP file (just under 4 GiB) cannot be written at
// all, so it is refused before the first file rather than when that file is made.
void checkTileFits(const TileGrid& grid, TileDepth depth) {
    if (!fitsBmp(depth, grid.tileWidth, grid.tileHeight)) throw EWriteError();
}

}  // namespace

RunSetup setUpRun(const GenerationRequest& request, int sourceWidth, int sourceHeight) {
    const int cols = StrToInt(request.colText);
    const int rows = StrToInt(request.rowText);
    const TileGrid grid = tileGridFor(sourceWidth, sourceHeight, cols, rows);
    checkCounts(grid, request);
    RunSetup setup{grid, encoderFor(request.depthText)};
    checkTileFits(grid, setup.encoder.depth());
    return setup;
}

std::optional<TileGrid> usableGrid(const GenerationRequest& request, int sourceWidth, int sourceHeight) {
    const auto cols = tryStrToInt(request.colText);
    const auto rows = tryStrToInt(request.rowText);
    if (!cols || !rows || *cols < 1 || *rows < 1) return std::nullopt;
    const TileGrid grid = tileGridFor(sourceWidth, sourceHeight, *cols, *rows);
    if (grid.gridWidth() > kLimit || grid.gridHeight() > kLimit || grid.tileCount() > kLimit)
        return std::nullopt;
    return grid;
}

RowEncoder encoderFor(const std::string& depthText) {
    try {
        return RowEncoder(tileDepthFor(StrToInt(depthText)));
    } catch (...) {
        return RowEncoder(TileDepth::Rgb24);
    }
}

Corners parseCorners(const GenerationRequest& request) {
    Corners corners;
    corners.latTop = TAngle(request.latTop.c_str());
    corners.latBottom = TAngle(request.latBottom.c_str());
    corners.lonLeft = TAngle(request.lonLeft.c_str());
    corners.lonRight = TAngle(request.lonRight.c_str());
    return corners;
}

std::string mapInfoFor(const GenerationRequest& request, const TileGrid& grid, int sourceWidth,
                       int sourceHeight) {
    const Corners corners = adjustToGrid(parseCorners(request), grid, sourceWidth, sourceHeight);
    return mapInfoText(corners, grid, request.bmp);
}

}  // namespace bmputil
