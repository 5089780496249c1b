#pragma once
// Which reader reads which picture file. BMP files, icons and metafiles keep their own readers and errors;
// PNG, JPEG, TIFF, GIF, WebP and JPEG 2000 files are read through GDAL; the kind is chosen by the extension.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "geo/Georeference.h"
#include "picture/BmpFileSource.h"
#include "picture/Picture.h"
#include "picture/TileSource.h"
#include "support/Language.h"

namespace bmputil {

// The extensions of the pictures that can be cut into tiles, lower case, "bmp" first.
std::vector<std::string_view> mapPictureExtensions();

// The picture at `path` as a tile source. An extension that no reader knows raises
// EInvalidGraphic::unknownExtension; the readers raise their own errors.
std::unique_ptr<TileSource> openPictureSource(const std::string& path);

// The picture at `path` loaded whole, for the window; the same errors. A BMP file is read band by band,
// `progress` told after each band (see loadPictureInBands); other pictures are read in one go.
Picture loadMapPicture(const std::string& path, const LoadProgress& progress = {});

// The edges the georeference of the picture at `path` gives, with the notice to show when WGS84 was assumed
// for a georeference without a coordinate system; nullopt when the picture has none. The errors of
// readGeoreference.
std::optional<Georeference> readPictureCorners(const std::string& path);

}  // namespace bmputil
