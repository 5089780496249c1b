#include "geo/Crop.h"

#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_utils.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo/Crs.h"
#include "geo/CutShort.h"
#include "geo/Gdal.h"
#include "geo/GdalView.h"
#include "geo/Georeference.h"
#include "geo/SystemFiles.h"
#include "geo/WarpArea.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// Typed corners that lie on a pixel edge, give or take the rounding of their decimal text, stay on it.
constexpr double kEdgeSlack = 1e-6;

// Whether the dataset's coordinates are WGS84 latitude and longitude (or name no system, which the
// georeference of such a picture takes as WGS84); `system` is the one its .prj names, when it does.
bool inWgs84Degrees(GDALDatasetH dataset, const std::string& system) {
    if (!system.empty()) return isWgs84(systemFromText(system, ""));
    const OGRSpatialReferenceH own = GDALGetSpatialRef(dataset);
    return own == nullptr || isWgs84(*OGRSpatialReference::FromHandle(own));
}

// The system the .prj beside the picture names for a transform of a world file (GDAL's drivers do not read
// it); empty when the dataset names its own, or none. A system that is there but cannot be read, in the
// .aux.xml or the .prj, raises EGeoreference naming that file, as the warp and the georeference do.
std::string prjSystem(GDALDatasetH source, const std::string& path) {
    const GdalErrorAndDataWarningTrap trap;
    if (!ownSystem(source, path, false).empty()) return {};
    const std::optional<SystemText> prj = prjBeside(path);
    if (!prj) return {};
    (void)systemFromText(prj->text, prj->file);
    return prj->text;
}

double overlap(double low, double high, double from, double to) {
    return std::max(0.0, std::min(high, to) - std::max(low, from));
}

// Columns col0 to col0 + columns − 1 and rows row0 to row0 + rows − 1 of `source`, read through a virtual
// dataset, so that only the blocks under the window are read.
std::unique_ptr<TileSource> windowOf(Dataset source, const std::string& path, int col0, int row0, int columns,
                                     int rows) {
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList arguments =
        argumentList({"-of", "VRT", "-srcwin", std::to_string(col0), std::to_string(row0),
                      std::to_string(columns), std::to_string(rows)});
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.List(), nullptr);
    GDALDatasetH window = GDALTranslate("", source.get(), options, nullptr);
    GDALTranslateOptionsFree(options);
    if (window == nullptr) throw EPictureRead::cannotDecode(path, trap.reason("the area cannot be read"));
    return gdalViewSource(std::move(source), Dataset(window), path);
}

CroppedPicture cutOnPixels(Dataset source, const std::string& path, const GeoTransform& t, const Edges& area,
                           const std::string& system) {
    const int width = GDALGetRasterXSize(source.get()), height = GDALGetRasterYSize(source.get());
    const double col0 = std::floor((area.left - t[0]) / t[1] + kEdgeSlack);
    const double col1 = std::ceil((area.right - t[0]) / t[1] - kEdgeSlack);
    const double row0 = std::floor((t[3] - area.top) / -t[5] + kEdgeSlack);
    const double row1 = std::ceil((t[3] - area.bottom) / -t[5] - kEdgeSlack);
    const double columns = std::max(1.0, col1 - col0), rows = std::max(1.0, row1 - row0);
    if (columns * rows > 1e10) throw EWarp::failed(path, "the area is far larger than the picture");
    const Edges grid{t[3] + row0 * t[5], t[0] + col0 * t[1], t[3] + (row0 + rows) * t[5],
                     t[0] + (col0 + columns) * t[1]};
    CroppedPicture cropped;
    cropped.covered =
        overlap(col0, col0 + columns, 0, width) * overlap(row0, row0 + rows, 0, height) / (columns * rows);
    if (!(cropped.covered > 0.0)) throw ECropArea::offMap(path);
    cropped.onSource = PixelArea{col0, row0, col0 + columns, row0 + rows};
    if (col0 >= 0 && row0 >= 0 && col0 + columns <= width && row0 + rows <= height) {
        // Wholly on the map: the area is a window of the picture's own pixels, read as they are.
        cropped.picture.source =
            windowOf(std::move(source), path, static_cast<int>(col0), static_cast<int>(row0),
                     static_cast<int>(columns), static_cast<int>(rows));
        cropped.picture.edges = grid;
        return cropped;
    }
    cropped.picture = warpOverArea(std::move(source), path, grid, static_cast<int>(columns),
                                   static_cast<int>(rows), Resampling::Nearest, system);
    cropped.picture.edges = grid;
    return cropped;
}

