#pragma once
// Writes tile files: BITMAPFILEHEADER, BITMAPINFOHEADER, the 16-bit masks, the colour table, then the pixel
// rows bottom-up.

#include <cstdint>
#include <vector>

#include "picture/TileDepth.h"

namespace bmputil {

// The bytes before the pixel rows of a tile file of that depth and size (bfOffBits of them).
std::vector<std::uint8_t> bmpHeaders(TileDepth depth, int width, int height);

}  // namespace bmputil
