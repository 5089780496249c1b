#pragma once
// The crossings of straight lines printed on a picture (a map's frame corners, its graticule's crossings),
// for a click near one to snap to it.

#include <cstddef>
#include <optional>
#include <vector>

#include "picture/Bitmap.h"
#include "support/StopRequest.h"

namespace bmputil {

// In picture pixels; the centre of the top-left pixel is (0.5, 0.5).
struct Crossing {
    double x = 0, y = 0;
};

class Crossings {
  public:
    Crossings() = default;
    explicit Crossings(std::vector<Crossing> crossings) : crossings_(std::move(crossings)) {}

    // The crossing nearest to (x, y) within `radius` pixels, if any.
    std::optional<Crossing> nearest(double x, double y, double radius) const;
    std::size_t size() const { return crossings_.size(); }
    bool empty() const { return crossings_.empty(); }
    const std::vector<Crossing>& all() const { return crossings_; }

  private:
    std::vector<Crossing> crossings_;
};

// The crossings of two straight lines found in `picture`, lines 1 to about 8 pixels wide meeting at more than
// 30°, where they cross or where one ends on the other. Takes a second or more on a large picture, so it runs
// off the window's thread: `stop` is asked between pieces of the picture, and true ends the search with
// EAbort.
Crossings findCrossings(const Bitmap& picture, const StopRequest& stop = {});

}  // namespace bmputil
