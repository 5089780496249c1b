/*
 * Converts between degrees and pixels of a north-up picture by linear interpolation across its
 * edges; pixelsOf and degreesOf undo each other.
 */
#include "mapgen/PictureDegrees.h"

namespace bmputil {

PixelArea DegreesGrid::pixelsOf(const Edges& area) const {
    const auto column = [this](double longitude) {
        return (longitude - edges.left) / (edges.right - edges.left) * width;
    };
    // Rows count down from the top edge, so a higher latitude gives a smaller row.
    const auto row = [this](double latitude) {
        return (edges.top - latitude) / (edges.top - edges.bottom) * height;
    };
    // For example, with left 10, right 20 and width 100, longitude 12.5 gives column 25.
    return PixelArea{column(area.left), row(area.top), column(area.right), row(area.bottom)};
}

Edges DegreesGrid::degreesOf(const PixelArea& pixels) const {
    const auto longitude = [this](double x) { return edges.left + (edges.right - edges.left) * x / width; };
    const auto latitude = [this](double y) { return edges.top - (edges.top - edges.bottom) * y / height; };
    Edges degrees;
    degrees.top = latitude(pixels.top);
    degrees.left = longitude(pixels.left);
    degrees.bottom = latitude(pixels.bottom);
    degrees.right = longitude(pixels.right);
    return degrees;
}

}  // namespace bmputil
