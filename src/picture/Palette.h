#pragma once
// The fixed colour tables of the 4- and 8-bit tile files and the nearest-colour lookups into them.
//
// Nearest means the smallest squared distance in RGB, the three channels weighted alike. Both tables are
// unions of sets whose nearest member can be found channel by channel, so the lookups are exact without a
// search: a handful of table reads and a compare per pixel. A colour of a table always maps to itself.

#include <array>
#include <cstdint>

#include "picture/TileDepth.h"

namespace bmputil {

// The sixteen colours in their file order: black, maroon, green, olive, navy, purple, teal, gray, silver,
// red, lime, yellow, blue, fuchsia, aqua, white.
const std::array<Rgb, 16>& sixteenColours();

// The 256-colour table: the sixteen colours first, in their order, then the rest of a 6 × 6 × 6 cube over
// the levels 0, 64, 128, 192, 224 and 255 (which holds all sixteen), then 40 greys between the cube's levels.
const std::array<Rgb, 256>& colours256();

// Nearest colour of the sixteen. They are the cube {0, 128}³ (indices 0 to 7, red in bit 0, green in bit 1,
// blue in bit 2), the cube {0, 255}³ (black, then 9 to 15 in the same bit order) and silver (8). The nearest
// of each cube is found per channel; the nearest of the three candidates wins. Ties go to the lower index.
class Nearest16 {
  public:
    static const Nearest16& instance();

    std::uint8_t index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        const std::uint64_t d = dist_[red] + dist_[green] + dist_[blue];
        const std::uint32_t toDark = d & kFieldMask, toBright = (d >> kFieldBits) & kFieldMask;
        const std::uint32_t toSilver = static_cast<std::uint32_t>(d >> (2 * kFieldBits));
        const unsigned bits = bits_[red] | bits_[green] << 1 | bits_[blue] << 2;
        if (toDark <= toSilver && toDark <= toBright) return bits & 7;
        if (toSilver <= toBright) return 8;
        const unsigned bright = bits >> 3;
        return bright == 0 ? 0 : static_cast<std::uint8_t>(8 + bright);
    }

  private:
    Nearest16();

    // Three squared distances of one channel, to the dark cube, the bright cube and silver, packed in
    // fields wide enough that the sums over three channels do not carry into each other.
    static constexpr int kFieldBits = 21;
    static constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kFieldBits) - 1;
    std::array<std::uint64_t, 256> dist_{};
    // Bit 0: the channel's dark-cube level is 128; bit 3: its bright-cube level is 255.
    std::array<std::uint8_t, 256> bits_{};
};

// Nearest colour of the 256: the nearest cube colour (per channel, ties to the lower level) against the
// nearest grey (found from red + green + blue, ties to the darker grey); the cube colour wins a tie.
class Nearest256 {
  public:
    static const Nearest256& instance();

    std::uint8_t index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        const unsigned cube = levelR_[red] + levelG_[green] + level_[blue];
        const unsigned toCube = error_[red] + error_[green] + error_[blue];
        if (toCube == 0) return cubeIndex_[cube];
        const unsigned sum = red + green + blue;
        const int grey = grey_[sum];
        const int dr = red - grey, dg = green - grey, db = blue - grey;
        const unsigned toGrey = static_cast<unsigned>(dr * dr + dg * dg + db * db);
        return toCube <= toGrey ? cubeIndex_[cube] : greyIndex_[sum];
    }

  private:
    Nearest256();

    // Per channel value: its nearest cube level's index (scaled by 36 for red, 6 for green, 1 for blue)
    // and the squared distance to that level.
    std::array<std::uint8_t, 256> levelR_{}, levelG_{}, level_{};
    std::array<std::uint16_t, 256> error_{};
    std::array<std::uint8_t, 216> cubeIndex_{};  // cube position -> table index
    // Per red + green + blue: the nearest grey that is not a cube colour, and its table index.
    std::array<std::uint8_t, 766> grey_{}, greyIndex_{};
};

}  // namespace bmputil
