#include "picture/AdaptivePalette.h"

#include <libimagequant.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <new>
#include <stdexcept>

#include "support/StopRequest.h"

namespace bmputil {
namespace {

// Pixels a histogram samples at most, about: enough for libimagequant's table to match one made from
// every pixel, few enough that the pass costs a fraction of the tile run.
constexpr double kSamples = 1 << 22;
constexpr int kCellBits = 5;
constexpr int kRefineRounds = 10;

constexpr Rgb kWhite{255, 255, 255};

// Spreads sampled rows and columns irregularly over their blocks, so that a map's regularly spaced grid
// lines are neither always hit nor always missed.
int scatter(int value, int step) {
    return static_cast<int>((static_cast<std::uint32_t>(value) * 2654435761u >> 16) %
                            static_cast<unsigned>(step));
}

unsigned cellOf(const std::uint8_t* bgr) {
    constexpr int shift = 8 - kCellBits;
    return static_cast<unsigned>(bgr[2] >> shift) << 2 * kCellBits |
           static_cast<unsigned>(bgr[1] >> shift) << kCellBits | static_cast<unsigned>(bgr[0] >> shift);
}

void check(liq_error error) {
    if (error == LIQ_OUT_OF_MEMORY) throw std::bad_alloc();
    if (error != LIQ_OK) throw std::logic_error("libimagequant refused the histogram");
}

template <typename T, void (*destroy)(T*)>
struct Destroy {
    void operator()(T* object) const { destroy(object); }
};
template <typename T, void (*destroy)(T*)>
using Owned = std::unique_ptr<T, Destroy<T, destroy>>;

template <typename T>
T* created(T* object) {
    if (object == nullptr) throw std::bad_alloc();
    return object;
}

// The table libimagequant makes from the histogram's entries, white held fixed among them.
std::vector<Rgb> quantise(const std::vector<ColourHistogram::Entry>& entries, int colours) {
    const Owned<liq_attr, liq_attr_destroy> attr(created(liq_attr_create()));
    check(liq_set_max_colors(attr.get(), colours));
    // Its fastest setting: refine() below does the slow part, in the measure the tiles are judged by.
    check(liq_set_speed(attr.get(), 10));
    const Owned<liq_histogram, liq_histogram_destroy> histogram(created(liq_histogram_create(attr.get())));
    std::vector<liq_histogram_entry> counted;
    counted.reserve(entries.size());
    for (const ColourHistogram::Entry& entry : entries) {
        const auto count =
            static_cast<unsigned>(std::min<std::uint64_t>(entry.count, std::numeric_limits<unsigned>::max()));
        counted.push_back({{entry.colour.red, entry.colour.green, entry.colour.blue, 255}, count});
    }
    check(liq_histogram_add_colors(histogram.get(), attr.get(), counted.data(),
                                   static_cast<int>(counted.size()), 0));
    check(liq_histogram_add_fixed_color(histogram.get(), {kWhite.red, kWhite.green, kWhite.blue, 255}, 0));
    liq_result* made = nullptr;
    check(liq_histogram_quantize(histogram.get(), attr.get(), &made));
    const Owned<liq_result, liq_result_destroy> result(made);
    const liq_palette* palette = liq_get_palette(result.get());
    std::vector<Rgb> table;
    for (unsigned i = 0; i < palette->count; ++i)
        table.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    return table;
}

int distance2(const Rgb& a, const Rgb& b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

std::size_t nearestOf(const std::vector<Rgb>& table, const Rgb& colour) {
    std::size_t best = 0;
    int bestDistance = distance2(colour, table[0]);
    for (std::size_t i = 1; i < table.size(); ++i) {
        const int distance = distance2(colour, table[i]);
        if (distance < bestDistance) best = i, bestDistance = distance;
    }
    return best;
}

// Moves each colour but white to the mean of the histogram's colours nearest to it, a few times over
// (Lloyd's iteration). libimagequant's table is made for the eye, in its own gamma; this settles it where
// the squared error in RGB, which is what the tiles' nearest colours minimise, is least.
void refine(std::vector<Rgb>& table, const std::vector<ColourHistogram::Entry>& entries) {
    struct Sum {
        double count = 0, red = 0, green = 0, blue = 0;
    };
    for (int round = 0; round < kRefineRounds; ++round) {
        throwIfStopRequested();
        std::vector<Sum> sums(table.size());
        for (const ColourHistogram::Entry& entry : entries) {
            Sum& sum = sums[nearestOf(table, entry.colour)];
            const auto weight = static_cast<double>(entry.count);
            sum.count += weight;
            sum.red += weight * entry.colour.red;
            sum.green += weight * entry.colour.green;
            sum.blue += weight * entry.colour.blue;
        }
        bool moved = false;
        for (std::size_t i = 0; i < table.size(); ++i) {
            if (table[i] == kWhite || sums[i].count == 0) continue;
            const auto mean = [&sums, i](double sum) {
                return static_cast<std::uint8_t>(sum / sums[i].count + 0.5);
            };
            const Rgb centre{mean(sums[i].red), mean(sums[i].green), mean(sums[i].blue)};
            moved = moved || centre != table[i];
            table[i] = centre;
        }
        if (!moved) return;
    }
}

}  // namespace

ColourHistogram::ColourHistogram(int width, int height)
    : width_(std::max(width, 0)),
      step_(std::max(
          1, static_cast<int>(std::sqrt(static_cast<double>(width_) * std::max(height, 0) / kSamples)))),
      cells_(std::size_t{1} << 3 * kCellBits) {}

bool ColourHistogram::wantsRow(int y) const {
    return y % step_ == scatter(y / step_, step_);
}

void ColourHistogram::addRow(int y, const std::uint8_t* bgr) {
    for (int x = scatter(y, step_); x < width_; x += step_) {
        const std::uint8_t* pixel = bgr + static_cast<std::size_t>(x) * 3;
        Cell& cell = cells_[cellOf(pixel)];
        ++cell.count;
        cell.blue += pixel[0];
        cell.green += pixel[1];
        cell.red += pixel[2];
    }
}

std::vector<ColourHistogram::Entry> ColourHistogram::entries() const {
    std::vector<Entry> entries;
    for (const Cell& cell : cells_) {
        if (cell.count == 0) continue;
        const auto mean = [&cell](std::uint64_t sum) {
            return static_cast<std::uint8_t>((sum + cell.count / 2) / cell.count);
        };
        entries.push_back({{mean(cell.red), mean(cell.green), mean(cell.blue)}, cell.count});
    }
    return entries;
}

std::vector<Rgb> adaptivePalette(const ColourHistogram& histogram, int colours) {
    if (colours < 2 || colours > 256) throw std::invalid_argument("a table of 2 to 256 colours");
    const std::vector<ColourHistogram::Entry> entries = histogram.entries();
    std::vector<Rgb> table = entries.empty() ? std::vector<Rgb>{kWhite} : quantise(entries, colours);
    // libimagequant keeps a fixed colour; should it ever round it, white still takes a place.
    if (std::find(table.begin(), table.end(), kWhite) == table.end()) {
        if (table.size() == static_cast<std::size_t>(colours)) table.pop_back();
        table.push_back(kWhite);
    }
    refine(table, entries);
    // A picture of fewer colours than the table holds leaves places over; black fills them, a colour a
    // table can always use.
    table.resize(static_cast<std::size_t>(colours), Rgb{0, 0, 0});
    return table;
}

std::vector<Rgb> adaptivePalette(TileSource& source, int bandHeight, int colours,
                                 const std::function<void(int rowsRead, int rowCount)>& progress) {
    ColourHistogram histogram(source.width(), source.height());
    bandHeight = std::max(bandHeight, 1);
    for (int top = 0; top < source.height(); top += bandHeight) {
        const SourceBand band = source.band(top, std::min(bandHeight, source.height() - top));
        for (int y = band.top; y < band.top + band.count; ++y) {
            if (histogram.wantsRow(y)) histogram.addRow(y, band.row(y));
            if (y % 256 == 0) throwIfStopRequested();  // a band of a large picture takes seconds
        }
        source.checkBand();  // a table made from rows of a file cut short would be made in vain
        if (progress) progress(band.top + band.count, source.height());
    }
    return adaptivePalette(histogram, colours);
}

}  // namespace bmputil
