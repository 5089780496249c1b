#pragma once
// A cut-out of a georeferenced picture: the area of the typed corners only.

#include <string>

#include "geo/CropArea.h"
#include "geo/CroppedPicture.h"
#include "geo/Warp.h"
#include "support/Edges.h"

namespace bmputil {

// The area `area` (WGS84 degrees) of the picture at `path`. A picture in WGS84 latitude and longitude is
// cut on its own pixels, the area widened to the next pixel edges, pixel for pixel; any other is warped to
// WGS84 over the area at about its own resolution with `resampling`. Only the source blocks under the area
// are read. Raises ECropArea when the area cannot be cut (checkCropArea) or lies wholly off the map,
// EPictureRead when the file cannot be opened or is cut short, EGeoreference when it has no placement or
// its coordinate system (in a .aux.xml or a .prj) cannot be read, EWarp when it cannot be reprojected.
CroppedPicture openCropped(const std::string& path, const Edges& area, Resampling resampling);

}  // namespace bmputil
