#include "mapgen/PictureFiles.h"

#include <utility>

#include "angle/DegreesText.h"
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

std::optional<PictureCorners> readPictureCorners(const std::string& path) {
    const std::optional<Georeference> found = geoFunctions().readGeoreference(path);
    if (!found) return std::nullopt;
    return PictureCorners{degreesText(found->top), degreesText(found->left), degreesText(found->bottom),
                          degreesText(found->right), found->notice};
}

std::optional<LocalizedText> takeCornersFromPicture(GenerationRequest& request) {
    std::optional<PictureCorners> corners = readPictureCorners(request.fileName);
    if (!corners) throw EGeoreference::none(request.fileName);
    request.latTop = std::move(corners->latTop);
    request.lonLeft = std::move(corners->lonLeft);
    request.latBottom = std::move(corners->latBottom);
    request.lonRight = std::move(corners->lonRight);
    return std::move(corners->notice);
}

}  // namespace bmputil
