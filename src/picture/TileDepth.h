#pragma once
// The colour depths of tile files and the colour reduction into each.

#include <array>
#include <cstdint>
#include <span>

namespace bmputil {

enum class TileDepth { Mono1 = 1, Pal4 = 4, Pal8 = 8, Rgb16 = 16, Rgb24 = 24 };

// 1, 4, 8 and 16 name their depth; any other integer means 24 bits.
TileDepth tileDepthFor(int value);
constexpr int bitsPerPixel(TileDepth depth) { return static_cast<int>(depth); }

struct Rgb {
    std::uint8_t red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// The colour table a depth's files carry (black, white for 1 bit; the sixteen colours for 4 bits; the fixed
// 256-colour table for 8 bits; empty for 16 and 24 bits).
std::span<const Rgb> colourTable(TileDepth depth);

// Turns rows of full-colour pixels (blue, green, red) into pixel rows of one depth. Lookup tables are
// built once per encoder; encoding does no search per pixel.
class RowEncoder {
public:
    explicit RowEncoder(TileDepth depth);
    TileDepth depth() const { return depth_; }

    // Encodes `width` pixels from `bgr` into `out`, which receives rowStride(width, bits) bytes, the bytes
    // after the last pixel set to zero.
    void encode(const std::uint8_t* bgr, int width, std::uint8_t* out) const;

    // Writes into `outBgr` the colours the encoded pixels stand for (what a viewer shows of the tile).
    void reduce(const std::uint8_t* bgr, int width, std::uint8_t* outBgr) const;

private:
    TileDepth depth_;
    // ... lookup tables
};

}  // namespace bmputil
