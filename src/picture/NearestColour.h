#pragma once
// The nearest colour of any table of up to 256 colours (a palette made for one picture), found exactly:
// the smallest squared distance in RGB, the three channels weighted alike, ties to the lower index.
//
// A search over the whole table for every pixel would cost 256 distances. Instead the colour cube is cut
// into 64 × 64 × 64 cells, and each cell keeps only the entries that can be nearest to some colour inside
// it. Nearly all cells keep one or two, held in the cell itself and compared without a branch (a branch
// that goes one way here and the other there costs a dithered pixel more than the two distances); the
// others keep a few, searched without a branch per entry. The cells are found in two steps: entries are first
// sorted out for cells twice as wide, by distance bounds, and the few left are then tried against each other
// in each small cell. Dithering asks for a new colour at nearly every pixel, so the lookup must not rely on
// colours coming back.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/TileDepth.h"

namespace bmputil {

class NearestColour {
  public:
    // `table` holds 1 to 256 colours.
    explicit NearestColour(std::span<const Rgb> table);

    // The nearest entry, its index and colour together: the index in bits 24 to 31, then red, green and
    // blue, 8 bits each. Dithering needs the colour chosen at once, and takes it from here rather than
    // from the table.
    std::uint32_t nearest(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        const unsigned cell = static_cast<unsigned>(red >> kCellShift) << 2 * kCellBits |
                              static_cast<unsigned>(green >> kCellShift) << kCellBits |
                              static_cast<unsigned>(blue >> kCellShift);
        const std::uint64_t entry = cells_[cell];
        const auto first = static_cast<std::uint32_t>(entry),
                   second = static_cast<std::uint32_t>(entry >> 32);
        if ((first ^ second) == kSearch) return searched(first, red, green, blue);
        return static_cast<std::uint32_t>(
            std::min(keyed(first, red, green, blue), keyed(second, red, green, blue)));
    }

    std::uint8_t index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        return static_cast<std::uint8_t>(nearest(red, green, blue) >> 24);
    }

    const std::vector<Rgb>& table() const { return table_; }

  private:
    // The candidate (index and colour) below its squared distance to the colour: the least of these is the
    // nearest entry, the lower index on a tie.
    static std::uint64_t keyed(std::uint32_t c, std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
        const int dr = red - static_cast<int>(c >> 16 & 0xFF), dg = green - static_cast<int>(c >> 8 & 0xFF),
                  db = blue - static_cast<int>(c & 0xFF);
        return std::uint64_t{static_cast<std::uint32_t>(dr * dr + dg * dg + db * db)} << 32 | c;
    }

    // The nearest of the candidates at `place`. Distance above the entry, whose index leads: the least is the
    // nearest entry, the lower index on a tie.
    std::uint32_t searched(std::uint32_t place, std::uint8_t red, std::uint8_t green,
                           std::uint8_t blue) const {
        const std::uint32_t* candidate = candidates_.data() + (place >> kCountBits);
        const std::uint32_t* const end = candidate + (place & kCountMask);
        std::uint64_t best = ~std::uint64_t{0};
        for (; candidate != end; ++candidate) best = std::min(best, keyed(*candidate, red, green, blue));
        return static_cast<std::uint32_t>(best);
    }

    static constexpr int kCellBits = 6;  // cells per channel: 2^kCellBits
    static constexpr int kCellShift = 8 - kCellBits;
    static constexpr int kCells = 1 << 3 * kCellBits;
    // A cell's entry: its two candidates, one in each half (the same one twice for a cell of one), found
    // without a second read and compared without a branch. A cell of more holds where they start and their
    // count in its low half, and the same but for its lowest bit in the high half: two candidates never
    // differ so, for the same index is the same colour.
    static constexpr std::uint32_t kSearch = 1;
    static constexpr int kCountBits = 9;
    static constexpr std::uint32_t kCountMask = (1u << kCountBits) - 1;

    static constexpr std::size_t kMostCandidates = std::size_t{1} << (32 - kCountBits);

    std::vector<Rgb> table_;
    std::vector<std::uint64_t> cells_;  // kCells entries
    std::vector<std::uint32_t> candidates_;
};

}  // namespace bmputil
