#pragma once
// An area in latitude and longitude resampled from Web Mercator tiles row by row. Only src/geo includes this.
//
// In Web Mercator a column is a longitude and a row a latitude, so the warp to latitude and longitude is
// separable: each column of the area reads the same two source columns in every row, and each row the same
// two source rows. The weights are reckoned once per column and once per row, the tiles are decoded once,
// a row of tiles at a time, and a row of the area costs a few multiplications a pixel.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "picture/TileSource.h"
#include "support/Edges.h"

namespace bmputil {

struct MercatorTiles {
    int zoom = 0;
    int x0 = 0, y0 = 0;                             // the first tile's column and row at `zoom`
    int columns = 0, rows = 0;                      // tiles across and down
    std::vector<std::optional<std::string>> files;  // row by row; none for a tile the service has not
    std::string cacheRoot;  // the files lie below it, and are read as CacheFiles reads
};

// The area `area` as `width` × `height` pixels, bilinear from the tiles (squares of one size, at most
// kMaxTilePixels a side, judged by their headers before any is decoded), whose clear or missing parts are
// white. Raises EPictureRead naming a tile of another size, and ETiles::damagedTile naming one that cannot
// be read.
std::unique_ptr<TileSource> mercatorArea(MercatorTiles tiles, const Edges& area, int width, int height);

}  // namespace bmputil
