#pragma once
// The BMP file format's vocabulary, shared by the reader and the writer: the sizes of its headers, the
// codes of its compression field, and how a 5- or 6-bit colour channel widens to 8 bits.

#include <cstdint>

namespace bmputil {

inline constexpr std::uint32_t kBmpFileHeaderSize = 14;  // BITMAPFILEHEADER
inline constexpr std::uint32_t kBmpCoreHeaderSize = 12;  // BITMAPCOREHEADER
inline constexpr std::uint32_t kBmpInfoHeaderSize = 40;  // BITMAPINFOHEADER
// Info headers of this size and more carry the bit-field masks themselves; after a shorter one the three
// masks follow the header.
inline constexpr std::uint32_t kBmpMasksInHeaderSize = 52;
inline constexpr std::uint32_t kBmpMasksSize = 12;

// biCompression, with the values the file stores (None is BI_RGB: the pixels as they are).
enum class BmpCompression : std::uint32_t { None = 0, Rle8 = 1, Rle4 = 2, BitFields = 3 };

constexpr bool isRunLength(BmpCompression compression) {
    return compression == BmpCompression::Rle8 || compression == BmpCompression::Rle4;
}

// A channel value of 0..max (a mask's run of bits) widened to 0..255, rounded to the nearest, so that a 5-bit
// 31 becomes 255, not 248.
constexpr std::uint8_t widenChannel(std::uint64_t value, std::uint64_t max) {
    return static_cast<std::uint8_t>((value * 255 + max / 2) / max);
}

}  // namespace bmputil
