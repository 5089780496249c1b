#pragma once
// The fixed colour tables of the 4- and 8-bit tile files and the nearest-colour lookups into them.
//
// Nearest means the smallest squared distance in RGB, the three channels weighted alike. Both tables are
// unions of sets whose nearest member can be found channel by channel, so the lookups are exact without a
// search: a handful of table reads and a compare per pixel. A colour of a table always maps to itself.

#include <algorithm>
#include <array>
#include <cstdint>

#include "picture/Rgb.h"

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
        const std::uint64_t sum = red_[red] + green_[green] + blue_[blue];
        const auto toDark = static_cast<std::uint32_t>(sum & kFieldMask);
        const auto toBright = static_cast<std::uint32_t>(sum >> kFieldBits & kFieldMask);
        const auto toSilver = static_cast<std::uint32_t>(sum >> 2 * kFieldBits & kFieldMask);
        const auto bits = static_cast<unsigned>(sum >> kBitsShift);
        const unsigned bright = bits >> 3 == 0 ? 0 : 8 + (bits >> 3);
        const unsigned notDark = toSilver <= toBright ? 8 : bright;
        return static_cast<std::uint8_t>(toDark <= std::min(toSilver, toBright) ? bits & 7 : notDark);
    }

  private:
    Nearest16();

    // Per channel value, packed so that the sum over the three channels carries nothing from field to field:
    // the squared distances to the dark cube's nearest level, the bright cube's and silver's, 17 bits each;
    // from bit 51 the channel's dark-cube bit (128 chosen) and, three bits up, its bright-cube bit (255).
    static constexpr int kFieldBits = 17;
    static constexpr int kBitsShift = 3 * kFieldBits;
    static constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << kFieldBits) - 1;
    std::array<std::uint64_t, 256> red_{}, green_{}, blue_{};
};

// Nearest colour of the 256: the nearest cube colour (per channel, ties to the lower level) against the
// nearest grey (found from red + green + blue, ties to the darker grey); the cube colour wins a tie.
class Nearest256 {
  public:
    static const Nearest256& instance();

    std::uint8_t index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        const std::uint32_t cube = red_[red] + green_[green] + blue_[blue];
        const unsigned toCube = cube & 0xFFFF;
        const unsigned sum = red + green + blue;
        const int grey = grey_[sum] & 0xFF;
        const int dr = red - grey, dg = green - grey, db = blue - grey;
        const auto toGrey = static_cast<unsigned>(dr * dr + dg * dg + db * db);
        return static_cast<std::uint8_t>(toCube <= toGrey ? cubeIndex_[cube >> 16] : grey_[sum] >> 8);
    }

  private:
    Nearest256();

    // Per channel value: the squared distance to its nearest cube level in the low 16 bits, and above them
    // that level's place in the cube (times 36 for red, 6 for green, 1 for blue), so the three sum to both.
    std::array<std::uint32_t, 256> red_{}, green_{}, blue_{};
    std::array<std::uint8_t, 216> cubeIndex_{};  // cube position -> table index
    // Per red + green + blue: the nearest grey that is not a cube colour, and its table index above it.
    std::array<std::uint16_t, 766> grey_{};
};

}  // namespace bmputil
