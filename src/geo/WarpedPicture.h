#pragma once
// A picture reprojected to WGS84 latitude and longitude, as the warps and cut-outs give it.

#include <memory>
#include <optional>

#include "picture/TileSource.h"
#include "support/Edges.h"
#include "support/Language.h"

namespace bmputil {

enum class Resampling { Nearest, Bilinear, Cubic, Lanczos };

struct WarpedPicture {
    std::unique_ptr<TileSource> source;   // the reprojected picture; areas the map does not cover are white
    Edges edges;                          // the outer edges of its grid
    std::optional<LocalizedText> notice;  // set when a band of the picture was left out
};

}  // namespace bmputil
