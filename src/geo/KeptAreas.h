#pragma once
// The pictures of the last areas cut from a tile service, kept beside its tiles in the cache. Cutting the
// same area again (at another depth or grid, say) then reads the finished picture, as a local picture file
// is read, instead of decoding and resampling every tile once more. Only src/geo includes this.
//
// Each picture is a top-down 24-bit BMP file in the service's cache folder under areas/, named by a hash of
// everything its pixels follow from: the program that made it, the level, the tiles' range and each tile
// file's name, size and modification time, the area's edges and its size in pixels. A tile fetched anew thus
// gives a new name, never a stale picture. Beside each picture, NAME.sum holds a checksum of its pixel bytes,
// so that a picture damaged on disk is made again rather than cut. The newest few are kept; the others are
// removed. areas/ is a real folder of the cache and each picture a regular file (see CacheFiles.h).

#include <filesystem>
#include <memory>
#include <string>

#include "geo/MercatorArea.h"
#include "picture/TileSource.h"
#include "support/Edges.h"

namespace bmputil {

// Where the picture of this area (`width` × `height` pixels resampled from `tiles`) is kept in the cache
// folder `folder` of its service; `maker` names the program and its version.
std::filesystem::path keptAreaPath(const std::filesystem::path& folder, const std::string& maker,
                                   const MercatorTiles& tiles, const Edges& area, int width, int height);

// The picture kept at `path` below the cache's root `root`, or none when there is none of that size (or it
// cannot be read as one, or its pixels do not match their checksum).
std::unique_ptr<TileSource> keptArea(const std::filesystem::path& root, const std::filesystem::path& path,
                                     int width, int height);

// `source`, which keeps its picture at `path` while its rows are read top to bottom the first time: once the
// last row has been read, the picture is in place for the next run. Keeping is done on a best-effort basis:
// a cache that cannot take the file costs the next run its speed, never this run its map.
std::unique_ptr<TileSource> keepingArea(const std::filesystem::path& root, std::unique_ptr<TileSource> source,
                                        const std::filesystem::path& path);

}  // namespace bmputil
