#pragma once
// Corners typed in a coordinate system other than WGS84 latitude and longitude, such as the Tokyo datum.

#include <string>

#include "support/Edges.h"

namespace bmputil {

// The corners `typed` in the coordinate system `crs` (anything PROJ understands: "EPSG:4301", a PROJ string,
// WKT) as WGS84 latitude and longitude. Top and left are the upper-left corner point, bottom and right the
// lower-right one; each is converted as a point, in the order a user types it (latitude or northing for top
// and bottom, longitude or easting for left and right). Raises ECornersCrs when PROJ knows no such system or
// a corner has no place in WGS84.
Edges cornersToWgs84(const Edges& typed, const std::string& crs);

}  // namespace bmputil
