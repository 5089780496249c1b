#pragma once
// A rectangle in pixels.

namespace bmputil {

// A rectangle on a picture in its pixels, from the picture's top-left corner; it may reach beyond the
// picture's edges, and lies between pixel edges where it is not cut on them.
struct PixelArea {
    double left = 0, top = 0, right = 0, bottom = 0;
};

}  // namespace bmputil
