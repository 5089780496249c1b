#pragma once
// The four edges of a map in decimal degrees: the one shape of a map's corners, from the typed boxes and
// options, a picture's georeference, a warped grid and a converted coordinate system to mapinfo.dat.

namespace bmputil {

// Top and bottom are latitudes, left and right longitudes; top and left make the upper-left corner, bottom
// and right the lower-right one.
struct Edges {
    double top = 0, left = 0, bottom = 0, right = 0;
};

}  // namespace bmputil
