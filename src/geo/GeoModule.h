#pragma once
// The GDAL-backed readers as one table of functions, built as a module of its own that the programs load on
// first use: GDAL brings about a hundred shared libraries, which cost every start of a program a tenth of a
// second and 35 MB, and runs on BMP files should not pay that.

#include <atomic>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geo/Crop.h"
#include "geo/Georeference.h"
#include "geo/Mosaic.h"
#include "geo/Package.h"
#include "geo/PointFit.h"
#include "geo/TileService.h"
#include "geo/Warp.h"
#include "picture/Bitmap.h"
#include "picture/TileSource.h"

namespace bmputil {

struct GeoFunctions {
    std::unique_ptr<TileSource> (*openSource)(const std::string& path);  // openGdalSource
    Bitmap (*loadBitmap)(const std::string& path);                       // loadGdalBitmap
    std::optional<Georeference> (*readGeoreference)(const std::string& path);
    WarpedPicture (*openWarped)(const std::string& path, Resampling resampling);
    Edges (*cornersToWgs84)(const Edges& typed, const std::string& crs);
    // Points the module's stop requests at the program's (followStopRequestsOf).
    void (*followStopRequests)(std::atomic<int>& flag);
    CroppedPicture (*openCropped)(const std::string& path, const Edges& area, Resampling resampling);
    TilePlan (*planTiles)(const TileRequest& request);
    TileMap (*openTiles)(const TileRequest& request, const FetchReport& report);
    std::vector<PackageLevel> (*packageLevels)(const std::string& path);
    CroppedPicture (*openPackage)(const std::string& path, std::optional<int> zoom,
                                  const std::optional<Edges>& area, Resampling resampling);
    SheetsPicture (*openSheets)(const SheetsRequest& request);
    // Control points (PointFiles.h, PointWarp.h).
    ControlPointSet (*readControlPointFile)(const std::string& path);
    PointFit (*fitControlPoints)(const ControlPointSet& set, std::optional<FitKind> kind);
    WarpedPicture (*openWarpedByPoints)(const std::string& path, const PointFit& fit, Resampling resampling);
    void (*writePointsFile)(const std::filesystem::path& path, const ControlPointSet& set,
                            const PointFit* fit);
    void (*writeWorldFile)(const std::filesystem::path& path, const PointFit& fit);
};

}  // namespace bmputil

// The module's one entry point, looked up by name.
extern "C" const bmputil::GeoFunctions* bmputilGeoFunctions();
