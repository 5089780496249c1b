#pragma once
// A loaded picture file. Only a bitmap can be cut into tiles; icons and metafiles load (their headers are
// checked) and keep their size for display.

#include <utility>

#include "picture/Bitmap.h"

namespace bmputil {

enum class PictureKind { Bitmap, Icon, Metafile };

class Picture {
  public:
    Picture() = default;
    // A bitmap, as big as its pixels.
    explicit Picture(Bitmap bitmap) : bitmap_(std::move(bitmap)) {}
    // An icon or a metafile: a size (0 × 0 when it has none) and no pixels.
    Picture(PictureKind kind, int width, int height) : kind_(kind), width_(width), height_(height) {}

    PictureKind kind() const { return kind_; }
    const Bitmap& bitmap() const { return bitmap_; }  // empty for icons and metafiles
    int width() const { return kind_ == PictureKind::Bitmap ? bitmap_.width() : width_; }
    int height() const { return kind_ == PictureKind::Bitmap ? bitmap_.height() : height_; }

  private:
    PictureKind kind_ = PictureKind::Bitmap;
    int width_ = 0, height_ = 0;  // icons and metafiles only: a bitmap's size is that of its pixels
    Bitmap bitmap_;
};

}  // namespace bmputil
