#include "geo/Package.h"

#include <cmath>
#include <string>
#include <utility>

#include "geo/Gdal.h"
#include "geo/WarpArea.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// Both drivers open a package at its deepest level and give that level's number in this item; the levels
// above it are the dataset's overviews.
constexpr const char* kZoomItem = "ZOOM_LEVEL";

int deepestZoom(GDALDatasetH package, const std::string& path) {
    const char* item = GDALGetMetadataItem(package, kZoomItem, nullptr);
    char* end = nullptr;
    const long zoom = item != nullptr ? std::strtol(item, &end, 10) : -1;
    if (item == nullptr || *end != '\0' || zoom < 0 || zoom > 40)
        throw EPictureRead::cannotOpen(path, "the tile package names no zoom level");
    return static_cast<int>(zoom);
}

// Each level halves the resolution of the one below it, so an overview's zoom is the deepest zoom less the
// number of halvings between them; a package may leave levels out.
std::vector<PackageLevel> levelsOf(GDALDatasetH package, const std::string& path) {
    const GdalErrorAndDataWarningTrap trap;
    const int deepest = deepestZoom(package, path);
    const int width = GDALGetRasterXSize(package), height = GDALGetRasterYSize(package);
    std::vector<PackageLevel> levels{{deepest, width, height}};
    GDALRasterBandH band = GDALGetRasterCount(package) > 0 ? GDALGetRasterBand(package, 1) : nullptr;
    const int overviews = band != nullptr ? GDALGetOverviewCount(band) : 0;
    for (int i = 0; i < overviews; ++i) {
        GDALRasterBandH overview = GDALGetOverview(band, i);
        const int across = GDALGetRasterBandXSize(overview), down = GDALGetRasterBandYSize(overview);
        if (across <= 0) continue;
        const int steps = static_cast<int>(std::lround(std::log2(static_cast<double>(width) / across)));
        const int zoom = deepest - steps;
        if (steps <= 0 || zoom < 0 || zoom >= levels.front().zoom) continue;
        levels.insert(levels.begin(), PackageLevel{zoom, across, down});
    }
    return levels;
}

std::string zoomList(const std::vector<PackageLevel>& levels) {
    std::string list;
    for (const PackageLevel& level : levels) list += (list.empty() ? "" : ", ") + std::to_string(level.zoom);
    return list;
}

}  // namespace

std::vector<PackageLevel> packageLevels(const std::string& path) {
    const Dataset package = openRaster(path);
    return levelsOf(package.get(), path);
}

CroppedPicture openPackage(const std::string& path, std::optional<int> zoom, const std::optional<Edges>& area,
                           Resampling resampling) {
    if (area && !(area->top > area->bottom && area->right > area->left)) throw EGeoreference::noArea(path);
    Dataset package = openRaster(path);
    const std::vector<PackageLevel> levels = levelsOf(package.get(), path);
    if (zoom && *zoom != levels.back().zoom) {
        bool offered = false;
        for (const PackageLevel& level : levels) offered = offered || level.zoom == *zoom;
        if (!offered) throw EPictureRead::noZoomLevel(path, std::to_string(*zoom), zoomList(levels));
        package = openRaster(path, {std::string(kZoomItem) + "=" + std::to_string(*zoom)});
    }
    if (area) return cropDataset(std::move(package), path, *area, resampling);
    CroppedPicture whole;
    whole.picture = warpWhole(std::move(package), path, resampling);
    return whole;
}

}  // namespace bmputil
