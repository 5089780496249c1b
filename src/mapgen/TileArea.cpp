#include "mapgen/TileArea.h"

#include <cmath>
#include <string>
#include <variant>

#include "mapgen/GeoModuleLoader.h"
#include "support/EngineTexts.h"

namespace bmputil {
namespace {

Edges areaOf(const MapRequest& request) {
    if (const auto* inCrs = std::get_if<CornersInCrs>(&request.corners))
        return geoFunctions().cornersToWgs84(inCrs->typed.degrees, inCrs->crs);
    if (const auto* typed = std::get_if<TypedCorners>(&request.corners)) return typed->degrees;
    return Edges{};  // the command line and the window only pair a service with typed corners
}

TileRequest tileRequestOf(const MapRequest& request) {
    const TileServiceSource& tiles = *request.source.tiles;
    TileRequest out;
    out.source = tiles.service;
    out.subdomains = tiles.subdomains;
    out.zoom = tiles.zoom;
    out.connections = tiles.connections;
    out.cacheRoot = tiles.cache;
    out.offline = tiles.offline;
    out.maxTiles = tiles.maxTiles;
    out.area = areaOf(request);
    out.userAgent = tiles.userAgent;
    return out;
}

}  // namespace

TilePlan tilePlanOf(const MapRequest& request) {
    return geoFunctions().planTiles(tileRequestOf(request));
}

SourceFacts tileFactsOf(const MapRequest& request, const TilePlan& plan) {
    for (const TileLevel& level : plan.levels)
        if (level.zoom == plan.zoom)  // planTiles refuses a level whose area does not fit an int
            return SourceFacts{static_cast<int>(level.width), static_cast<int>(level.height),
                               areaOf(request)};
    return SourceFacts{0, 0, areaOf(request)};
}

TileMap openTileArea(const MapRequest& request, const FetchReport& report) {
    return geoFunctions().openTiles(tileRequestOf(request), report);
}

CroppedPicture openCutOut(const MapRequest& request) {
    return geoFunctions().openCropped(request.source.file, areaOf(request), request.source.cropResampling);
}

std::vector<PackageLevel> packageLevelsOf(const MapRequest& request) {
    return geoFunctions().packageLevels(request.source.file);
}

CroppedPicture openPackageArea(const MapRequest& request, Resampling wholeResampling) {
    const MapSource& source = request.source;
    if (source.crop)
        return geoFunctions().openPackage(source.file, source.zoom, areaOf(request), source.cropResampling);
    return geoFunctions().openPackage(source.file, source.zoom, std::nullopt, wholeResampling);
}

SheetsPicture openSheetsArea(const MapRequest& request) {
    SheetsRequest sheets;
    sheets.sheets =
        request.source.sheets.empty() ? std::vector<std::string>{request.source.file} : request.source.sheets;
    sheets.resampling = request.source.cropResampling;
    if (request.source.crop) {
        sheets.cut = SheetsCut::Cropped;
        sheets.area = areaOf(request);
    } else if (const auto* warp = std::get_if<Warped>(&request.corners)) {
        sheets.cut = SheetsCut::Warped;
        sheets.resampling = warp->resampling;
    } else if (std::holds_alternative<CornersFromPicture>(request.corners)) {
        sheets.cut = SheetsCut::FromGeoreference;
    }
    return geoFunctions().openSheets(sheets);
}

RequestWarning outsideMapWarning(double covered) {
    if (covered <= 0.0)
        return RequestWarning{
            WarningKind::OutsideMap,
            {RequestField::LatTop, RequestField::LonLeft, RequestField::LatBottom, RequestField::LonRight},
            engineText(EngineText::AreaOutsideMap)};
    const std::string share = std::to_string(static_cast<int>(std::lround((1.0 - covered) * 100.0)));
    return RequestWarning{
        WarningKind::OutsideMap,
        {RequestField::LatTop, RequestField::LonLeft, RequestField::LatBottom, RequestField::LonRight},
        engineText(EngineText::AreaPartOutsideMap, {share})};
}

RequestWarning missingTilesWarning(std::int64_t count) {
    return RequestWarning{WarningKind::MissingTiles,
                          {},
                          count == 1 ? engineText(EngineText::MissingTile)
                                     : engineText(EngineText::MissingTiles, {std::to_string(count)})};
}

}  // namespace bmputil
