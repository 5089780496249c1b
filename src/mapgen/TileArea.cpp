/*
 * Turns each source and its placement into one call on the functions geoFunctions() gives. The
 * placement's area first becomes WGS84 edges through areaEdges, which converts corners typed in
 * another system, and is then handed on with the placement's resampling. Tile services go through
 * tileRequestOf, so their plan and their opening ask for the same area.
 */
#include "mapgen/TileArea.h"

#include "mapgen/GeoModuleLoader.h"

namespace bmputil {

Edges areaEdges(const std::variant<TypedCorners, CornersInCrs>& area) {
    // Corners in another system are converted by the geo functions; corners typed in degrees are
    // used as they stand.
    if (const auto* inCrs = std::get_if<CornersInCrs>(&area))
        return geoFunctions().cornersToWgs84(inCrs->typed.degrees, inCrs->crs);
    return std::get<TypedCorners>(area).degrees;
}

TileRequest tileRequestOf(const TileService& service, const Placement& placement) {
    // The request starts as a copy of the service, so its area stays as the service set it unless
    // the placement carries corners.
    TileRequest request = service;
    if (const auto* typed = std::get_if<TypedCorners>(&placement)) request.area = areaEdges(*typed);
    if (const auto* inCrs = std::get_if<CornersInCrs>(&placement)) request.area = areaEdges(*inCrs);
    // The command line and the window only pair a service with typed corners.
    return request;
}

TilePlan tilePlanOf(const TileService& service, const Placement& placement) {
    return geoFunctions().planTiles(tileRequestOf(service, placement));
}

TileMap openTileArea(const TileService& service, const Placement& placement, const FetchReport& report) {
    return geoFunctions().openTiles(tileRequestOf(service, placement), report);
}

CroppedPicture openCutOut(const SinglePicture& picture, const CutOutArea& cut) {
    return geoFunctions().openCropped(picture.file, areaEdges(cut.area), cut.resampling);
}

std::vector<PackageLevel> packageLevelsOf(const TilePackage& package) {
    return geoFunctions().packageLevels(package.file);
}

CroppedPicture openPackageArea(const TilePackage& package, const Placement& placement) {
    if (const auto* cut = std::get_if<CutOutArea>(&placement))
        return geoFunctions().openPackage(package.file, package.zoom, areaEdges(cut->area), cut->resampling);
    // Without a cut-out the package opens whole, with no area; a Warped placement gives its
    // resampling, and any other placement gets bilinear.
    const auto* warp = std::get_if<Warped>(&placement);
    return geoFunctions().openPackage(package.file, package.zoom, std::nullopt,
                                      warp ? warp->resampling : Resampling::Bilinear);
}

SheetsPicture openSheetsArea(const Sheets& sheets, const Placement& placement) {
    SheetsRequest request;
    request.sheets = sheets.files;
    // A placement of none of the three kinds below leaves cut, area and resampling as a new
    // SheetsRequest has them.
    if (const auto* cut = std::get_if<CutOutArea>(&placement)) {
        request.cut = SheetsCut::Cropped;
        request.area = areaEdges(cut->area);
        request.resampling = cut->resampling;
    } else if (const auto* warp = std::get_if<Warped>(&placement)) {
        request.cut = SheetsCut::Warped;
        request.resampling = warp->resampling;
    } else if (std::holds_alternative<CornersFromPicture>(placement)) {
        request.cut = SheetsCut::FromGeoreference;
    }
    return geoFunctions().openSheets(request);
}

}  // namespace bmputil
