#pragma once
// The header check of metafiles (.wmf, .emf): an enhanced metafile or a placeable Windows metafile, whatever
// the extension says.

#include <cstddef>
#include <span>

#include "picture/LoadedPicture.h"

namespace bmputil {

// Returns a metafile picture of the size its header gives, at 96 pixels per inch:
// - an enhanced metafile (first record EMR_HEADER, " EMF" at offset 40): its frame rectangle rclFrame, held
//   in 0.01 mm, so the size does not depend on the device that recorded it;
// - a placeable metafile (key 0x9AC6CDD7, header checksum the XOR of its first ten 16-bit words): its
//   bounding box in units of 1/inch of its header.
// Anything else, a box or frame of negative extent, or a unit of 0 per inch raises
// EInvalidGraphic::invalidMetafile.
Picture readMetafile(std::span<const std::byte> file);

}  // namespace bmputil
