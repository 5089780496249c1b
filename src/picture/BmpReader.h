#pragma once
// Reads Windows BMP files: the 12-byte core header or an info header of 40 bytes or more, 1, 4, 8, 16, 24
// and 32 bits per pixel, RLE4, RLE8 and bit fields, bottom-up and top-down rows.

#include <cstddef>
#include <span>

#include "picture/Bitmap.h"

namespace bmputil {

// Decodes a whole BMP file held in memory. A file that ends before its headers, colour table or masks are
// complete raises EReadError; one that does not begin with "BM", has a plane count other than 1 or is
// otherwise not a bitmap raises EInvalidGraphic::invalidBitmap.
Bitmap readBmp(std::span<const std::byte> file);

}  // namespace bmputil
