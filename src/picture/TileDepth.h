#pragma once
// The colour depths of tile files and the colour tables they carry.

#include <cstdint>
#include <span>

#include "picture/Rgb.h"

namespace bmputil {

enum class TileDepth { Mono1 = 1, Pal4 = 4, Pal8 = 8, Rgb16 = 16, Rgb24 = 24 };

// 1, 4, 8 and 16 name their depth; any other integer means 24 bits.
TileDepth tileDepthFor(int value);
constexpr int bitsPerPixel(TileDepth depth) {
    return static_cast<int>(depth);
}

// The colour table a depth's files carry (black, white for 1 bit; the sixteen colours for 4 bits; the fixed
// 256-colour table for 8 bits; empty for 16 and 24 bits).
std::span<const Rgb> colourTable(TileDepth depth);

}  // namespace bmputil
