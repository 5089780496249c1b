#include "picture/MetafileHeader.h"

#include <cstdint>

#include "support/Exceptions.h"
#include "support/LittleEndianReader.h"

namespace bmputil {
namespace {

constexpr std::uint32_t kEmrHeader = 1;
constexpr std::uint32_t kEmfSignature = 0x464D4520;  // " EMF"
constexpr std::size_t kEmfHeaderNeeded = 44;         // through the signature
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr std::size_t kPlaceableSize = 22;
constexpr std::int64_t kPixelsPerInch = 96;
constexpr std::int64_t kHundredthMmPerInch = 2540;

// The distance from the field at `from` to the field at `to`, widened so that no pair of values overflows.
std::int64_t span32(const LittleEndianReader& in, std::uint64_t from, std::uint64_t to) {
    return std::int64_t{in.i32(to)} - in.i32(from);
}
std::int64_t span16(const LittleEndianReader& in, std::uint64_t from, std::uint64_t to) {
    return std::int64_t{in.i16(to)} - in.i16(from);
}

// `extent` units of which `perInch` make an inch, in whole pixels (rounded half up).
int toPixels(std::int64_t extent, std::int64_t perInch) {
    if (extent < 0 || perInch <= 0) throw EInvalidGraphic::invalidMetafile();
    return static_cast<int>((extent * kPixelsPerInch + perInch / 2) / perInch);
}

bool isEnhanced(const LittleEndianReader& in) {
    return in.size() >= kEmfHeaderNeeded && in.u32(0) == kEmrHeader && in.u32(40) == kEmfSignature;
}

bool isPlaceable(const LittleEndianReader& in) {
    if (in.size() < kPlaceableSize || in.u32(0) != kPlaceableKey) return false;
    std::uint16_t sum = 0;
    for (std::uint64_t at = 0; at < 20; at += 2) sum ^= in.u16(at);
    return sum == in.u16(20);
}

}  // namespace

Picture readMetafile(std::span<const std::byte> file) {
    const LittleEndianReader in(file);
    if (isEnhanced(in)) {
        const int width = toPixels(span32(in, 24, 32), kHundredthMmPerInch);   // left to right
        const int height = toPixels(span32(in, 28, 36), kHundredthMmPerInch);  // top to bottom
        return Picture(PictureKind::Metafile, width, height);
    }
    if (isPlaceable(in)) {
        const std::int64_t inch = in.u16(14);
        const int width = toPixels(span16(in, 6, 10), inch);
        const int height = toPixels(span16(in, 8, 12), inch);
        return Picture(PictureKind::Metafile, width, height);
    }
    throw EInvalidGraphic::invalidMetafile();
}

}  // namespace bmputil
