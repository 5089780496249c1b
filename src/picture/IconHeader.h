#pragma once
// The header check of icon files (.ico).

#include <cstddef>
#include <span>

#include "picture/LoadedPicture.h"

namespace bmputil {

// Checks the icon directory at the start of `file` and returns an icon picture of its first image's size
// (a stored 0 means 256; a directory without images gives 0 × 0). The reserved word is not checked.
// A type word other than 0 or 1 raises EInvalidGraphic::invalidIcon; a file too short for the directory
// header or its first entry raises EReadError.
Picture readIcon(std::span<const std::byte> file);

}  // namespace bmputil
