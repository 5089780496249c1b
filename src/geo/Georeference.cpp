#include "geo/Georeference.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <fstream>
#include <memory>
#include <string_view>
#include <vector>

#include "geo/Crs.h"
#include "geo/Gdal.h"
#include "geo/SystemFiles.h"
#include "picture/Picture.h"
#include "support/EngineTexts.h"
#include "support/Exceptions.h"
#include "support/TextBytes.h"

namespace bmputil {
namespace {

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

// A number of pixels for a notice or a message: two significant digits.
std::string pixelsText(double pixels) {
    std::array<char, 32> buffer{};
    const auto end =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), pixels, std::chars_format::general, 2);
    return std::string(buffer.data(), end.ptr);
}

void addNotice(Georeference& edges, const LocalizedText& notice) {
    if (!edges.notice) {
        edges.notice = notice;
        return;
    }
    edges.notice->japanese += "。" + notice.japanese;
    edges.notice->english += ". " + notice.english;
}

// Rotation terms this small are the rounding of the tool that wrote the file (1e-20, 6e-10), not a turned
// map: dropped, they move no corner of the picture by more than this many pixels.
constexpr double kLeanPixels = 0.1;
// Control points are read off the picture by hand, to a pixel or so; a north-up placement that passes this
// close to every one of them is the map's own.
constexpr double kControlPointPixels = 0.5;

// How far the picture's farthest corner moves when the rotation terms of `t` are dropped, in pixels.
double leanPixels(const GeoTransform& t, int width, int height) {
    return std::max(std::fabs(t[2]) * height / std::fabs(t[1]), std::fabs(t[4]) * width / std::fabs(t[5]));
}

// A least-squares fit of value = offset + slope · at, and how far the worst point lies from it in units of
// `at` (pixels).
struct LineFit {
    double offset = 0.0, slope = 0.0, worst = 0.0;
};

std::optional<LineFit> fitLine(const std::vector<double>& at, const std::vector<double>& value) {
    const double n = static_cast<double>(at.size());
    double meanAt = 0.0, meanValue = 0.0;
    for (std::size_t i = 0; i < at.size(); ++i) meanAt += at[i] / n, meanValue += value[i] / n;
    double spread = 0.0, together = 0.0;
    for (std::size_t i = 0; i < at.size(); ++i) {
        spread += (at[i] - meanAt) * (at[i] - meanAt);
        together += (at[i] - meanAt) * (value[i] - meanValue);
    }
    if (!(spread > 0.0)) return std::nullopt;  // every point on one column (or row)
    LineFit fit;
    fit.slope = together / spread;
    fit.offset = meanValue - fit.slope * meanAt;
    for (std::size_t i = 0; i < at.size(); ++i)
        fit.worst =
            std::max(fit.worst, std::fabs(fit.offset + fit.slope * at[i] - value[i]) / std::fabs(fit.slope));
    return fit;
}

Georeference placedBy(const GeoTransform& transform, const std::optional<SystemText>& crs, int width,
                      int height, const std::string& name);

