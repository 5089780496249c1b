/*
 * Maps integer depths to TileDepth and gives each depth the colour table its files carry; the
 * black-and-white pair for 1 bit is defined here, while 4 and 8 bits use Palette's tables.
 */
#include "picture/TileDepth.h"

#include <array>

#include "picture/Palette.h"

namespace bmputil {
namespace {

constexpr std::array<Rgb, 2> kMono = {{{0, 0, 0}, {255, 255, 255}}};

}  // namespace

TileDepth tileDepthFor(int value) {
    switch (value) {
        case 1:
            return TileDepth::Mono1;
        case 4:
            return TileDepth::Pal4;
        case 8:
            return TileDepth::Pal8;
        case 16:
            return TileDepth::Rgb16;
        default:
            // Every other value, such as 0, 2 or 32, falls to 24 bits.
            return TileDepth::Rgb24;
    }
}

std::span<const Rgb> colourTable(TileDepth depth) {
    switch (depth) {
        case TileDepth::Mono1:
            return kMono;
        case TileDepth::Pal4:
            return sixteenColours();
        case TileDepth::Pal8:
            return colours256();
        default:
            // 16 and 24 bits carry no table, so they get an empty span.
            return {};
    }
}

}  // namespace bmputil
