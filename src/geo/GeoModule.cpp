/*
 * Exports the table of GDAL-backed functions through one unmangled entry point with default
 * visibility, so a program that loads the module at run time can find it by name.
 */
#include "geo/GeoModule.h"

#include "geo/Crs.h"
#include "geo/GdalSource.h"
#include "geo/Mosaic.h"
#include "geo/Package.h"
#include "geo/PointFiles.h"
#include "geo/PointWarp.h"
#include "geo/TileService.h"
#include "support/StopRequest.h"

extern "C" __attribute__((visibility("default"))) const bmputil::GeoFunctions* bmputilGeoFunctions() {
    // Built once as a constant; the pointers are set by position, so their order must match the
    // fields of GeoFunctions.
    static constexpr bmputil::GeoFunctions kFunctions{
        &bmputil::openGdalSource,       &bmputil::loadGdalBitmap,   &bmputil::readGeoreference,
        &bmputil::openWarped,           &bmputil::cornersToWgs84,   &bmputil::followStopRequestsOf,
        &bmputil::openCropped,          &bmputil::planTiles,        &bmputil::openTiles,
        &bmputil::packageLevels,        &bmputil::openPackage,      &bmputil::openSheets,
        &bmputil::readControlPointFile, &bmputil::fitControlPoints, &bmputil::openWarpedByPoints,
        &bmputil::writePointsFile,      &bmputil::writeWorldFile};
    return &kFunctions;
}