// Control points instead of a transform: usable when a north-up placement passes within half a pixel of
// each, which is then taken with a notice. `name` names the file that holds them.
Georeference fromControlPoints(int count, const GDAL_GCP* points, const std::optional<SystemText>& crs,
                               int width, int height, const std::string& name) {
    std::vector<double> pixel, line, x, y;
    for (int i = 0; i < count; ++i) {
        const GDAL_GCP& point = points[i];
        for (const double value : {point.dfGCPPixel, point.dfGCPLine, point.dfGCPX, point.dfGCPY})
            if (!std::isfinite(value)) throw EGeoreference::notFinite(name);
        pixel.push_back(point.dfGCPPixel), line.push_back(point.dfGCPLine);
        x.push_back(point.dfGCPX), y.push_back(point.dfGCPY);
    }
    const std::optional<LineFit> across = fitLine(pixel, x), down = fitLine(line, y);
    if (!across || !down) throw EGeoreference::tooFewPoints(name, count);
    if (!(across->slope > 0.0) || !(down->slope < 0.0)) throw EGeoreference::notNorthUp(name);
    const double worst = std::max(across->worst, down->worst);
    if (!(worst <= kControlPointPixels)) throw EGeoreference::pointsOffNorthUp(name, pixelsText(worst));
    Georeference edges = placedBy({across->offset, across->slope, 0.0, down->offset, 0.0, down->slope}, crs,
                                  width, height, name);
    if (worst > 0.0) addNotice(edges, engineText(EngineText::ControlPointsTaken, {name, pixelsText(worst)}));
    return edges;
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

// Whether the .map's fifth line, its datum, holds a character before its end or a NUL byte. GDAL's reader
// looks the datum's first field up without checking that there is one, and reads through a null pointer
// for an empty line. Lines end at CR, LF, CR LF or LF CR, as GDAL reads them.
bool hasDatumLine(const std::string& map) {
    std::ifstream in(map, std::ios::binary);
    int number = 1;
    for (char c; in.get(c);) {
        if (c != '\r' && c != '\n') {
            if (number == 5) return c != '\0';
            continue;
        }
        const int next = in.peek();
        if ((next == '\r' || next == '\n') && next != c) in.get();
        if (++number > 5) return false;
    }
    return false;
}

// An OziExplorer .map beside the picture; its messages name the .map. One GDAL cannot read gives none.
std::optional<Georeference> fromOziMap(const std::string& path, int width, int height) {
    for (const char* extension : {"map", "MAP"}) {
        const std::string map = CPLResetExtension(path.c_str(), extension);
        if (!isPlainFile(map) || !hasDatumLine(map)) continue;
        GeoTransform transform{};
        char* wkt = nullptr;
        int count = 0;
        GDAL_GCP* points = nullptr;
        // A file that fails part-way may already have handed over its system or points: free them either way.
        const bool loaded = GDALLoadOziMapFile(map.c_str(), transform.data(), &wkt, &count, &points);
        std::optional<SystemText> crs;
        if (wkt != nullptr && *wkt != '\0') crs = SystemText{wkt, map};
        CPLFree(wkt);
        const ControlPoints held{count, points};
        if (!loaded) continue;
        if (count > 0) return fromControlPoints(count, points, crs, width, height, map);
        return placedBy(transform, crs, width, height, map);
    }
    return std::nullopt;
}

// The edges of the picture placed by `transform` in `crs` (none: WGS84 is assumed where it fits).
Georeference placedBy(const GeoTransform& transform, const std::optional<SystemText>& crs, int width,
                      int height, const std::string& name) {
    useGdal();
    const GdalErrorAndDataWarningTrap trap;  // a text that is no coordinate system makes GDAL complain
    for (const double value : transform)
        if (!std::isfinite(value)) throw EGeoreference::notFinite(name);
    // North-up: columns run east, rows run south, and neither leans by more than rounding.
    if (!(transform[1] > 0.0) || !(transform[5] < 0.0)) throw EGeoreference::notNorthUp(name);
    const double lean = leanPixels(transform, width, height);
    if (!(lean <= kLeanPixels)) throw EGeoreference::notNorthUp(name);
    Georeference edges{transform[3], transform[0], transform[3] + height * transform[5],
                       transform[0] + width * transform[1], std::nullopt};
    requireArea(edges, name);
    if (!crs) {
        if (!isLatitude(edges.top) || !isLatitude(edges.bottom) || !isLongitude(edges.left) ||
            !isLongitude(edges.right))
            throw EGeoreference::needsSystem(name);
        edges.notice = engineText(EngineText::AssumedWgs84, {name});
    } else {
        const OGRSpatialReference system = systemFromText(crs->text, crs->file);
        if (system.IsProjected()) throw EGeoreference::projected(name);
        if (!system.IsGeographic()) throw EGeoreference::unknownSystem(name);
        std::string reason;
        const std::optional<Edges> converted = cornersToWgs84(system, edges, reason);
        if (!converted) throw EGeoreference::notConverted(name, reason);
        static_cast<Edges&>(edges) = *converted;
        if (!isLatitude(edges.top) || !isLatitude(edges.bottom) || !std::isfinite(edges.left) ||
            !std::isfinite(edges.right))
            throw EGeoreference::notConverted(name, "latitudes beyond the poles");
        requireArea(edges, name);
    }
    if (lean > 0.0) addNotice(edges, engineText(EngineText::LeanTaken, {name, pixelsText(lean)}));
    return edges;
}

}  // namespace

Georeference georeferenceOf(const GeoTransform& transform, const std::string& crs, int width, int height,
                            const std::string& name) {
    return placedBy(transform, crs.empty() ? std::nullopt : std::optional<SystemText>(SystemText{crs, name}),
                    width, height, name);
}

std::optional<Georeference> readGeoreference(const std::string& path) {
    std::string reason;
    const Dataset dataset = openPictureFile(path, reason);
    if (!dataset) {
        // Our own reader takes BMP files that GDAL's does not; such a picture simply has no georeference.
        if (isBmpFile(path)) {
            checkWorldFiles(path);
            return std::nullopt;
        }
        throw EPictureRead::cannotOpen(path, reason);
    }
    const GdalErrorAndDataWarningTrap trap;
    GDALDatasetH opened = dataset.get();
    const int width = GDALGetRasterXSize(opened), height = GDALGetRasterYSize(opened);
    GeoTransform transform{};
    if (GDALGetGeoTransform(opened, transform.data()) == CE_None) {
        std::optional<SystemText> crs;
        if (std::string own = ownSystem(opened, path, false); !own.empty())
            crs = SystemText{std::move(own), path};
        else
            crs = prjBeside(path);
        return placedBy(transform, crs, width, height, path);
    }
    if (GDALGetGCPCount(opened) > 0) {
        std::string own = ownSystem(opened, path, true);
        const std::optional<SystemText> crs =
            own.empty() ? std::nullopt : std::optional<SystemText>(SystemText{std::move(own), path});
        return fromControlPoints(GDALGetGCPCount(opened), GDALGetGCPs(opened), crs, width, height, path);
    }
    std::optional<Georeference> fromMap = fromOziMap(path, width, height);
    if (!fromMap) checkWorldFiles(path);
    return fromMap;
}

}  // namespace bmputil
