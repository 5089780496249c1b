/*
 * Sorts a file name into a MapSource kind by its extension, and gives back the file a source is
 * named by.
 */
#include "mapgen/MapSource.h"

#include <utility>

#include "geo/GdalExtensions.h"

namespace bmputil {

// .vrt is matched ignoring case, and isPackageExtension decides packages. Every other name, an
// empty one included, becomes a picture file.
MapSource sourceNamed(std::string name) {
    const std::string_view extension = pictureExtension(name);
    if (equalsIgnoringCase(extension, "vrt")) return Sheets{{std::move(name)}};
    if (isPackageExtension(extension)) return TilePackage{std::move(name)};
    return SinglePicture{std::move(name)};
}

// The empty result is a static, so the returned reference outlives the call.
const std::string& fileOf(const MapSource& source) {
    static const std::string none;
    struct File {
        const std::string& operator()(const SinglePicture& picture) const { return picture.file; }
        const std::string& operator()(const Sheets& sheets) const {
            return sheets.files.empty() ? none : sheets.files.front();
        }
        const std::string& operator()(const TilePackage& package) const { return package.file; }
        const std::string& operator()(const TileService&) const { return none; }
    };
    return std::visit(File{}, source);
}

}  // namespace bmputil