// The rectangle around the outline of `area` (longitudes and latitudes) on the source's pixels, through
// `transformer` from the source to latitude and longitude; points of the outline that do not convert are
// left out. The outline is followed at several points a side, as a straight edge in degrees bends on a
// projected map.
PixelArea areaOnSource(void* transformer, const Edges& area) {
    constexpr int kSteps = 16;
    std::vector<double> x, y, z;
    for (int i = 0; i <= kSteps; ++i) {
        const double along = static_cast<double>(i) / kSteps;
        const double lon = area.left + (area.right - area.left) * along;
        const double lat = area.bottom + (area.top - area.bottom) * along;
        for (const auto& [px, py] : {std::pair{lon, area.top}, std::pair{lon, area.bottom},
                                     std::pair{area.left, lat}, std::pair{area.right, lat}}) {
            x.push_back(px);
            y.push_back(py);
        }
    }
    z.assign(x.size(), 0.0);
    std::vector<int> converted(x.size(), 0);
    GDALGenImgProjTransform(transformer, TRUE, static_cast<int>(x.size()), x.data(), y.data(), z.data(),
                            converted.data());
    PixelArea box{HUGE_VAL, HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!converted[i] || !std::isfinite(x[i]) || !std::isfinite(y[i])) continue;
        box = PixelArea{std::min(box.left, x[i]), std::min(box.top, y[i]), std::max(box.right, x[i]),
                        std::max(box.bottom, y[i])};
    }
    return box.left <= box.right ? box : PixelArea{};
}

CroppedPicture warpOnArea(Dataset source, const std::string& path, const Edges& area, Resampling resampling,
                          const std::string& system) {
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList options;
    options.AddNameValue("DST_SRS", "EPSG:4326");
    if (!system.empty()) options.AddNameValue("SRC_SRS", system.c_str());
    void* transformer = GDALCreateGenImgProjTransformer2(source.get(), nullptr, options.List());
    if (transformer == nullptr) throw EWarp::failed(path, trap.reason("GDAL cannot reproject it"));
    double suggested[6] = {};
    double extent[4] = {};
    int columns = 0, rows = 0;
    const CPLErr error = GDALSuggestedWarpOutput2(source.get(), GDALGenImgProjTransform, transformer,
                                                  suggested, &columns, &rows, extent, 0);
    const PixelArea onSource = areaOnSource(transformer, area);
    GDALDestroyGenImgProjTransformer(transformer);
    if (error != CE_None || !(suggested[1] > 0) || !(suggested[5] < 0))
        throw EWarp::failed(path, trap.reason("GDAL cannot reproject it"));
    const double across = std::ceil((area.right - area.left) / suggested[1] - kEdgeSlack);
    const double down = std::ceil((area.top - area.bottom) / -suggested[5] - kEdgeSlack);
    if (across * down > 1e10) throw EWarp::failed(path, "the area is far larger than the picture");
    CroppedPicture cropped;
    // extent: min x, min y, max x, max y of the reprojected picture
    cropped.covered = overlap(area.left, area.right, extent[0], extent[2]) *
                      overlap(area.bottom, area.top, extent[1], extent[3]) /
                      ((area.right - area.left) * (area.top - area.bottom));
    if (!(cropped.covered > 0.0)) throw ECropArea::offMap(path);
    cropped.onSource = onSource;
    cropped.picture = warpOverArea(std::move(source), path, area, static_cast<int>(std::max(1.0, across)),
                                   static_cast<int>(std::max(1.0, down)), resampling, system);
    return cropped;
}

}  // namespace

CroppedPicture openCropped(const std::string& path, const Edges& area, Resampling resampling) {
    checkCropArea(area);
    Dataset source = openRaster(path);
    const std::string system = prjSystem(source.get(), path);
    return cropDataset(std::move(source), path, area, resampling, system);
}

CroppedPicture cropDataset(Dataset source, const std::string& path, const Edges& area, Resampling resampling,
                           const std::string& system) {
    checkCropArea(area);
    GeoTransform transform{};
    {
        const GdalErrorAndDataWarningTrap trap;
        // Found before the first tile, as for the whole picture: a window or a warp reads only some blocks.
        checkBacked(path, source.get());
        if (GDALGetGeoTransform(source.get(), transform.data()) != CE_None) {
            checkWorldFiles(path);
            throw EGeoreference::none(path);
        }
    }
    if (inWgs84Degrees(source.get(), system)) {
        // The placement must be one a map can have (north-up, on the globe), as for its own corners.
        (void)georeferenceOf(transform, system, GDALGetRasterXSize(source.get()),
                             GDALGetRasterYSize(source.get()), path);
        return cutOnPixels(std::move(source), path, transform, area, system);
    }
    return warpOnArea(std::move(source), path, area, resampling, system);
}

}  // namespace bmputil
