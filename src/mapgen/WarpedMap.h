#pragma once
// Maps in other coordinate systems made ready for the viewer, which places a map by straight interpolation
// between WGS84 corners: a projected picture reprojected, or typed corners converted.

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "geo/Warp.h"
#include "mapgen/CreateMap.h"
#include "picture/TileSource.h"

namespace bmputil {

// The resampling called `name` ("nearest", "bilinear", "cubic", "lanczos"); nullopt for any other text.
std::optional<Resampling> resamplingNamed(std::string_view name);

// The picture `request.fileName` reprojected to WGS84 latitude and longitude (see openWarped; GDAL is loaded
// on first use), with the four corner texts of `request` set to the edges of the reprojected grid as decimal
// degrees that read back to the very same numbers. Raises the errors of openWarped.
std::unique_ptr<TileSource> openWarpedMap(GenerationRequest& request, Resampling resampling);

// Replaces the four corner texts of `request`, typed in the coordinate system `crs`, by the WGS84 degrees
// of the upper-left and lower-right corner points. Raises ECornersCrs (see cornersToWgs84).
void convertTypedCorners(GenerationRequest& request, const std::string& crs);

}  // namespace bmputil
