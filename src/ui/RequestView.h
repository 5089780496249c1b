#pragma once
// What the window's marks and tile grid read while the request is typed: the request as Create Map would
// prepare it, and what is known of its source (the loaded picture, the grid of its warped picture, or the
// area cut out of it).

#include <exception>
#include <functional>
#include <optional>

#include "mapgen/MapPlan.h"
#include "mapgen/MapRequest.h"

namespace bmputil {

struct RequestView {
    MapRequest request;
    SourceFacts facts;
    // Where the source the tiles are cut from lies on the picture shown, in that picture's pixels (a
    // cut-out's area); nothing: over the whole picture.
    std::optional<PixelArea> onShown = std::nullopt;
    // The error a run will meet opening its source, found ahead (an area that cannot be cut out); the facts
    // are then unknown.
    std::exception_ptr failure = nullptr;
};

using RequestViewer = std::function<RequestView()>;

}  // namespace bmputil
