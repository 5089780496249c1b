#include "mapgen/PictureFiles.h"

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

std::optional<LocalizedText> takeCornersFromPicture(GenerationRequest& request) {
    const std::optional<Georeference> found = geoFunctions().readGeoreference(request.fileName);
    if (!found) throw EGeoreference::none(request.fileName);
    request.latTop = degreesText(found->top);
    request.lonLeft = degreesText(found->left);
    request.latBottom = degreesText(found->bottom);
    request.lonRight = degreesText(found->right);
    return found->notice;
}

}  // namespace bmputil
