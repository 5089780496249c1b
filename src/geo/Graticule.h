#pragma once
// Lines of latitude and longitude over a picture placed by a fit, for the part of it in view at the zoom
// shown: a step between lines that keeps them some 80 to 200 screen pixels apart, and each line as a
// polyline in the picture's pixels, sampled closely enough that a fit that bends them (a projective one, a
// spline) is followed.

#include <string>
#include <vector>

#include "geo/PixelArea.h"
#include "geo/PointFit.h"

namespace bmputil {

// The steps between lines, in minutes of arc: 1′, 2′, 5′, 10′, 15′, 30′, 1°, 2°, 5°, 10°, 15°, 30°.
inline constexpr int kGraticuleSteps[] = {1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800};

// The closest lines may lie on screen; the next step up keeps them under 200 pixels apart, as no step is more
// than 2.5 times the one before.
inline constexpr double kGraticuleSpacing = 80.0;

struct GraticuleSteps {
    int latitudeMinutes = 0, longitudeMinutes = 0;  // 0 where the fit places no part of the area
};

// The smallest steps that put lines of latitude, and of longitude, at least kGraticuleSpacing screen
// pixels apart at the middle of `visible` (the picture's pixels) shown at `zoom` screen pixels per picture
// pixel, measured across the lines; the largest step where none does, the smallest where every one does.
GraticuleSteps graticuleSteps(const PointFit& fit, const PixelArea& visible, double zoom);

struct GraticulePath {
    std::vector<Xy> pixels;  // on the picture, from its top-left corner
    std::string label;  // degrees and minutes, "35°42′", or whole degrees, "36°", on a step of degrees
    bool ofLatitude = true;  // runs west to east; a line of longitude runs south to north
    double degrees = 0.0;    // the latitude or longitude it follows
};

// The lines of latitude and longitude at the steps above across `visible`, each split where the fit gives
// no pixel (beyond a projective fit's horizon).
std::vector<GraticulePath> graticule(const PointFit& fit, const PixelArea& visible, double zoom);

// The label of a line `minutes` of arc north or east of 0 (negative south or west), on a step of `step`
// minutes: "35°42′", "-0°30′", "36°"; a longitude is taken into -180° to 180°.
std::string graticuleLabel(int minutes, int step, bool ofLatitude);

}  // namespace bmputil
