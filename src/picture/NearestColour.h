#pragma once
// The nearest colour of any table of up to 256 colours (a palette made for one picture), found exactly:
// the smallest squared distance in RGB, the three channels weighted alike, ties to the lower index.
//
// A search over the whole table for every pixel would cost 256 distances. Instead the colour cube is cut
// into 32 × 32 × 32 cells, and each cell keeps only the entries that can be nearest to some colour inside
// it: those whose least distance to the cell is no more than the smallest greatest distance of any entry.
// They are kept in the order of that least distance, so a lookup stops at the first candidate that cannot
// beat the best found so far. A few distances per pixel remain; callers put a cache of recent colours in
// front, as maps repeat their colours.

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
        const unsigned cell =
            (red >> kCellShift) << 2 * kCellBits | (green >> kCellShift) << kCellBits | blue >> kCellShift;
        const Candidate* candidate = candidates_.data() + cellStart_[cell];
        const Candidate* const end = candidates_.data() + cellStart_[cell + 1];
        unsigned best = ~0u;
        unsigned bestIndex = 0;
        for (; candidate != end && candidate->bound <= best; ++candidate) {
            const int dr = red - candidate->red, dg = green - candidate->green, db = blue - candidate->blue;
            const auto distance = static_cast<unsigned>(dr * dr + dg * dg + db * db);
            if (distance < best || (distance == best && candidate->index < bestIndex)) {
                best = distance;
                bestIndex = candidate->index;
            }
        }
        return static_cast<std::uint8_t>(bestIndex);
    }

    const std::vector<Rgb>& table() const { return table_; }

  private:
    static constexpr int kCellBits = 5;  // cells per channel: 2^kCellBits
    static constexpr int kCellShift = 8 - kCellBits;
    static constexpr int kCells = 1 << 3 * kCellBits;

    // An entry that may be nearest within a cell, with the least squared distance from the cell to it.
    struct Candidate {
        std::uint32_t bound;
        std::uint8_t red, green, blue, index;
    };

    void addCell(const std::array<std::uint32_t, 256>& leastRg,
                 const std::array<std::uint32_t, 256>& greatestRg,
                 const std::array<std::uint32_t, 256>& leastB,
                 const std::array<std::uint32_t, 256>& greatestB);

    std::vector<Rgb> table_;
    std::vector<std::uint32_t> cellStart_;  // kCells + 1 offsets into candidates_
    std::vector<Candidate> candidates_;
};

}  // namespace bmputil
