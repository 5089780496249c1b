#pragma once
// A loaded picture file. Only a bitmap can be cut into tiles; icons and metafiles load (their headers are
// checked) and keep their size for display.

#include <string>
#include <string_view>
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

// The extension of a file name: the text after the last "." that follows the last "/" (empty if none).
std::string_view pictureExtension(std::string_view fileName);

// The kind of picture an extension names ("bmp", "ico", "wmf", "emf", compared without regard to case);
// any other extension raises EInvalidGraphic::unknownExtension with the extension as written.
PictureKind pictureKindOf(std::string_view extension);

// The kind of picture the file at `path` is, by its extension (see pictureKindOf). A name without an
// extension raises EInvalidGraphic::noExtension, telling a file that does not exist and a folder from a
// file whose name lacks the extension.
PictureKind pictureKindOfFile(const std::string& path);

// Loads the picture at `path` (kind by extension). Raises EInvalidGraphic, EFOpenError (naming `path`
// as given) or EReadError as the file demands.
Picture loadPicture(const std::string& path);

}  // namespace bmputil
