#include "picture/Ditherer.h"

#include <algorithm>

namespace bmputil {
namespace {

// Slots of the cache of recent colours: 4096.
constexpr int kRecentBits = 12;

// Floyd–Steinberg's weights, in sixteenths: ahead in the row, then behind, straight below and ahead in the
// row below.
constexpr int kAhead = 7, kBelowBehind = 3, kBelow = 5, kBelowAhead = 1;

std::uint8_t withError(int value, std::int32_t error16) {
    return static_cast<std::uint8_t>(std::clamp(value + ((error16 + 8) >> 4), 0, 255));
}

// The weights of the luminance, summing to 256, as for television: green counts most, blue least.
int luminance(const std::uint8_t* bgr) {
    return (29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8;
}

}  // namespace

Ditherer::Ditherer(int width)
    : width_(std::max(width, 0)),
      channels_(1),
      here_(static_cast<std::size_t>(width_ + 2) * 3),
      below_(here_.size()) {}

Ditherer::Ditherer(std::span<const Rgb> table, int width) : Ditherer(width) {
    channels_ = 3;
    nearest_.emplace(table);
    recent_.assign(std::size_t{1} << kRecentBits, nearest_->index(0, 0, 0));  // black's, which is right
}

Ditherer Ditherer::blackAndWhite(int width) {
    return Ditherer(width);
}

void Ditherer::restart() {
    std::fill(here_.begin(), here_.end(), 0);
    std::fill(below_.begin(), below_.end(), 0);
    leftToRight_ = true;
}

void Ditherer::row(const std::uint8_t* bgr, std::uint8_t* outBgr) {
    const int from = leftToRight_ ? 0 : width_ - 1;
    const int step = leftToRight_ ? 1 : -1;
    if (channels_ == 3)
        colourRow(bgr, outBgr, from, step);
    else
        greyRow(bgr, outBgr, from, step);
    // The row below becomes the row being reduced; its own row below starts without error.
    std::swap(here_, below_);
    std::fill(below_.begin(), below_.end(), 0);
    leftToRight_ = !leftToRight_;
}

std::uint8_t Ditherer::indexOf(std::uint8_t red, std::uint8_t green, std::uint8_t blue) {
    const std::uint32_t key = static_cast<std::uint32_t>(red << 16 | green << 8 | blue);
    std::uint32_t& slot = recent_[(key * 0x9E3779B1u) >> (32 - kRecentBits)];
    if (slot >> 8 != key) slot = key << 8 | nearest_->index(red, green, blue);
    return static_cast<std::uint8_t>(slot);
}

// The errors of pixel x live at (x + 1) × channels, leaving a spare pixel at each end for the spill past
// them.
void Ditherer::colourRow(const std::uint8_t* bgr, std::uint8_t* outBgr, int from, int step) {
    const std::vector<Rgb>& table = nearest_->table();
    for (int i = 0, x = from; i < width_; ++i, x += step) {
        const std::size_t at = static_cast<std::size_t>(x) * 3;
        std::int32_t* here = here_.data() + at + 3;
        std::int32_t* below = below_.data() + at + 3;
        const std::uint8_t blue = withError(bgr[at], here[0]);
        const std::uint8_t green = withError(bgr[at + 1], here[1]);
        const std::uint8_t red = withError(bgr[at + 2], here[2]);
        const Rgb chosen = table[indexOf(red, green, blue)];
        const int errors[3] = {blue - chosen.blue, green - chosen.green, red - chosen.red};
        outBgr[at] = chosen.blue;
        outBgr[at + 1] = chosen.green;
        outBgr[at + 2] = chosen.red;
        const int ahead = 3 * step;
        for (int c = 0; c < 3; ++c) {
            here[ahead + c] += kAhead * errors[c];
            below[c - ahead] += kBelowBehind * errors[c];
            below[c] += kBelow * errors[c];
            below[ahead + c] += kBelowAhead * errors[c];
        }
    }
}

void Ditherer::greyRow(const std::uint8_t* bgr, std::uint8_t* outBgr, int from, int step) {
    for (int i = 0, x = from; i < width_; ++i, x += step) {
        const std::size_t at = static_cast<std::size_t>(x) * 3;
        std::int32_t* here = here_.data() + x + 1;
        std::int32_t* below = below_.data() + x + 1;
        const int value = withError(luminance(bgr + at), here[0]);
        const std::uint8_t chosen = value < 128 ? 0 : 255;
        const int error = value - chosen;
        std::fill(outBgr + at, outBgr + at + 3, chosen);
        here[step] += kAhead * error;
        below[-step] += kBelowBehind * error;
        below[0] += kBelow * error;
        below[step] += kBelowAhead * error;
    }
}

}  // namespace bmputil
