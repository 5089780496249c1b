#pragma once
// A request's source opened once for its placement, with all that is known of it before a tile is cut.
// Both front ends open a request, show what they need of the facts, and prepare the run over what they
// opened (see PreparedRun.h); the window keeps what it opened to show the picture for its marks, its grid
// and Create Map, so that a run opens nothing again.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "geo/Crop.h"
#include "geo/Georeference.h"
#include "geo/Mosaic.h"
#include "geo/Package.h"
#include "geo/PointFit.h"
#include "geo/TileService.h"
#include "mapgen/MapPlan.h"
#include "mapgen/MapRequest.h"
#include "picture/BmpFileSource.h"
#include "picture/Picture.h"
#include "picture/TileSource.h"
#include "support/Edges.h"
#include "support/Language.h"

namespace bmputil {

// Told a notice that is not an error as soon as it is known (WGS84 assumed for a picture's georeference, a
// placement taken as north-up, a band the warp left out).
using Notify = std::function<void(const LocalizedText& notice)>;

// How far a tile service is opened: its tiles fetched, or only the level a run would use planned (nothing
// is fetched; the source has no pixels then).
enum class TileFetch { Fetch, PlanOnly };

struct OpenedSource {
    // Made and destroyed in OpenedSource.cpp, the one place that knows every kind of source it holds.
    OpenedSource();
    OpenedSource(OpenedSource&&) noexcept;
    OpenedSource& operator=(OpenedSource&&) noexcept;
    ~OpenedSource();

    std::unique_ptr<TileSource> source;  // what the tiles are cut from; none for a service only planned
    // The size of what the tiles are cut from, the edges it brings, where a cut-out lies on its picture
    // and its share on the map.
    SourceFacts facts;
    std::vector<LocalizedText> notices;  // as open told them
    std::int64_t missingTiles = 0;       // tiles the service did not have, shown white
    std::optional<TilePlan> tilePlan;    // a tile service's levels and the one used
    // For a picture placed by control points: the fit, its residuals and the points it doubts.
    std::optional<PointFit> pointFit;
};

// Opens the source of `request` for its placement, raising in this order what comes before the first
// tile: corners typed in another coordinate system that do not convert (ECornersCrs), the picture's
// reader's errors (for a warped picture, those of the warp), a picture without a georeference where the
// corners are to come from it (EGeoreference), control points that fix no fit (EControlPoint). For a tile
// service, the tiles the cache lacks are fetched first, `fetching` told how it goes, unless `fetch` asks for
// the plan only.
OpenedSource open(const MapRequest& request, const Notify& notify = {}, const FetchReport& fetching = {},
                  TileFetch fetch = TileFetch::Fetch);

// What an open of `request` depends on, as a text: requests of one key open the same source. It holds the
// picture already loaded where that is cut as it is, by typed corners; else the kind and name of the
// source, a service's address and level, a package's level, and the placement with what it reads (a warp's
// resampling, the corner texts of a cut-out or of a service's area).
std::string openKey(const MapRequest& request);

// How many times open has been called in this process; tests read it to tell what a command opens.
std::int64_t sourcesOpened();

// The opening of each kind of source for its placement, which open chooses; the front ends ask for a
// service's or a package's levels without opening it.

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

// Which reader reads which picture file. BMP files, icons and metafiles keep their own readers and errors;
// PNG, JPEG, TIFF, GIF, WebP and JPEG 2000 files are read through GDAL; the kind is chosen by the extension.

// The extensions of the pictures that can be cut into tiles, lower case, "bmp" first.
std::vector<std::string_view> mapPictureExtensions();

// The picture at `path` as a tile source. An extension that no reader knows raises
// EInvalidGraphic::unknownExtension; the readers raise their own errors.
std::unique_ptr<TileSource> openPictureSource(const std::string& path);

// The picture at `path` loaded whole, for the window; the same errors. A BMP file is read band by band,
// `progress` told after each band (see loadPictureInBands); other pictures are read in one go.
Picture loadMapPicture(const std::string& path, const LoadProgress& progress = {});

// The edges the georeference of the picture at `path` gives, with the notice to show when WGS84 was assumed
// for a georeference without a coordinate system; nullopt when the picture has none. The errors of
// readGeoreference.
std::optional<Georeference> readPictureCorners(const std::string& path);

}  // namespace bmputil
