#pragma once
// What a run will write, worked out before anything is written: the grid, the sizes of the files and
// mapinfo.dat's lines, or the error the run raises. The run itself (see PreparedRun.h), the command line's
// --dry-run and --json and the window's marks and grid all read it, so none can disagree with the others.

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geo/Crop.h"
#include "mapgen/MapRequest.h"
#include "mapgen/TileGrid.h"
#include "picture/TileDepth.h"
#include "support/Edges.h"

namespace bmputil {

// What is known of the picture before a tile is cut: its size, and the edges it brings where the corners
// are not typed in degrees (from its georeference, its warped grid, or typed corners converted to WGS84).
struct SourceFacts {
    int width = 0, height = 0;
    std::optional<Edges> edges;
    // For the area cut out of a picture file: where it lies on that file's picture (see CroppedPicture).
    std::optional<PixelArea> onPicture = std::nullopt;
    double covered = 1.0;  // for a cut-out: the share of its area that lies on the map (the rest is white)
};

// The corners a run reads: the source's edges where it brings them, else the typed degrees.
Edges edgesOf(const MapRequest& request, const SourceFacts& facts);

// The grid of the counts over a picture of that size, or the error a run raises for them, in the run's
// order: a column text that is not a whole number, then such a row text (EConvertError), a count of 0
// (EDivByZero), a count below 1 or counts whose tile numbers or grid size would leave 32 bits (ERangeError).
std::variant<TileGrid, std::exception_ptr> gridOf(const Count& cols, const Count& rows, int width,
                                                  int height);

struct MapPlan {
    // Made, copied and destroyed in MapPlan.cpp, which fills it.
    MapPlan();
    MapPlan(const MapPlan&);
    MapPlan(MapPlan&&) noexcept;
    MapPlan& operator=(const MapPlan&);
    MapPlan& operator=(MapPlan&&) noexcept;
    ~MapPlan();

    int pictureWidth = 0, pictureHeight = 0;
    TileGrid grid;
    TileDepth depth = TileDepth::Rgb24;
    std::uint64_t bytesPerTile = 0;
    std::uint64_t bytesInAll = 0;  // every tile and mapinfo.dat
    int paddingRight = 0;          // white pixel columns of the grid right of the picture
    int paddingBottom = 0;         // white pixel rows below it
    Edges edges;                   // as read, before mapinfo.dat moves them to the grid
    std::string mapInfo;           // the file's bytes
    // The floating-point error of moving the corners to the grid, which a run raises before its first tile.
    std::exception_ptr mapInfoFailure;

    std::int64_t tileCount() const;
};

// The plan of `request` over a source of `facts`. Raises what a run raises before its first file: the
// errors of gridOf, then ERangeError for a tile too large for a BMP file at the depth.
MapPlan planFor(const MapRequest& request, const SourceFacts& facts);

// The lines of mapinfo.dat's text, without their line ends.
std::vector<std::string> mapInfoLines(const std::string& text);

}  // namespace bmputil
