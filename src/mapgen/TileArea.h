#pragma once
// The opening of each kind of source for its placement: an area cut out of a georeferenced picture, sheets
// mosaicked and cut, a tile package whole or cut out, a tile service's tiles of the area reprojected to
// latitude and longitude.

#include <variant>
#include <vector>

#include "geo/Crop.h"
#include "geo/Mosaic.h"
#include "geo/Package.h"
#include "geo/TileService.h"
#include "mapgen/MapRequest.h"
#include "mapgen/MapSource.h"

namespace bmputil {

// The WGS84 edges of an area typed in degrees, or typed in another system and converted (ECornersCrs when
// they do not convert).
Edges areaEdges(const std::variant<TypedCorners, CornersInCrs>& area);

// The service's request for the area of `placement` (typed corners, in degrees or in another system).
TileRequest tileRequestOf(const TileService& service, const Placement& placement);

// The service's levels for the area and the level a run uses. Raises ECornersCrs for corners that do not
// convert and the errors of planTiles.
TilePlan tilePlanOf(const TileService& service, const Placement& placement);

// Fetches what the cache lacks and opens the area (see openTiles).
TileMap openTileArea(const TileService& service, const Placement& placement, const FetchReport& report);

// The area cut out of the picture file (see openCropped).
CroppedPicture openCutOut(const SinglePicture& picture, const CutOutArea& cut);

// The levels of the tile package, shallow to deep (see packageLevels).
std::vector<PackageLevel> packageLevelsOf(const TilePackage& package);

// The tile package at its level, cut out for a CutOutArea, else whole, reprojected with a Warped
// placement's resampling (see openPackage).
CroppedPicture openPackageArea(const TilePackage& package, const Placement& placement);

// The sheets mosaicked and cut as the placement says (see openSheets).
SheetsPicture openSheetsArea(const Sheets& sheets, const Placement& placement);

}  // namespace bmputil
