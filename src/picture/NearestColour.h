#pragma once
// The nearest colour of any table of up to 256 colours (a palette made for one picture), found exactly:
// the smallest squared distance in RGB, the three channels weighted alike, ties to the lower index.
//
// A search over the whole table for every pixel would cost 256 distances. Instead the colour cube is cut
// into 64 × 64 × 64 cells, and each cell keeps only the entries that can be nearest to some colour inside
// it. Most cells keep one, which is then the answer without any distance; the others keep a few, searched
// without a branch per entry. The cells are found in two steps: entries are first sorted out for cells
// twice as wide, by distance bounds, and the few left are then tried against each other in each small cell.
// Dithering asks for a new colour at nearly every pixel, so the lookup must not rely on colours coming back.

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

    std::uint8_t index(std::uint8_t red, std::uint8_t green, std::uint8_t blue) const {
        const unsigned cell = static_cast<unsigned>(red >> kCellShift) << 2 * kCellBits |
                              static_cast<unsigned>(green >> kCellShift) << kCellBits |
                              static_cast<unsigned>(blue >> kCellShift);
        const std::uint32_t entry = cells_[cell];
        if (entry & kOnly) return static_cast<std::uint8_t>(entry);
        const Candidate* candidate = candidates_.data() + (entry >> kCountBits);
        const Candidate* const end = candidate + (entry & kCountMask);
        // Distance above the index: the least of these is the nearest entry, the lower index on a tie.
        unsigned best = ~0u;
        for (; candidate != end; ++candidate) {
            const int dr = red - candidate->red, dg = green - candidate->green, db = blue - candidate->blue;
            best = std::min(best, static_cast<unsigned>(dr * dr + dg * dg + db * db) << 8 | candidate->index);
        }
        return static_cast<std::uint8_t>(best);
    }

    const std::vector<Rgb>& table() const { return table_; }

  private:
    static constexpr int kCellBits = 5;  // cells per channel: 2^kCellBits
    static constexpr int kCellShift = 8 - kCellBits;
    static constexpr int kCells = 1 << 3 * kCellBits;
    // A cell's entry: kOnly and the index of its one entry, or where its candidates start and their count.
    static constexpr std::uint32_t kOnly = 1u << 31;
    static constexpr int kCountBits = 9;
    static constexpr std::uint32_t kCountMask = (1u << kCountBits) - 1;

    static constexpr std::size_t kMostCandidates = std::size_t{1} << (31 - kCountBits);

    struct Candidate {
        std::uint8_t red, green, blue, index;
    };

    std::vector<Rgb> table_;
    std::vector<std::uint32_t> cells_;  // kCells entries
    std::vector<Candidate> candidates_;
};

}  // namespace bmputil
