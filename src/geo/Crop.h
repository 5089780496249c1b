#pragma once
// A cut-out of a georeferenced picture: the area of the typed corners only.

#include <string>

#include "geo/Warp.h"
#include "support/Edges.h"

namespace bmputil {

struct CroppedPicture {
    WarpedPicture picture;  // the area; its edges are those of the cut-out grid
    double covered = 1.0;   // the share of the area that lies on the map (the rest is white)
};

// The area `area` (WGS84 degrees) of the picture at `path`. A picture in WGS84 latitude and longitude is
// cut on its own pixels, the area widened to the next pixel edges, pixel for pixel; any other is warped to
// WGS84 over the area at about its own resolution with `resampling`. Only the source blocks under the area
// are read. Raises EPictureRead when the file cannot be opened, EGeoreference when it has no placement,
// EWarp when it cannot be reprojected.
CroppedPicture openCropped(const std::string& path, const Edges& area, Resampling resampling);

}  // namespace bmputil
