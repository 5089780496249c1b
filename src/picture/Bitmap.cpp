/*
 * Builds a picture whose pixel bytes are all 0xFF, which is white.
 */
#include "picture/Bitmap.h"

namespace bmputil {

// A width or height of 0 or less zeroes both sizes, so the picture has no pixels.
Bitmap::Bitmap(int width, int height)
    : width_(width > 0 && height > 0 ? width : 0),
      height_(width > 0 && height > 0 ? height : 0),
      pixels_(stride() * static_cast<std::size_t>(height_), 0xFF) {}

}  // namespace bmputil
