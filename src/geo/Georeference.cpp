#include "geo/Georeference.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string_view>

#include "geo/Gdal.h"
#include "picture/Picture.h"
#include "support/Exceptions.h"
#include "support/TextBytes.h"

namespace bmputil {
namespace {

std::string format(std::string_view pattern, std::string_view arg) {
    const auto at = pattern.find("%s");
    return std::string(pattern.substr(0, at)).append(arg).append(pattern.substr(at + 2));
}

LocalizedText assumedWgs84(const std::string& name) {
    return {
        format("%s には座標系の指定がないため、WGS84 の緯度・経度とみなしました", name),
        format("%s names no coordinate system: its coordinates were taken as WGS84 latitude and longitude",
               name)};
}

bool isBmpFile(const std::string& path) {
    return equalsIgnoringCase(pictureExtension(path), "bmp");
}

bool isLatitude(double value) {
    return std::isfinite(value) && std::fabs(value) <= 90.0;
}
bool isLongitude(double value) {
    return std::isfinite(value) && std::fabs(value) <= 180.0;
}

// A step too small for the numbers it is added to (a world file's 1e-320 degrees per pixel) leaves two edges
// on the same double: such a map has no area and would divide by zero further on.
void requireArea(const Georeference& edges, const std::string& name) {
    if (!(edges.top > edges.bottom) || !(edges.right > edges.left)) throw EGeoreference::noArea(name);
}

// A coordinate system from its text, read as WKT first and then as the other forms GDAL knows (PROJ strings,
// EPSG codes, ESRI WKT), never as a file name or a web address.
OGRSpatialReference systemOf(const std::string& crs, const std::string& name) {
    OGRSpatialReference system;
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);  // x is longitude, y latitude
    if (system.importFromWkt(crs.c_str()) != OGRERR_NONE &&
        system.SetFromUserInput(crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
            OGRERR_NONE)
        throw EGeoreference::unknownSystem(name);
    return system;
}

// The edges in `system`, a geographic one, as WGS84 latitude and longitude: the upper-left corner gives top
// and left, the lower-right corner bottom and right.
Georeference toWgs84(const OGRSpatialReference& system, Georeference edges, const std::string& name) {
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (system.IsSame(&wgs84)) return edges;
    const GdalErrorTrap trap;
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&system, &wgs84));
    double x[2] = {edges.left, edges.right}, y[2] = {edges.top, edges.bottom};
    if (transform == nullptr || !transform->Transform(2, x, y))
        throw EGeoreference::notConverted(name, trap.reason("no conversion to WGS84 is known"));
    return Georeference{y[0], x[0], y[1], x[1], std::nullopt};
}

std::string wktOf(OGRSpatialReferenceH system) {
    if (system == nullptr) return {};
    char* text = nullptr;
    std::string wkt;
    if (OSRExportToWkt(system, &text) == OGRERR_NONE && text != nullptr) wkt = text;
    CPLFree(text);
    return wkt;
}

// The .prj file beside a picture whose own file names no coordinate system, as world files leave it.
std::string sidecarSystem(const std::string& path) {
    for (const char* extension : {"prj", "PRJ"}) {
        const std::string prj = CPLResetExtension(path.c_str(), extension);
        GByte* text = nullptr;
        VSIStatBufL stat;
        if (VSIStatL(prj.c_str(), &stat) != 0 ||
            !VSIIngestFile(nullptr, prj.c_str(), &text, nullptr, 1 << 20))
            continue;
        std::string crs(reinterpret_cast<const char*>(text));
        VSIFree(text);
        return crs;
    }
    return {};
}

// Control points instead of a transform: usable when they place the picture as one exactly would.
Georeference fromControlPoints(int count, const GDAL_GCP* points, const std::string& crs, int width,
                               int height, const std::string& name) {
    GeoTransform transform{};
    if (!GDALGCPsToGeoTransform(count, points, transform.data(), FALSE))
        throw EGeoreference::notNorthUp(name);
    return georeferenceOf(transform, crs, width, height, name);
}

