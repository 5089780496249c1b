#pragma once
// Coordinate systems: a system from the text a user types or a file holds, WGS84 latitude and longitude, and
// two corner points carried from one to the other. Only src/geo includes this.

#include <ogr_spatialref.h>

#include <optional>
#include <string>

#include "support/Edges.h"

namespace bmputil {

// WGS84 latitude and longitude, x being the longitude.
OGRSpatialReference wgs84();

// Whether `system` is WGS84 latitude and longitude (any axis order).
bool isWgs84(const OGRSpatialReference& system);

// The system a user named (anything PROJ understands: "EPSG:4301", a PROJ string, WKT), never read from a
// file or a web address; x is longitude or easting. Raises ECornersCrs when PROJ knows no such system.
OGRSpatialReference systemNamed(const std::string& crs);

// The system the text of a file names, read as WKT first and then as the other forms GDAL knows (PROJ
// strings, EPSG codes, ESRI WKT), never as a file name or a web address; x is longitude or easting. Raises
// EGeoreference::unreadableSystem naming `file` when it names none.
OGRSpatialReference systemFromText(const std::string& text, const std::string& file);

// The upper-left corner (left, top) and the lower-right one (right, bottom) of `edges`, in `system`, as WGS84
// latitude and longitude; nullopt with PROJ's `reason` when no conversion is known. Longitudes stay
// continuous across ±180: a datum shift that carries one across comes back wrapped by 360° and is brought
// back near the one it came from, and a projected map's east edge that comes out west of its west edge is
// taken 360° further east.
std::optional<Edges> cornersToWgs84(const OGRSpatialReference& system, const Edges& edges,
                                    std::string& reason);

// The corners `typed` in the coordinate system `crs` as WGS84 latitude and longitude, each corner converted
// as a point, in the order a user types it (latitude or northing for top and bottom, longitude or easting for
// left and right). Raises ECornersCrs when PROJ knows no such system or a corner has no place in WGS84.
Edges cornersToWgs84(const Edges& typed, const std::string& crs);

}  // namespace bmputil
