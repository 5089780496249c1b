#pragma once
// Pictures read through GDAL: PNG, JPEG, TIFF and GeoTIFF, GIF, WebP, JPEG 2000. They are cut band by band
// like an uncompressed BMP file, or loaded whole for the window.

#include <memory>
#include <string>

#include "picture/Bitmap.h"
#include "picture/TileSource.h"

namespace bmputil {

// The picture at `path` as a tile source that reads one band of rows at a time, with GDAL's block cache
// capped, so memory stays bounded whatever the picture's size. Raises EPictureRead naming `path` when GDAL
// cannot open the file, or when the picture has more than four bands or none that make a colour; bands that
// cannot be decoded raise EPictureRead when they are asked for.
std::unique_ptr<TileSource> openGdalSource(const std::string& path);

// The whole picture at `path` as a full-colour bitmap, for showing it; the same errors as openGdalSource.
Bitmap loadGdalBitmap(const std::string& path);

}  // namespace bmputil
