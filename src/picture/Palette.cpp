#include "picture/Palette.h"

#include <algorithm>
#include <cstdlib>

namespace bmputil {
namespace {

constexpr std::array<Rgb, 16> kSixteen = {{
    {0, 0, 0},        // black
    {128, 0, 0},      // maroon
    {0, 128, 0},      // green
    {128, 128, 0},    // olive
    {0, 0, 128},      // navy
    {128, 0, 128},    // purple
    {0, 128, 128},    // teal
    {128, 128, 128},  // gray
    {192, 192, 192},  // silver
    {255, 0, 0},      // red
    {0, 255, 0},      // lime
    {255, 255, 0},    // yellow
    {0, 0, 255},      // blue
    {255, 0, 255},    // fuchsia
    {0, 255, 255},    // aqua
    {255, 255, 255},  // white
}};

// The cube's levels: 0, 128, 192 and 255 make the sixteen colours; 64 and 224 split the widest gaps, 224
// for the pale tints that maps are full of.
constexpr std::array<std::uint8_t, 6> kLevels = {0, 64, 128, 192, 224, 255};

// Greys that are not cube levels, five or six apart: ten in each of the three wide gaps, five in the two
// narrow ones.
constexpr std::array<std::uint8_t, 40> kGreys = {
    6,   12,  17,  23,  29,  35,  41,  47,  52,  58,  70,  76,  81,  87,  93,  99,  105, 111, 116, 122,
    134, 140, 145, 151, 157, 163, 169, 175, 180, 186, 197, 203, 208, 213, 219, 229, 234, 240, 245, 250};

constexpr int kCubeSize = 216;

constexpr Rgb cubeColour(int position) {
    return {kLevels[position / 36], kLevels[position / 6 % 6], kLevels[position % 6]};
}

constexpr int sixteenIndexOf(Rgb colour) {
    for (int i = 0; i < 16; ++i)
        if (kSixteen[i] == colour) return i;
    return -1;
}

// The sixteen, then the other cube colours in cube order, then the greys. Nearest256 numbers the cube in
// the same walk.
std::array<Rgb, 256> buildColours256() {
    std::array<Rgb, 256> table{};
    std::copy(kSixteen.begin(), kSixteen.end(), table.begin());
    int next = 16;
    for (int position = 0; position < kCubeSize; ++position)
        if (sixteenIndexOf(cubeColour(position)) < 0) table[next++] = cubeColour(position);
    for (std::uint8_t grey : kGreys) table[next++] = {grey, grey, grey};
    return table;
}

int square(int value) {
    return value * value;
}

}  // namespace

const std::array<Rgb, 16>& sixteenColours() {
    return kSixteen;
}

const std::array<Rgb, 256>& colours256() {
    static const std::array<Rgb, 256> table = buildColours256();
    return table;
}

const Nearest16& Nearest16::instance() {
    static const Nearest16 lookup;
    return lookup;
}

Nearest16::Nearest16() {
    for (int c = 0; c < 256; ++c) {
        // A tie between two levels goes to the lower one, which is the lower table index.
        const int dark = c > 64 ? 128 : 0;
        const int bright = c > 127 ? 255 : 0;
        const std::uint64_t distances = static_cast<std::uint64_t>(square(c - dark)) |
                                        static_cast<std::uint64_t>(square(c - bright)) << kFieldBits |
                                        static_cast<std::uint64_t>(square(c - 192)) << 2 * kFieldBits;
        const std::uint64_t bits = (dark != 0 ? 1u : 0u) | (bright != 0 ? 8u : 0u);
        red_[c] = distances | bits << kBitsShift;
        green_[c] = distances | bits << (kBitsShift + 1);
        blue_[c] = distances | bits << (kBitsShift + 2);
    }
}

const Nearest256& Nearest256::instance() {
    static const Nearest256 lookup;
    return lookup;
}

Nearest256::Nearest256() {
    for (int c = 0; c < 256; ++c) {
        int best = 0;
        for (int l = 1; l < 6; ++l)
            if (std::abs(c - kLevels[l]) < std::abs(c - kLevels[best])) best = l;
        const auto error = static_cast<std::uint32_t>(square(c - kLevels[best]));
        red_[c] = error | static_cast<std::uint32_t>(best * 36) << 16;
        green_[c] = error | static_cast<std::uint32_t>(best * 6) << 16;
        blue_[c] = error | static_cast<std::uint32_t>(best) << 16;
    }
    int next = 16;
    for (int position = 0; position < kCubeSize; ++position) {
        const int sixteen = sixteenIndexOf(cubeColour(position));
        cubeIndex_[position] = static_cast<std::uint8_t>(sixteen >= 0 ? sixteen : next++);
    }
    // Among greys, the squared distance to (v, v, v) grows with |3v - (red + green + blue)|.
    for (int sum = 0; sum < 766; ++sum) {
        int best = 0;
        for (int g = 1; g < 40; ++g)
            if (std::abs(3 * kGreys[g] - sum) < std::abs(3 * kGreys[best] - sum)) best = g;
        grey_[sum] = static_cast<std::uint16_t>(kGreys[best] | (next + best) << 8);
    }
}

}  // namespace bmputil
