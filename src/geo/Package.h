#pragma once
// Tile packages: MBTiles and GeoPackage files, which hold a map as a pyramid of tiles, one level per zoom.
// A level is read as one picture in the package's own coordinate system (Web Mercator for MBTiles), then
// reprojected to latitude and longitude whole or over an area.

#include <optional>
#include <string>
#include <vector>

#include "geo/Crop.h"
#include "geo/Warp.h"
#include "support/Edges.h"

namespace bmputil {

struct PackageLevel {
    int zoom = 0;
    int width = 0, height = 0;  // the level's size in pixels, in the package's coordinate system
};

// The levels of the package at `path`, shallow to deep. Raises EPictureRead when it cannot be opened as the
// kind of package its extension names or has no zoom levels.
std::vector<PackageLevel> packageLevels(const std::string& path);

// The level `zoom` of the package at `path` (empty: the deepest): reprojected whole to WGS84 latitude and
// longitude as openWarped does when `area` is empty, else the area cut out as openCropped does. Raises
// EPictureRead naming the levels the package has for a level it lacks, and the errors of those two.
CroppedPicture openPackage(const std::string& path, std::optional<int> zoom, const std::optional<Edges>& area,
                           Resampling resampling);

}  // namespace bmputil
