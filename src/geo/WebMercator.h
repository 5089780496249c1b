#pragma once
// Web Mercator (EPSG:3857) as tile services cut it: at level z the world is 2^z × 2^z square tiles of 256
// pixels, columns counted from the antimeridian and rows from the north. Only src/geo includes this.

#include <cstdint>

#include "geo/PixelArea.h"
#include "support/Edges.h"

namespace bmputil {

constexpr int kTilePixels = 256;
constexpr double kHalfWorld = 20037508.342789244;        // x at longitude 180, in metres
constexpr double kMercatorLatitude = 85.05112877980659;  // the latitude of the world's north edge
constexpr int kDeepestLevel = 30;
// The scale denominator of level 0, with WMTS's 0.28 mm pixel.
constexpr double kLevelZeroScale = 559082264.0287178;

// A tile: its level, column and row.
struct TileKey {
    int z = 0, x = 0, y = 0;
};

// The tiles from column x0, row y0 to column x1, row y1, both included.
struct TileRange {
    int x0, y0, x1, y1;
    std::int64_t count() const { return std::int64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};

// The width (and height) of the world in pixels at level z.
double worldPixels(int z);

// The side of a tile at level z, in metres.
double tileMetres(int z);

// The pixel column of longitude `lon` in a world `world` pixels wide.
double columnOf(double lon, double world);

// The pixel row of latitude `lat` in a world `world` pixels high; latitudes beyond the world's edges give
// its edge rows.
double rowOf(double lat, double world);

// The area's edges in pixels of the whole world at level z, the area held to the world.
PixelArea pixelArea(const Edges& area, int z);

// The tiles of level z that the pixels `box` of the world touch.
TileRange tileRange(const PixelArea& box, int z);

}  // namespace bmputil
