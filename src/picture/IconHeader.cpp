/*
 * Reads only the icon directory: its type word, its image count and the first entry's width and
 * height bytes.
 */
#include "picture/IconHeader.h"

#include <cstdint>

#include "support/Exceptions.h"
#include "support/LittleEndianReader.h"

namespace bmputil {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

}  // namespace

Picture readIcon(std::span<const std::byte> file) {
    const LittleEndianReader in(file);
    in.need(kDirectorySize);
    const int type = in.u16(2);
    if (type > 1) throw EInvalidGraphic::invalidIcon();
    const int count = in.u16(4);
    // An empty directory gives a 0 × 0 icon without needing an entry.
    if (count == 0) return Picture(PictureKind::Icon, 0, 0);
    in.need(kDirectorySize + kEntrySize);
    // One byte each for width and height, where 0 stands for 256.
    const int width = in.u8(kDirectorySize);
    const int height = in.u8(kDirectorySize + 1);
    // Stored bytes 0 and 32, for example, make a 256 × 32 icon.
    return Picture(PictureKind::Icon, width == 0 ? 256 : width, height == 0 ? 256 : height);
}

}  // namespace bmputil
