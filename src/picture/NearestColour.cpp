#include "picture/NearestColour.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace bmputil {
namespace {

// The first step's cells, twice as wide as the lookup's on each side.
constexpr int kSide = 32;
constexpr int kWidth = 256 / kSide;

// Rivals a candidate is tried against in a cell of the lookup: enough for any realistic table to leave each
// cell only the entries whose areas reach into it, few enough to keep a crowded table's build short.
constexpr std::size_t kMostRivals = 32;

struct Entry {
    std::array<int, 3> colour;  // red, green, blue
    int index;
};

// Per channel: for every first-step cell column and table entry, the least and the greatest squared
// distance along that channel from the cell's values to the entry's.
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

// Whether `near` is nearer than `far` to every colour of the box from `low` to `high` (ties to the lower
// index). The difference of the squared distances to the two is linear in the colour, so it is least at a
// corner of the box, found channel by channel.
bool beatsEverywhere(const Entry& near, const Entry& far, const std::array<int, 3>& low,
                     const std::array<int, 3>& high) {
    int least = 0;
    for (int c = 0; c < 3; ++c) {
        // far's squared distance less near's along channel c at value v: (n − f)(2v − n − f).
        const int step = near.colour[c] - far.colour[c], sum = near.colour[c] + far.colour[c];
        least += step * (2 * (step > 0 ? low[c] : high[c]) - sum);
    }
    return least > 0 || (least == 0 && near.index < far.index);
}

// Drops from the `count` entries at `entries` those that another beats everywhere in the box, trying as
// rivals the first few of them (the likeliest winners come first), and gives how many are left.
std::size_t dropBeaten(Entry* entries, std::size_t count, const std::array<int, 3>& low,
                       const std::array<int, 3>& high, std::size_t rivals) {
    std::array<Entry, kMostRivals> tried;
    const std::size_t tries = std::min({count, rivals, kMostRivals});
    std::copy_n(entries, tries, tried.begin());
    std::size_t kept = 0;
    for (std::size_t j = 0; j < count; ++j) {
        const Entry entry = entries[j];
        bool beaten = false;
        for (std::size_t i = 0; i < tries && !beaten; ++i)
            beaten = tried[i].index != entry.index && beatsEverywhere(tried[i], entry, low, high);
        if (!beaten) entries[kept++] = entry;
    }
    return kept;
}

// The entries that can be nearest in first-step cell `cell`, likeliest first, into `entries`; gives their
// count. Those whose least distance to the cell is no more than the smallest greatest distance of any entry
// are kept, then whittled down by the few nearest.
std::size_t coarseCandidates(std::span<const Rgb> table, const std::array<int, 3>& cell,
                             const ChannelDistances& red, const ChannelDistances& green,
                             const ChannelDistances& blue, std::array<Entry, 256>& entries) {
    const auto [r, g, b] = cell;
    std::uint32_t nearestFar = ~0u;
    for (std::size_t i = 0; i < table.size(); ++i)
        nearestFar = std::min(nearestFar, red.greatest[r][i] + green.greatest[g][i] + blue.greatest[b][i]);
    std::array<std::uint32_t, 256> bounds;
    std::size_t count = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const std::uint32_t least = red.least[r][i] + green.least[g][i] + blue.least[b][i];
        if (least > nearestFar) continue;
        bounds[i] = least;
        entries[count++] = {{table[i].red, table[i].green, table[i].blue}, static_cast<int>(i)};
    }
    std::sort(entries.begin(), entries.begin() + static_cast<std::ptrdiff_t>(count),
              [&bounds](const Entry& x, const Entry& y) {
                  const auto bx = bounds[std::size_t(x.index)], by = bounds[std::size_t(y.index)];
                  return bx != by ? bx < by : x.index < y.index;
              });
    const std::array<int, 3> low{r * kWidth, g * kWidth, b * kWidth};
    return dropBeaten(entries.data(), count, low,
                      {low[0] + kWidth - 1, low[1] + kWidth - 1, low[2] + kWidth - 1}, 4);
}

}  // namespace

NearestColour::NearestColour(std::span<const Rgb> table) : table_(table.begin(), table.end()) {
    static_assert(kSide <= 1 << kCellBits);
    if (table_.empty() || table_.size() > 256) throw std::invalid_argument("a table of 1 to 256 colours");
    const auto red = std::make_unique<ChannelDistances>(table, &Rgb::red);
    const auto green = std::make_unique<ChannelDistances>(table, &Rgb::green);
    const auto blue = std::make_unique<ChannelDistances>(table, &Rgb::blue);
    cells_.assign(kCells, 0);
    // The whole table comes first: a cell whose candidates find no room left points to it.
    const auto packed = [](int index, int r, int g, int b) {
        return static_cast<std::uint32_t>(index) << 24 | static_cast<std::uint32_t>(r) << 16 |
               static_cast<std::uint32_t>(g) << 8 | static_cast<std::uint32_t>(b);
    };
    for (std::size_t i = 0; i < table_.size(); ++i)
        candidates_.push_back(packed(static_cast<int>(i), table_[i].red, table_[i].green, table_[i].blue));
    const auto place = [](std::size_t start, std::size_t count) {
        const auto at = static_cast<std::uint32_t>(start) << kCountBits | static_cast<std::uint32_t>(count);
        return std::uint64_t{at ^ kSearch} << 32 | at;
    };
    const auto store = [&](const std::array<int, 3>& low, std::span<const Entry> kept) {
        std::uint64_t& cell = cells_[static_cast<unsigned>(low[0] >> kCellShift) << 2 * kCellBits |
                                     static_cast<unsigned>(low[1] >> kCellShift) << kCellBits |
                                     static_cast<unsigned>(low[2] >> kCellShift)];
        const auto candidate = [&packed](const Entry& entry) {
            return packed(entry.index, entry.colour[0], entry.colour[1], entry.colour[2]);
        };
        if (kept.size() <= 2) {
            cell = std::uint64_t{candidate(kept.back())} << 32 | candidate(kept.front());
        } else if (candidates_.size() + kept.size() > kMostCandidates) {
            cell = place(0, table_.size());  // the whole table, at 0
        } else {
            cell = place(candidates_.size(), kept.size());
            for (const Entry& entry : kept) candidates_.push_back(candidate(entry));
        }
    };
    constexpr int kSplit = (1 << kCellBits) / kSide;  // lookup cells a side of a first-step cell
    constexpr int kHalf = kWidth / kSplit;
    std::array<Entry, 256> coarse, fine;
    for (int r = 0; r < kSide; ++r)
        for (int g = 0; g < kSide; ++g)
            for (int b = 0; b < kSide; ++b) {
                const std::size_t count = coarseCandidates(table, {r, g, b}, *red, *green, *blue, coarse);
                for (int k = 0; k < kSplit * kSplit * kSplit; ++k) {
                    const std::array<int, 3> low{r * kWidth + k / (kSplit * kSplit) * kHalf,
                                                 g * kWidth + k / kSplit % kSplit * kHalf,
                                                 b * kWidth + k % kSplit * kHalf};
                    std::copy_n(coarse.begin(), count, fine.begin());
                    const std::size_t kept =
                        dropBeaten(fine.data(), count, low,
                                   {low[0] + kHalf - 1, low[1] + kHalf - 1, low[2] + kHalf - 1}, count);
                    store(low, std::span<const Entry>(fine.data(), kept));
                }
            }
}

}  // namespace bmputil
