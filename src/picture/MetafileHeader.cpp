#include "picture/MetafileHeader.h"

#include <cstdint>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kEmfHeaderNeeded = 44;         // through the signature
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::int64_t kPixelsPerInch = 96;
constexpr std::int64_t kHundredthMmPerInch = 2540;

std::uint16_t u16(std::span<const std::byte> file, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(file[at]) |
                                      std::to_integer<unsigned>(file[at + 1]) << 8);
}
std::uint32_t u32(std::span<const std::byte> file, std::size_t at) {
    return u16(file, at) | static_cast<std::uint32_t>(u16(file, at + 2)) << 16;
}
std::int64_t i16(std::span<const std::byte> file, std::size_t at) {
    return static_cast<std::int16_t>(u16(file, at));
}
std::int64_t i32(std::span<const std::byte> file, std::size_t at) {
    return static_cast<std::int32_t>(u32(file, at));
}

// `extent` units of which `perInch` make an inch, in whole pixels (rounded half up).
int toPixels(std::int64_t extent, std::int64_t perInch) {
    if (extent < 0 || perInch <= 0) throw EInvalidGraphic::invalidMetafile();
    return static_cast<int>((extent * kPixelsPerInch + perInch / 2) / perInch);
}

bool isEnhanced(std::span<const std::byte> file) {
    return file.size() >= kEmfHeaderNeeded && u32(file, 0) == kEmrHeader && u32(file, 40) == kEmfSignature;
}

bool isPlaceable(std::span<const std::byte> file) {
    if (file.size() < kPlaceableSize || u32(file, 0) != kPlaceableKey) return false;
    std::uint16_t sum = 0;
    for (std::size_t at = 0; at < 20; at += 2) sum ^= u16(file, at);
    return sum == u16(file, 20);
}

}  // namespace

Picture readMetafile(std::span<const std::byte> file) {
    if (isEnhanced(file)) {
        const int width = toPixels(i32(file, 32) - i32(file, 24), kHundredthMmPerInch);   // right - left
        const int height = toPixels(i32(file, 36) - i32(file, 28), kHundredthMmPerInch);  // bottom - top
        return Picture(PictureKind::Metafile, width, height);
    }
    if (isPlaceable(file)) {
        const std::int64_t inch = u16(file, 14);
        const int width = toPixels(i16(file, 10) - i16(file, 6), inch);
        const int height = toPixels(i16(file, 12) - i16(file, 8), inch);
        return Picture(PictureKind::Metafile, width, height);
    }
    throw EInvalidGraphic::invalidMetafile();
}

}  // namespace bmputil
