#pragma once
// What the window's marks and tile grid read while the request is typed: the request as Create Map would
// prepare it, and what is known of its source (the loaded picture, or the grid of its warped picture).

#include <functional>

#include "mapgen/MapPlan.h"
#include "mapgen/MapRequest.h"

namespace bmputil {

struct RequestView {
    MapRequest request;
    SourceFacts facts;
};

using RequestViewer = std::function<RequestView()>;

}  // namespace bmputil
