#include "picture/NearestColour.h"

#include <algorithm>
#include <array>
#include <memory>
#include <stdexcept>

namespace bmputil {
namespace {

constexpr int kSide = 1 << 5;  // cells per channel, as NearestColour's kCellBits
constexpr int kWidth = 256 / kSide;

// Per channel: for every cell column and table entry, the least and the greatest squared distance along
// that channel from the cell's values to the entry's.
struct ChannelDistances {
    std::array<std::array<std::uint32_t, 256>, kSide> least{}, greatest{};

    ChannelDistances(std::span<const Rgb> table, std::uint8_t Rgb::*channel) {
        for (int k = 0; k < kSide; ++k) {
            const int low = k * kWidth, high = low + kWidth - 1;
            for (std::size_t i = 0; i < table.size(); ++i) {
                const int v = table[i].*channel;
                const int near = v < low ? low - v : v > high ? v - high : 0;
                const int far = std::max(v - low, high - v);
                least[k][i] = static_cast<std::uint32_t>(near * near);
                greatest[k][i] = static_cast<std::uint32_t>(far * far);
            }
        }
    }
};

}  // namespace

NearestColour::NearestColour(std::span<const Rgb> table) : table_(table.begin(), table.end()) {
    static_assert(1 << kCellBits == kSide);
    if (table_.empty() || table_.size() > 256) throw std::invalid_argument("a table of 1 to 256 colours");
    const auto red = std::make_unique<ChannelDistances>(table, &Rgb::red);
    const auto green = std::make_unique<ChannelDistances>(table, &Rgb::green);
    const auto blue = std::make_unique<ChannelDistances>(table, &Rgb::blue);
    cellStart_.reserve(kCells + 1);
    std::array<std::uint32_t, 256> least{}, greatest{};
    for (int r = 0; r < kSide; ++r)
        for (int g = 0; g < kSide; ++g) {
            for (std::size_t i = 0; i < table_.size(); ++i) {
                least[i] = red->least[r][i] + green->least[g][i];
                greatest[i] = red->greatest[r][i] + green->greatest[g][i];
            }
            for (int b = 0; b < kSide; ++b) addCell(least, greatest, blue->least[b], blue->greatest[b]);
        }
    cellStart_.push_back(static_cast<std::uint32_t>(candidates_.size()));
}

// The candidates of the next cell, from the distances of its red and green and of its blue.
void NearestColour::addCell(const std::array<std::uint32_t, 256>& leastRg,
                            const std::array<std::uint32_t, 256>& greatestRg,
                            const std::array<std::uint32_t, 256>& leastB,
                            const std::array<std::uint32_t, 256>& greatestB) {
    const std::size_t size = table_.size();
    std::uint32_t nearestFar = ~0u;
    for (std::size_t i = 0; i < size; ++i) nearestFar = std::min(nearestFar, greatestRg[i] + greatestB[i]);
    // No colour of the cell is farther than nearestFar from some entry, so an entry whose least distance
    // exceeds it is never the nearest.
    const auto first = static_cast<std::ptrdiff_t>(candidates_.size());
    cellStart_.push_back(static_cast<std::uint32_t>(first));
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint32_t least = leastRg[i] + leastB[i];
        if (least > nearestFar) continue;
        const Rgb& c = table_[i];
        candidates_.push_back({least, c.red, c.green, c.blue, static_cast<std::uint8_t>(i)});
    }
    std::sort(candidates_.begin() + first, candidates_.end(), [](const Candidate& a, const Candidate& b) {
        return a.bound != b.bound ? a.bound < b.bound : a.index < b.index;
    });
}

}  // namespace bmputil
