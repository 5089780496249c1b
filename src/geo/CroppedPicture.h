#pragma once
// An area cut out of a georeferenced picture, with where it lies on the picture.

#include "geo/PixelArea.h"
#include "geo/WarpedPicture.h"

namespace bmputil {

struct CroppedPicture {
    WarpedPicture picture;  // the area; its edges are those of the cut-out grid
    double covered = 1.0;   // the share of the area that lies on the map (the rest is white)
    // Where the area lies on the source picture's pixels: the very pixels cut out of a picture in latitude
    // and longitude, the rectangle around the area's outline on any other.
    PixelArea onSource;
};

}  // namespace bmputil
