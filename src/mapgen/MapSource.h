#pragma once
// What a run cuts: a picture file, several sheets mosaicked into one map, a tile package at one of its
// levels, or the tiles of a service. A name is sorted into its kind once, here (see sourceNamed); the
// opening code (see OpenedSource.h) handles each kind, and nothing else looks at a name's extension.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geo/TileService.h"
#include "picture/Picture.h"

namespace bmputil {

// A picture file, and the picture already loaded from it, which is cut instead of reading the file again
// (a warped or cut-out run always reads the file).
struct SinglePicture {
    std::string file;
    const Picture* loaded = nullptr;
};

// Two or more pictures mosaicked into one map, cut as one picture is, or one .vrt file that lists them
// (see geo/Mosaic.h).
struct Sheets {
    std::vector<std::string> files;
};

// A tile package (.mbtiles, .gpkg) at a level; empty: its deepest. A package is always reprojected (see
// placementFor).
struct TilePackage {
    std::string file;
    std::optional<int> zoom = std::nullopt;
};

// A map fetched from a tile service; its area is the placement's (see geo/TileService.h).
using TileService = TileRequest;

using MapSource = std::variant<SinglePicture, Sheets, TilePackage, TileService>;

// The source that `name` names, by its extension: a .vrt file is sheets, an .mbtiles or .gpkg file a tile
// package at its deepest level, any other name a picture file.
MapSource sourceNamed(std::string name);

// The file the source is named by: the picture file, the first sheet, the package; empty for a service.
const std::string& fileOf(const MapSource& source);

}  // namespace bmputil
