#pragma once
// Checking a placement against a real map: the map of the placed area from a tile service or a tile package,
// and the picture as its fit places it on that map's grid, for the window to show one over the other.

#include <optional>

#include "geo/FetchProgress.h"
#include "geo/PointFit.h"
#include "mapgen/MapRequest.h"
#include "picture/Bitmap.h"
#include "support/Edges.h"

namespace bmputil {

// The largest side of a check map: enough to judge a placement by, small enough to fetch in a moment.
constexpr int kMaxCheckSide = 2048;

// The size of the grid over `area` whose longer side is `maxSide` (at most kMaxCheckSide), its pixels as
// many metres wide as high at the area's middle latitude; 0 × 0 for an area without width or height.
struct CheckSize {
    int width = 0, height = 0;
};
CheckSize checkSizeOf(const Edges& area, int maxSide);

// The area to check a `width` × `height` picture placed by `fit` in: the latitudes and longitudes its outline
// spans, widened by `margin` of their span on every side. None when the fit places a point of the outline
// nowhere (behind a projective fit's horizon).
std::optional<Edges> placedAreaOf(const PointFit& fit, int width, int height, double margin = 0.1);

// The map of `area` from `tiles`, a TileService or a TilePackage, as a latitude and longitude grid of
// checkSizeOf(area, maxSide) whose corners are the area's edges. The level is the shallowest that shows the
// area at that size or larger (the deepest when none does); a service's missing tiles are fetched first,
// `fetching` told how it goes. Raises the errors of open (ETiles, EPictureRead, ...), and EInvalidOperation
// for a source that is not tiles; an area without width or height gives an empty map.
Bitmap checkMapOf(const MapSource& tiles, const Edges& area, int maxSide, const FetchReport& fetching = {});

// `picture` as `fit` places it on the `width` × `height` latitude and longitude grid over `area`: each
// pixel takes the picture's pixel under its centre; where the picture is not, it is kOffPicture.
Bitmap placedPictureOn(const Bitmap& picture, const PointFit& fit, const Edges& area, int width, int height);

// The colour of the pixels of placedPictureOn that lie off the picture: pure magenta, which no map
// picture's pixel is taken for (blue, green, red; a picture's magenta is moved to kNearOffPicture).
constexpr std::uint8_t kOffPicture[3] = {255, 0, 255};
constexpr std::uint8_t kNearOffPicture[3] = {254, 0, 255};

}  // namespace bmputil
