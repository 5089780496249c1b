#pragma once
// Control points: places on a picture whose latitude and longitude (or coordinates in a named system) the
// user can read off it, a graticule crossing, a frame corner, a summit. A picture that says nothing of where
// it lies is placed by a fit through them (PointFit.h).

#include <string>
#include <string_view>
#include <vector>

namespace bmputil {

struct ControlPoint {
    // Position on the picture in pixels from its top-left corner (the centre of the top-left pixel is at
    // 0.5, 0.5), fractions allowed.
    double pixelX = 0.0, pixelY = 0.0;
    // Longitude and latitude in WGS84 degrees, or easting and northing in the system the points name.
    double x = 0.0, y = 0.0;
    bool enabled = true;  // a point left out of the fit stays listed
    // The coordinates as the user wrote them ("35 42 00 / 139 41 00", latitude first), for messages.
    std::string label;
};

struct ControlPointSet {
    std::vector<ControlPoint> points;
    std::string crs;  // the system of x and y (anything PROJ takes); empty for WGS84 latitude and longitude
};

// One point from its text "x,y = latitude / longitude": the pixel position as two decimal numbers split by a
// comma, then "=" and "/" each with white space on both sides. Latitude and longitude are in any text a
// corner box takes (decimal degrees, or degrees, minutes and seconds with any one character between the
// numbers), so neither can hold " = " or " / ", and no corner text reads as a point. In a named system
// (`projected`), the two numbers are northing / easting, in the order corners are typed. Raises
// EControlPoint naming the text and what is wrong with it.
ControlPoint parseControlPoint(std::string_view text, bool projected = false);

// The text of a latitude or longitude for a label: decimal degrees, the shortest that reads back.
std::string coordinateText(double degrees);

}  // namespace bmputil
