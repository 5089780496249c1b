#pragma once
// What a run would write, worked out without writing anything: the grid, the sizes of the files and
// mapinfo.dat's lines as the run makes them.

#include <cstdint>
#include <string>
#include <vector>

#include "mapgen/CreateMap.h"
#include "mapgen/TileGrid.h"
#include "picture/TileDepth.h"

namespace bmputil {

struct MapPlan {
    int pictureWidth = 0, pictureHeight = 0;
    TileGrid grid;
    TileDepth depth = TileDepth::Rgb24;
    std::uint64_t bytesPerTile = 0;
    std::uint64_t bytesInAll = 0;  // every tile and mapinfo.dat
    int paddingRight = 0;          // white pixel columns of the grid right of the picture
    int paddingBottom = 0;         // white pixel rows below it
    std::string mapInfo;           // the file's bytes

    std::int64_t tileCount() const { return grid.tileCount(); }
};

// The plan of `request` over a picture of that size. Raises what the run would raise, in the run's order:
// the errors before the first tile, then the floating-point errors of mapinfo.dat's corners (which a real
// run meets only after writing its tiles).
MapPlan planMap(const GenerationRequest& request, int pictureWidth, int pictureHeight);

// The lines of mapinfo.dat's text, without their line ends.
std::vector<std::string> mapInfoLines(const std::string& text);

}  // namespace bmputil
