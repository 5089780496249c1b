#pragma once
// Where a picture lies on the earth, as its file says: GeoTIFF keys, a world file beside it (.pgw, .jgw,
// .tfw, .bpw, .bmpw, .wld, ...), a .aux.xml, or an OziExplorer .map, all read through GDAL.

#include <array>
#include <optional>
#include <string>

#include "support/Edges.h"
#include "support/Language.h"

namespace bmputil {

// The picture's outer edges (not the centres of its edge pixels) in WGS84 decimal degrees.
struct Georeference : Edges {
    // Set when the file named no coordinate system and latitude and longitude in WGS84 were assumed, or
    // when a placement that leans by rounding, or control points close to north-up, were taken as north-up.
    std::optional<LocalizedText> notice;
};

// GDAL's six numbers: x and y of the upper-left corner, then x and y per column and per row.
using GeoTransform = std::array<double, 6>;

// The edges of a `width` × `height` picture placed by `transform` in the coordinate system `crs` (WKT or
// anything else GDAL's SetFromUserInput takes; empty when the file names none). `name` names the picture in
// messages. Raises EGeoreference when the picture is not north-up, when the system is projected (those need
// a warp) or not one of latitude and longitude, when the edges cannot be converted to WGS84, or when there is
// no system and the edges are not latitudes and longitudes.
Georeference georeferenceOf(const GeoTransform& transform, const std::string& crs, int width, int height,
                            const std::string& name);

// The georeference of the picture file at `path`, nullopt when it carries none. For a BMP file that GDAL
// cannot read, only its world file is looked for. The errors of georeferenceOf, and EPictureRead when GDAL
// cannot open a file that is not a BMP.
std::optional<Georeference> readGeoreference(const std::string& path);

}  // namespace bmputil
