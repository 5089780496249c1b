#pragma once
// The straight printed lines of one piece of a picture: the line segment detector's edges, each paired with
// the parallel edge across the line, as centre lines.

#include <vector>

#include <opencv2/core.hpp>

namespace bmputil {

// A printed line: its centre line through `base` along the unit vector `along`, from `from` to `to` along
// it, `halfWidth` to either side.
struct Stroke {
    cv::Point2d base, along;
    double from = 0, to = 0, halfWidth = 0;
};

// The strokes of the 8-bit grey picture `grey`, in its pixels with the top-left pixel's centre at (0.5, 0.5).
std::vector<Stroke> findStrokes(const cv::Mat& grey);

}  // namespace bmputil
