#pragma once
// Loading picture files: the kind a file name gives, and the picture read from the file.

#include <string>
#include <string_view>

#include "picture/LoadedPicture.h"

namespace bmputil {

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
