#include "picture/IconHeader.h"

#include <cstdint>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

constexpr std::size_t kDirectorySize = 6;
constexpr std::size_t kEntrySize = 16;

int byteAt(std::span<const std::byte> file, std::size_t at) {
    return std::to_integer<int>(file[at]);
}

}  // namespace

Picture readIcon(std::span<const std::byte> file) {
    if (file.size() < kDirectorySize) throw EReadError();
    const int type = byteAt(file, 2) | byteAt(file, 3) << 8;
    if (type > 1) throw EInvalidGraphic::invalidIcon();
    const int count = byteAt(file, 4) | byteAt(file, 5) << 8;
    if (count == 0) return Picture(PictureKind::Icon, 0, 0);
    if (file.size() < kDirectorySize + kEntrySize) throw EReadError();
    // One byte each for width and height, where 0 stands for 256.
    const int width = byteAt(file, kDirectorySize);
    const int height = byteAt(file, kDirectorySize + 1);
    return Picture(PictureKind::Icon, width == 0 ? 256 : width, height == 0 ? 256 : height);
}

}  // namespace bmputil