// Control points handed over by GDAL, given back when done.
struct ControlPoints {
    int count;
    GDAL_GCP* points;
    ControlPoints(int n, GDAL_GCP* p) : count(n), points(p) {}
    ControlPoints(const ControlPoints&) = delete;
    ControlPoints& operator=(const ControlPoints&) = delete;
    ~ControlPoints() {
        if (points == nullptr) return;
        GDALDeinitGCPs(count, points);
        CPLFree(points);
    }
};

// An OziExplorer .map beside the picture.
std::optional<Georeference> fromOziMap(const std::string& path, int width, int height) {
    for (const char* extension : {"map", "MAP"}) {
        const std::string map = CPLResetExtension(path.c_str(), extension);
        VSIStatBufL stat;
        if (VSIStatL(map.c_str(), &stat) != 0) continue;
        GeoTransform transform{};
        char* wkt = nullptr;
        int count = 0;
        GDAL_GCP* points = nullptr;
        // A file that fails part-way may already have handed over its system or points: free them either way.
        const bool loaded = GDALLoadOziMapFile(map.c_str(), transform.data(), &wkt, &count, &points);
        const std::string crs = wkt != nullptr ? wkt : "";
        CPLFree(wkt);
        const ControlPoints held{count, points};
        if (!loaded) continue;
        if (count > 0) return fromControlPoints(count, points, crs, width, height, path);
        return georeferenceOf(transform, crs, width, height, path);
    }
    return std::nullopt;
}

}  // namespace

Georeference georeferenceOf(const GeoTransform& transform, const std::string& crs, int width, int height,
                            const std::string& name) {
    useGdal();
    const GdalErrorTrap trap;  // a text that is no coordinate system makes GDAL complain
    for (const double value : transform)
        if (!std::isfinite(value)) throw EGeoreference::notNorthUp(name);
    // North-up: columns run east, rows run south, and neither leans.
    if (transform[2] != 0.0 || transform[4] != 0.0 || !(transform[1] > 0.0) || !(transform[5] < 0.0))
        throw EGeoreference::notNorthUp(name);
    Georeference edges{transform[3], transform[0], transform[3] + height * transform[5],
                       transform[0] + width * transform[1], std::nullopt};
    requireArea(edges, name);
    if (crs.empty()) {
        if (!isLatitude(edges.top) || !isLatitude(edges.bottom) || !isLongitude(edges.left) ||
            !isLongitude(edges.right))
            throw EGeoreference::needsSystem(name);
        edges.notice = assumedWgs84(name);
        return edges;
    }
    const OGRSpatialReference system = systemOf(crs, name);
    if (system.IsProjected()) throw EGeoreference::projected(name);
    if (!system.IsGeographic()) throw EGeoreference::unknownSystem(name);
    edges = toWgs84(system, edges, name);
    if (!isLatitude(edges.top) || !isLatitude(edges.bottom) || !std::isfinite(edges.left) ||
        !std::isfinite(edges.right))
        throw EGeoreference::notConverted(name, "latitudes beyond the poles");
    requireArea(edges, name);
    return edges;
}

std::optional<Georeference> readGeoreference(const std::string& path) {
    useGdal();
    const GdalErrorTrap trap;
    GDALDatasetH opened = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                     nullptr, nullptr, nullptr);
    if (opened == nullptr) {
        // Our own reader takes BMP files that GDAL's does not; such a picture simply has no georeference.
        if (isBmpFile(path)) return std::nullopt;
        throw EPictureRead::cannotOpen(path, trap.reason("not a picture GDAL reads"));
    }
    const Dataset dataset(opened);
    const int width = GDALGetRasterXSize(opened), height = GDALGetRasterYSize(opened);
    GeoTransform transform{};
    if (GDALGetGeoTransform(opened, transform.data()) == CE_None) {
        std::string crs = wktOf(GDALGetSpatialRef(opened));
        if (crs.empty()) crs = sidecarSystem(path);
        return georeferenceOf(transform, crs, width, height, path);
    }
    if (GDALGetGCPCount(opened) > 0)
        return fromControlPoints(GDALGetGCPCount(opened), GDALGetGCPs(opened),
                                 wktOf(GDALGetGCPSpatialRef(opened)), width, height, path);
    return fromOziMap(path, width, height);
}

}  // namespace bmputil
