#pragma once
// A run whose source is a tile service: the area is the typed corners, the picture the service's tiles of
// that area reprojected to latitude and longitude.

#include <cstdint>

#include "geo/TileService.h"
#include "mapgen/MapPlan.h"
#include "mapgen/MapRequest.h"
#include "mapgen/RequestCheck.h"

namespace bmputil {

// The service's levels for the area of `request`, whose source must be a tile service, and the level a run
// uses. Raises ECornersCrs for corners that do not convert and the errors of planTiles.
TilePlan tilePlanOf(const MapRequest& request);

// What a run of `request` would cut at the level `plan` chose: the area's size and edges.
SourceFacts tileFactsOf(const MapRequest& request, const TilePlan& plan);

// Fetches what the cache lacks and opens the area (see openTiles).
TileMap openTileArea(const MapRequest& request, const FetchReport& report);

// The warning for tiles the service did not have, which are white.
RequestWarning missingTilesWarning(std::int64_t count);

}  // namespace bmputil
