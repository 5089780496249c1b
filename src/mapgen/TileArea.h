#pragma once
// Runs for an area, the typed corners: cut out of a georeferenced picture or a tile package, or from a tile
// service's tiles of that area reprojected to latitude and longitude.

#include <cstdint>
#include <vector>

#include "geo/Crop.h"
#include "geo/Mosaic.h"
#include "geo/Package.h"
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

// The area of the typed corners cut out of the picture file of `request` (see openCropped).
CroppedPicture openCutOut(const MapRequest& request);

// The levels of the tile package of `request`, shallow to deep (see packageLevels).
std::vector<PackageLevel> packageLevelsOf(const MapRequest& request);

// The tile package of `request` at its level, cut out with `crop`, else whole (see openPackage).
CroppedPicture openPackageArea(const MapRequest& request, Resampling wholeResampling);

// The sheets of `request` (or its .vrt file) mosaicked and cut as its corners and `crop` say (see
// openSheets).
SheetsPicture openSheetsArea(const MapRequest& request);

// The warning for an area of which only the share `covered` lies on the map; the rest is white.
RequestWarning outsideMapWarning(double covered);

// The warning for tiles the service did not have, which are white.
RequestWarning missingTilesWarning(std::int64_t count);

}  // namespace bmputil
