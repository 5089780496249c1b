#pragma once
// Floyd–Steinberg error diffusion over whole picture rows. The rows are handed in one after the other, top
// to bottom, and the error left over at each pixel runs on into the next row, so tiles cut from the result
// afterwards show no seam where the diffusion would otherwise restart. Rows run left to right and right to
// left by turns (serpentine), which keeps the error from drifting one way in flat areas.
//
// Memory: two rows of error, whatever the picture's height.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "picture/NearestColour.h"
#include "picture/TileDepth.h"

namespace bmputil {

class Ditherer {
  public:
    // Every pixel becomes the nearest colour of `table` (1 to 256 colours).
    Ditherer(std::span<const Rgb> table, int width);
    // Every pixel becomes black or white, diffusing the error of its luminance.
    static Ditherer blackAndWhite(int width);

    // Reduces the next picture row: `width` pixels from `bgr` (blue, green, red) into `outBgr`, which may be
    // `bgr` itself.
    void row(const std::uint8_t* bgr, std::uint8_t* outBgr);

    // Starts over at a picture's first row, with no error carried.
    void restart();

  private:
    explicit Ditherer(int width);
    void colourRow(const std::uint8_t* bgr, std::uint8_t* outBgr, int from, int step);
    std::uint8_t indexOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue);
    void greyRow(const std::uint8_t* bgr, std::uint8_t* outBgr, int from, int step);

    int width_;
    int channels_;  // 3 for colours, 1 for luminance
    std::optional<NearestColour> nearest_;
    // Recent colours and their table index (colour << 8 | index), one slot per hash of the colour: in a
    // flat area the diffused values keep coming back to a few, so most pixels skip the search.
    std::vector<std::uint32_t> recent_;
    bool leftToRight_ = true;
    // Error to add, times 16, per pixel and channel, with one spare pixel at each end: the row being
    // reduced and the one below it.
    std::vector<std::int32_t> here_, below_;
};

}  // namespace bmputil
