#pragma once
// The picture files read through GDAL, by extension. Header only, so that choosing a reader does not load
// GDAL.

#include <algorithm>
#include <array>
#include <span>
#include <string_view>

#include "support/TextBytes.h"

namespace bmputil {

// The extensions whose files are read through GDAL, in lower case without the full stop.
inline std::span<const std::string_view> gdalExtensions() {
    static constexpr std::array<std::string_view, 8> kExtensions{"png",  "jpg", "jpeg", "tif",
                                                                 "tiff", "gif", "webp", "jp2"};
    return kExtensions;
}

// Whether `extension` (as pictureExtension gives it) is one of gdalExtensions, regardless of case.
inline bool isGdalExtension(std::string_view extension) {
    return std::ranges::any_of(gdalExtensions(), [extension](std::string_view known) {
        return equalsIgnoringCase(known, extension);
    });
}

// Tile packages (MBTiles, GeoPackage), read through GDAL at a chosen zoom level and always reprojected.
inline bool isPackageExtension(std::string_view extension) {
    return equalsIgnoringCase(extension, "mbtiles") || equalsIgnoringCase(extension, "gpkg");
}

}  // namespace bmputil
