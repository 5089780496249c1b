/*
 * Turns longitudes and latitudes into pixel positions of the whole Web Mercator world at a level,
 * and pixel boxes into the tiles they touch; tileRange takes the box that pixelArea gives.
 */
#include "geo/WebMercator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace bmputil {

double worldPixels(int z) {
    return std::ldexp(static_cast<double>(kTilePixels), z);
}

double tileMetres(int z) {
    return 2 * kHalfWorld / std::ldexp(1.0, z);
}

double columnOf(double lon, double world) {
    return (lon + 180.0) / 360.0 * world;
}

double rowOf(double lat, double world) {
    const double phi = std::clamp(lat, -kMercatorLatitude, kMercatorLatitude) * std::numbers::pi / 180.0;
    // asinh(tan φ) is π at kMercatorLatitude, so the north edge gives row 0, the equator world / 2
    // and the south edge world.
    return (1.0 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2.0 * world;
}

PixelArea pixelArea(const Edges& area, int z) {
    const double world = worldPixels(z);
    const auto column = [&](double lon) { return columnOf(std::clamp(lon, -180.0, 180.0), world); };
    return PixelArea{column(area.left), rowOf(area.top, world), column(area.right),
                     rowOf(area.bottom, world)};
}

TileRange tileRange(const PixelArea& box, int z) {
    const int last = (1 << z) - 1;
    const auto first = [&](double pixel) {
        return std::clamp(static_cast<int>(std::floor(pixel / kTilePixels)), 0, last);
    };
    const auto final = [&](double pixel) {
        // An edge on a tile boundary ends the tile before it: at level 1, pixel 256 gives ceil(1)
        // − 1 = tile 0; the max below keeps an empty box to one tile.
        return std::clamp(static_cast<int>(std::ceil(pixel / kTilePixels)) - 1, 0, last);
    };
    return TileRange{first(box.left), first(box.top), std::max(first(box.left), final(box.right)),
                     std::max(first(box.top), final(box.bottom))};
}

}  // namespace bmputil
