#pragma once
// Where two printed lines cross to a fraction of a pixel, from the picture's pixels along each line.

#include <optional>

#include <opencv2/core.hpp>

#include "snap/Strokes.h"

namespace bmputil {

struct FittedCrossing {
    cv::Point2d at;
    double spread = 0;  // how far the lines' centres stray from the fitted lines: the larger, the less sure
};

// The crossing near `near` of the lines `a` and `b` of the 8-bit grey picture `grey`: each line's centre is
// found across it at each pixel along it, on both sides of the crossing away from the other line, a straight
// line is fitted through those centres, and the two fitted lines are intersected. None when either line
// shows too little of itself there.
std::optional<FittedCrossing> fittedCrossing(const cv::Mat& grey, cv::Point2d near, const Stroke& a,
                                             const Stroke& b);

}  // namespace bmputil
