#pragma once
// One colour table made for a whole picture, for 4- and 8-bit tiles that all carry the same table.
//
// The colours are gathered row by row into a histogram of fixed size, so a picture of any size can be
// read band by band; a large picture is sampled (a few million pixels, spread over every part of it). The
// histogram's cells are 5 bits a channel, each remembering the mean of the colours that fell into it, so a
// picture of few colours keeps them exactly. libimagequant makes a table from the histogram, and a few
// rounds of Lloyd's iteration then settle it where the squared error in RGB is least.

#include <cstdint>
#include <functional>
#include <vector>

#include "picture/TileDepth.h"
#include "picture/TileSource.h"

namespace bmputil {

class ColourHistogram {
  public:
    // For a picture of that size: decides which rows and columns are sampled.
    ColourHistogram(int width, int height);

    // Whether row y is sampled; other rows need not be read.
    bool wantsRow(int y) const;
    // Counts the sampled pixels of row y, `width` pixels from `bgr` (blue, green, red).
    void addRow(int y, const std::uint8_t* bgr);

    // The histogram's cells with their mean colours and counts, cells with no pixel left out.
    struct Entry {
        Rgb colour;
        std::uint64_t count;
    };
    std::vector<Entry> entries() const;

  private:
    struct Cell {
        std::uint64_t count = 0, blue = 0, green = 0, red = 0;
    };

    int width_;
    int step_;  // one row in `step_`, and one pixel in `step_` along it, is sampled
    std::vector<Cell> cells_;
};

// A table of exactly `colours` colours (2 to 256) for the picture whose histogram is given: white is always
// one of them, so that the white of tiles past the picture's edge stays exact. Raises std::bad_alloc when
// memory runs out.
std::vector<Rgb> adaptivePalette(const ColourHistogram& histogram, int colours);

// The same for a whole tile source, read top to bottom in bands of `bandHeight` rows (at least 1), the
// bands the tiles are cut from afterwards; `progress` is told the rows read after each band. Raises what the
// source or `progress` raises.
std::vector<Rgb> adaptivePalette(TileSource& source, int bandHeight, int colours,
                                 const std::function<void(int rowsRead, int rowCount)>& progress = {});

}  // namespace bmputil
