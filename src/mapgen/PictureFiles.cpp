#include "mapgen/PictureFiles.h"

#include "geo/GdalExtensions.h"
#include "mapgen/GeoModuleLoader.h"
#include "picture/BmpFileSource.h"
#include "support/Exceptions.h"

namespace bmputil {

std::vector<std::string_view> mapPictureExtensions() {
    std::vector<std::string_view> extensions{"bmp"};
    extensions.insert(extensions.end(), gdalExtensions().begin(), gdalExtensions().end());
    return extensions;
}

std::unique_ptr<TileSource> openPictureSource(const std::string& path) {
    if (isGdalExtension(pictureExtension(path))) return geoFunctions().openSource(path);
    return openTileSource(path);
}

Picture loadMapPicture(const std::string& path, const LoadProgress& progress) {
    if (isGdalExtension(pictureExtension(path))) return Picture(geoFunctions().loadBitmap(path));
    return loadPictureInBands(path, progress);
}

std::optional<Georeference> readPictureCorners(const std::string& path) {
    return geoFunctions().readGeoreference(path);
}

}  // namespace bmputil
