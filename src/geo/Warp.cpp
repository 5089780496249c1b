#include "geo/Warp.h"

#include "geo/WarpArea.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_alg.h>
#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo/BandReader.h"
#include "geo/Crs.h"
#include "geo/CutShort.h"
#include "geo/Gdal.h"
#include "geo/SystemFiles.h"
#include "support/EngineTexts.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// GDAL keeps the blocks of the warped picture and of the source in its block cache; this bounds the work
// buffers of one warped block on top of that, for each thread of the warp (128 MB for two).
constexpr const char* kWarpMemoryMegabytes = "64";

// A warp on one thread has the warp kernel share each block's rows out to a thread per core. Each row's
// pixels are computed alone as on one thread, so the pixels do not change.
constexpr const char* kKernelThreads = "NUM_THREADS=ALL_CPUS";

bool hasTransform(GDALDatasetH dataset) {
    GeoTransform transform{};
    return GDALGetGeoTransform(dataset, transform.data()) == CE_None;
}

// The source's coordinate system for the warp's -s_srs: empty when the dataset names its own. A world file
// leaves it to the .prj beside the picture, which GDAL's drivers do not read.
std::string sourceSystem(GDALDatasetH source, const std::string& path) {
    const bool transformed = hasTransform(source);
    if (!transformed && GDALGetGCPCount(source) == 0) {
        checkWorldFiles(path);
        throw EWarp::noSystem(path);
    }
    if (!ownSystem(source, path, !transformed).empty()) return {};
    const std::optional<SystemText> prj = transformed ? prjBeside(path) : std::nullopt;
    if (!prj) throw EWarp::noSystem(path);
    systemFromText(prj->text, prj->file);  // GDAL's own complaint would not name the file
    return prj->text;
}

// EPSG:4326 with its longitudes from 0 to 360 instead of from −180 to 180.
constexpr const char* kLongitudesPast180 = "+proj=longlat +datum=WGS84 +lon_wrap=180 +no_defs";

// Where the map lies against the antimeridian and the poles, from its outline carried to latitude and
// longitude. GDAL suggests a grid from −180 to 180 for a map across the antimeridian, one or two rows high;
// and around a pole every longitude is the map's, so no grid of latitude and longitude fits it.
struct Outline {
    bool across180 = false;
    bool poleInside = false;
};

Outline outlineOf(GDALDatasetH source, const std::string& sourceCrs, const std::string& name) {
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList options;
    options.AddNameValue("DST_SRS", "EPSG:4326");
    if (!sourceCrs.empty()) options.AddNameValue("SRC_SRS", sourceCrs.c_str());
    void* transformer = GDALCreateGenImgProjTransformer2(source, nullptr, options.List());
    if (transformer == nullptr) throw EWarp::failed(name, trap.reason("GDAL cannot reproject it"));
    const double width = GDALGetRasterXSize(source), height = GDALGetRasterYSize(source);
    constexpr int kSteps = 64;  // points along each edge
    std::vector<double> x, y;
    for (int i = 0; i < kSteps; ++i) x.push_back(width * i / kSteps), y.push_back(0.0);
    for (int i = 0; i < kSteps; ++i) x.push_back(width), y.push_back(height * i / kSteps);
    for (int i = 0; i < kSteps; ++i) x.push_back(width * (kSteps - i) / kSteps), y.push_back(height);
    for (int i = 0; i < kSteps; ++i) x.push_back(0.0), y.push_back(height * (kSteps - i) / kSteps);
    std::vector<double> z(x.size(), 0.0);
    std::vector<int> done(x.size(), 0);
    GDALGenImgProjTransform(transformer, FALSE, static_cast<int>(x.size()), x.data(), y.data(), z.data(),
                            done.data());
    Outline outline;
    // A step of more than half a turn between neighbouring points of the outline is a step across ±180.
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t next = (i + 1) % x.size();
        if (done[i] && done[next] && std::fabs(x[next] - x[i]) > 180.0) outline.across180 = true;
    }
    double poleX[2] = {0.0, 0.0}, poleY[2] = {90.0, -90.0}, poleZ[2] = {0.0, 0.0};
    int found[2] = {0, 0};
    GDALGenImgProjTransform(transformer, TRUE, 2, poleX, poleY, poleZ, found);
    for (int i = 0; i < 2; ++i)
        if (found[i] && poleX[i] >= 0.0 && poleX[i] <= width && poleY[i] >= 0.0 && poleY[i] <= height)
            outline.poleInside = true;
    GDALDestroyGenImgProjTransformer(transformer);
    return outline;
}

