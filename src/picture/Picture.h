#pragma once
// A loaded picture file. Only a bitmap can be cut into tiles; icons and metafiles load (their headers are
// checked) and keep their size for display.

#include <filesystem>
#include <string>
#include <string_view>

#include "picture/Bitmap.h"

namespace bmputil {

enum class PictureKind { Bitmap, Icon, Metafile };

struct Picture {
    PictureKind kind = PictureKind::Bitmap;
    int width = 0;   // the picture's own size in pixels (0 when it has none)
    int height = 0;
    Bitmap bitmap;   // the pixels, for PictureKind::Bitmap only
};

// The extension of a file name: the text after the last "." that follows the last "/" (empty if none).
std::string_view pictureExtension(std::string_view fileName);

// The kind of picture an extension names ("bmp", "ico", "wmf", "emf", compared without regard to case);
// any other extension raises EInvalidGraphic::unknownExtension with the extension as written.
PictureKind pictureKindOf(std::string_view extension);

// Loads the picture at `path` (kind by extension). Raises EInvalidGraphic, EFOpenError (naming `path`
// as given) or EReadError as the file demands.
Picture loadPicture(const std::string& path);

}  // namespace bmputil
