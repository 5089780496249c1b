#pragma once
// The colour depths of tile files and the colour reduction into each.

#include <cstdint>
#include <span>

namespace bmputil {

enum class TileDepth { Mono1 = 1, Pal4 = 4, Pal8 = 8, Rgb16 = 16, Rgb24 = 24 };

// 1, 4, 8 and 16 name their depth; any other integer means 24 bits.
TileDepth tileDepthFor(int value);
constexpr int bitsPerPixel(TileDepth depth) {
    return static_cast<int>(depth);
}

struct Rgb {
    std::uint8_t red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour table a depth's files carry (black, white for 1 bit; the sixteen colours for 4 bits; the fixed
// 256-colour table for 8 bits; empty for 16 and 24 bits).
std::span<const Rgb> colourTable(TileDepth depth);

class Nearest16;
class Nearest256;

// Turns rows of full-colour pixels (blue, green, red) into pixel rows of one depth:
//   1 bit   white (255, 255, 255) is bit 1, every other colour bit 0; eight pixels a byte, leftmost in the
//           most significant bit;
//   4 bits  the nearest of the sixteen colours, two pixels a byte, leftmost in the high half;
//   8 bits  the nearest of the 256 colours, one index byte;
//   16 bits 5-6-5 by dropping the low bits of each channel, one little-endian word;
//   24 bits the bytes blue, green, red unchanged.
// Lookup tables are built once per process; encoding does no search, allocation or virtual call per pixel.
// An encoder is cheap to copy and safe to share between threads.
class RowEncoder {
  public:
    explicit RowEncoder(TileDepth depth);
    TileDepth depth() const { return depth_; }

    // Encodes `width` pixels from `bgr` (3 × width bytes) into `out`, which receives rowStride(width, bits)
    // bytes, those after the last pixel set to zero.
    void encode(const std::uint8_t* bgr, int width, std::uint8_t* out) const;

    // Writes into `outBgr` (3 × width bytes) the colours the encoded pixels stand for, what a viewer shows of
    // the tile. At 16 bits each channel is widened back to the nearest 8-bit value (v × 255 / 31 or / 63,
    // rounded), so the tile shown matches the file read back.
    // `outBgr` may be `bgr` itself.
    void reduce(const std::uint8_t* bgr, int width, std::uint8_t* outBgr) const;

  private:
    TileDepth depth_;
    const Nearest16* nearest16_ = nullptr;
    const Nearest256* nearest256_ = nullptr;
};

}  // namespace bmputil
