#pragma once
// Degrees and pixels of a picture in latitude and longitude, north up, whose edges are known: where an area
// lies on it, and the degrees of a rectangle of its pixels. Columns run linearly in longitude and rows in
// latitude, as the map viewer reads a map.

#include "geo/Crop.h"
#include "support/Edges.h"

namespace bmputil {

struct DegreesGrid {
    Edges edges;                   // the degrees of the picture's outer edges
    double width = 0, height = 0;  // its size in pixels

    // Where `area` lies on the picture, in its pixels (fractions kept; beyond its edges where the area is).
    PixelArea pixelsOf(const Edges& area) const;
    // The degrees of the rectangle `pixels` of the picture.
    Edges degreesOf(const PixelArea& pixels) const;
};

}  // namespace bmputil
