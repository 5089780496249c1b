#pragma once
// Floyd–Steinberg error diffusion over whole picture rows. The rows are handed in one after the other, top
// to bottom, and the error left over at each pixel runs on into the next row, so tiles cut from the result
// afterwards show no seam where the diffusion would otherwise restart. Rows run left to right and right to
// left by turns (serpentine), which keeps the error from drifting one way in flat areas.
//
// Memory: one row of error, whatever the picture's height. A copy shares the colour lookup and carries the
// error on from where the original stands.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "picture/NearestColour.h"
#include "picture/TileDepth.h"

namespace bmputil {

class Ditherer {
  public:
    // Every pixel becomes the nearest colour of `table` (1 to 256 colours), given as `values[i]` for entry i
    // (as a tile file stores it), or as i itself when `values` is empty.
    Ditherer(std::span<const Rgb> table, int width, std::span<const std::uint8_t> values = {});
    // The same into the table of `nearest`, whose lookup is shared.
    Ditherer(std::shared_ptr<const NearestColour> nearest, int width,
             std::span<const std::uint8_t> values = {});
    // Every pixel becomes black or white, diffusing the error of its luminance; given as values[0] for black
    // and values[1] for white, or 0 and 1 when `values` is empty.
    static Ditherer blackAndWhite(int width, std::span<const std::uint8_t> values = {});

    // Reduces the next picture row: `width` pixels from `bgr` (blue, green, red) into `out`, one byte a
    // pixel.
    void row(const std::uint8_t* bgr, std::uint8_t* out);

    // Starts over at a picture's first row, with no error carried.
    void restart();

  private:
    explicit Ditherer(int width, std::span<const std::uint8_t> values, std::size_t count);
    template <int kStep>
    void colourRow(const std::uint8_t* bgr, std::uint8_t* out);
    template <int kStep>
    void greyRow(const std::uint8_t* bgr, std::uint8_t* out);

    int width_;
    int channels_;  // 3 for colours, 1 for luminance
    std::shared_ptr<const NearestColour> nearest_;
    std::array<std::uint8_t, 256> values_{};  // what is written for each table entry
    bool leftToRight_ = true;
    // Error to add, times 16, per pixel (and channel, in colour), with one spare pixel at each end: left by
    // the row above for the row being reduced, and overwritten as it goes with what it leaves for the row
    // below. On luminance one number a pixel; in colour the three channels packed into one (see colourRow).
    std::vector<std::int32_t> errors_;
    std::vector<std::uint64_t> colourErrors_;
};

}  // namespace bmputil