// The system a whole map is warped to: GDAL suggests the grid, which depends on where its outline lies.
const char* wholeMapTarget(GDALDatasetH source, const std::string& sourceCrs, const std::string& name) {
    const Outline outline = outlineOf(source, sourceCrs, name);
    if (outline.poleInside) throw EWarp::poleInside(name);
    return outline.across180 ? kLongitudesPast180 : "EPSG:4326";
}

// A virtual dataset that warps `source` to `target` block by block as it is read, with an alpha band that
// is clear where the source has no pixel; on the grid GDAL suggests, or on `grid` (gdalwarp's -te and -ts).
Dataset warpedToLatLon(GDALDatasetH source, const std::string& sourceCrs, Resampling resampling,
                       const std::string& name, const char* target,
                       const std::vector<std::string>& grid = {}) {
    const GdalErrorAndDataWarningTrap trap;
    std::vector<std::string> arguments{"-of", "VRT", "-t_srs", target, "-dstalpha"};
    arguments.insert(arguments.end(), grid.begin(), grid.end());
    arguments.insert(arguments.end(), {"-r", gdalName(resampling), "-wm", kWarpMemoryMegabytes});
    if (warpThreads() == 1) arguments.insert(arguments.end(), {"-wo", kKernelThreads});
    if (!sourceCrs.empty()) arguments.insert(arguments.end(), {"-s_srs", sourceCrs});
    CPLStringList args = argumentList(arguments);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(args.List(), nullptr);
    GDALDatasetH warped = GDALWarp("", nullptr, 1, &source, options, nullptr);
    GDALWarpAppOptionsFree(options);
    if (warped == nullptr) throw EWarp::failed(name, trap.reason("GDAL cannot reproject it"));
    return Dataset(warped);
}

Georeference edgesOf(GDALDatasetH warped, const std::string& name) {
    const GdalErrorAndDataWarningTrap
        trap;  // "EPSG:4326" is tried as WKT first, which GDAL would complain about
    GeoTransform transform{};
    if (GDALGetGeoTransform(warped, transform.data()) != CE_None)
        throw EWarp::failed(name, "the warped picture has no grid");
    return georeferenceOf(transform, "EPSG:4326", GDALGetRasterXSize(warped), GDALGetRasterYSize(warped),
                          name);
}

// `source` warped by `warp`, which makes the warped dataset over a dataset that reads the picture's
// WarpInput.
WarpedPicture warpedPicture(Dataset source, const std::string& name,
                            const std::function<Dataset(GDALDatasetH)>& warp) {
    WarpInput input = warpInput(source.get(), name);
    std::optional<Edges> edges;
    auto tiles = warpedSource(
        std::move(source), std::move(input.between),
        [&](GDALDatasetH from) {
            Dataset warped = warp(from);
            if (!edges) edges = edgesOf(warped.get(), name);
            return warped;
        },
        name);
    return WarpedPicture{std::move(tiles), *edges, std::move(input.notice)};
}

}  // namespace

const char* gdalName(Resampling resampling) {
    switch (resampling) {
        case Resampling::Nearest:
            return "near";
        case Resampling::Bilinear:
            return "bilinear";
        case Resampling::Cubic:
            return "cubic";
        case Resampling::Lanczos:
            return "lanczos";
    }
    return "bilinear";
}

WarpedPicture openWarped(const std::string& path, Resampling resampling) {
    return warpWhole(openRaster(path), path, resampling);
}

WarpedPicture warpWhole(Dataset source, const std::string& path, Resampling resampling) {
    checkBacked(path, source.get());
    const std::string sourceCrs = sourceSystem(source.get(), path);
    const char* target = nullptr;
    return warpedPicture(std::move(source), path, [&](GDALDatasetH from) {
        if (target == nullptr) target = wholeMapTarget(from, sourceCrs, path);
        return warpedToLatLon(from, sourceCrs, resampling, path, target);
    });
}

WarpedPicture warpOverArea(Dataset source, const std::string& name, const Edges& area, int width, int height,
                           Resampling resampling, const std::string& sourceCrs) {
    const auto number = [](double value) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        return std::string(text);
    };
    const std::vector<std::string> grid{
        "-te", number(area.left),     number(area.bottom),   number(area.right), number(area.top),
        "-ts", std::to_string(width), std::to_string(height)};
    return warpedPicture(std::move(source), name, [&](GDALDatasetH from) {
        return warpedToLatLon(from, sourceCrs, resampling, name, "EPSG:4326", grid);
    });
}

}  // namespace bmputil
