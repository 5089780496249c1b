#pragma once
// The steps of a run that come before the first tile file and the making of mapinfo.dat's text: shared by
// createMap and the plan of a run, so that a plan shows exactly what the run does.

#include <optional>
#include <string>

#include "mapgen/CreateMap.h"
#include "mapgen/MapInfo.h"
#include "mapgen/TileGrid.h"
#include "picture/RowEncoder.h"
#include "picture/TileDepth.h"

namespace bmputil {

struct RunSetup {
    TileGrid grid;
    RowEncoder encoder;
};

// Converts the column count, then the row count, sizes the grid for a picture of that size and chooses the
// depth, raising what createMap raises before any file: EConvertError, EDivByZero, ERangeError for counts
// below 1 or too large, EWriteError for a tile too large for a BMP file.
RunSetup setUpRun(const GenerationRequest& request, int sourceWidth, int sourceHeight);

// The grid that setUpRun would size, or nothing where it would raise an error about the counts.
std::optional<TileGrid> usableGrid(const GenerationRequest& request, int sourceWidth, int sourceHeight);

// The colour-depth step: the depth the text names; whatever fails while the depth is set up, full colour.
RowEncoder encoderFor(const std::string& depthText);

// The corner texts read in the order top, bottom, left, right, as the run reads them.
Corners parseCorners(const GenerationRequest& request);

// mapinfo.dat's text for the request's corners over `grid`. Raises the floating-point errors of
// adjustToGrid.
std::string mapInfoFor(const GenerationRequest& request, const TileGrid& grid, int sourceWidth,
                       int sourceHeight);

}  // namespace bmputil
