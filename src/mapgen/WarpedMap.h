#pragma once
// The names of the warp's resamplings, as the command line takes them.

#include <optional>
#include <string_view>

#include "geo/Warp.h"

namespace bmputil {

// The resampling called `name` ("nearest", "bilinear", "cubic", "lanczos"); nullopt for any other text.
std::optional<Resampling> resamplingNamed(std::string_view name);

}  // namespace bmputil
