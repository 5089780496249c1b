#include "mapgen/PictureFiles.h"

#include <sys/stat.h>

#include "geo/GdalExtensions.h"
#include "mapgen/GeoModuleLoader.h"
#include "picture/BmpFileSource.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// Faults of the name itself, found before its extension is looked at: an empty name, and a name that is
// neither a file nor a folder (a device such as /dev/zero, a pipe), which no extension makes readable.
void checkPictureName(const std::string& path) {
    if (path.empty()) throw EFOpenError::noName();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return;
    if (isGdalExtension(pictureExtension(path))) throw EPictureRead::cannotOpen(path, "not a regular file");
    throw EFOpenError::notRegular(path);
}

}  // namespace

std::vector<std::string_view> mapPictureExtensions() {
    std::vector<std::string_view> extensions{"bmp"};
    extensions.insert(extensions.end(), gdalExtensions().begin(), gdalExtensions().end());
    return extensions;
}

std::unique_ptr<TileSource> openPictureSource(const std::string& path) {
    checkPictureName(path);
    if (isGdalExtension(pictureExtension(path))) return geoFunctions().openSource(path);
    return openTileSource(path);
}

Picture loadMapPicture(const std::string& path, const LoadProgress& progress) {
    checkPictureName(path);
    if (isGdalExtension(pictureExtension(path))) return Picture(geoFunctions().loadBitmap(path));
    return loadPictureInBands(path, progress);
}

std::optional<Georeference> readPictureCorners(const std::string& path) {
    checkPictureName(path);
    return geoFunctions().readGeoreference(path);
}

}  // namespace bmputil
