#include "picture/Ditherer.h"

#include <algorithm>
#include <utility>

namespace bmputil {
namespace {

// Floyd–Steinberg's weights, in sixteenths: ahead in the row, then behind, straight below and ahead in the
// row below.
constexpr int kAhead = 7, kBelowBehind = 3, kBelow = 5, kBelowAhead = 1;

// The error a colour pixel hands on, packed: blue, green and red in fields of kLaneBits from the low end,
// their sum as a signed number. A field's error, times 16, stays within ±16 × 255, far inside ±2^20, so
// sums and multiples of packed errors are the packed sums and multiples of the channels' own, exactly as
// if each were added on its own. Stored for the row below, each field is raised by kLaneBias, which keeps
// it from borrowing from the next, so that the three are read back apart.
constexpr int kLaneBits = 21;
constexpr std::uint64_t kLaneMask = (std::uint64_t{1} << kLaneBits) - 1;
constexpr int kLaneBias = 1 << 20;
constexpr std::int64_t kStoredBias =
    std::int64_t{kLaneBias} | std::int64_t{kLaneBias} << kLaneBits | std::int64_t{kLaneBias} << 2 * kLaneBits;

std::int64_t packed(int blue, int green, int red) {
    return blue + std::int64_t{green} * (std::int64_t{1} << kLaneBits) +
           std::int64_t{red} * (std::int64_t{1} << 2 * kLaneBits);
}

// The error stored for the row below in field `lane`, times 16.
int storedLane(std::uint64_t stored, int lane) {
    return static_cast<int>(stored >> lane * kLaneBits & kLaneMask) - kLaneBias;
}

std::uint8_t withError(int value, std::int32_t error16) {
    return static_cast<std::uint8_t>(std::clamp(value + ((error16 + 8) >> 4), 0, 255));
}

// The weights of the luminance, summing to 256, as for television: green counts most, blue least.
int luminance(const std::uint8_t* bgr) {
    return (29 * bgr[0] + 150 * bgr[1] + 77 * bgr[2] + 128) >> 8;
}

}  // namespace

Ditherer::Ditherer(int width, std::span<const std::uint8_t> values, std::size_t count)
    : width_(std::max(width, 0)), channels_(1), errors_(static_cast<std::size_t>(width_ + 2) * 3) {
    for (std::size_t i = 0; i < count; ++i)
        values_[i] = values.empty() ? static_cast<std::uint8_t>(i) : values[i];
}

Ditherer::Ditherer(std::span<const Rgb> table, int width, std::span<const std::uint8_t> values)
    : Ditherer(std::make_shared<const NearestColour>(table), width, values) {}

Ditherer::Ditherer(std::shared_ptr<const NearestColour> nearest, int width,
                   std::span<const std::uint8_t> values)
    : Ditherer(width, values, nearest->table().size()) {
    channels_ = 3;
    nearest_ = std::move(nearest);
    errors_.clear();
    colourErrors_.assign(static_cast<std::size_t>(width_ + 2), static_cast<std::uint64_t>(kStoredBias));
}

Ditherer Ditherer::blackAndWhite(int width, std::span<const std::uint8_t> values) {
    return Ditherer(width, values, 2);
}

void Ditherer::restart() {
    std::fill(errors_.begin(), errors_.end(), 0);
    std::fill(colourErrors_.begin(), colourErrors_.end(), static_cast<std::uint64_t>(kStoredBias));
    leftToRight_ = true;
}

void Ditherer::row(const std::uint8_t* bgr, std::uint8_t* out) {
    if (channels_ == 3)
        leftToRight_ ? colourRow<1>(bgr, out) : colourRow<-1>(bgr, out);
    else
        leftToRight_ ? greyRow<1>(bgr, out) : greyRow<-1>(bgr, out);
    leftToRight_ = !leftToRight_;
}

// One row of error serves both rows: pixel x reads the error the row above left at x, and the pixel before
// it has just finished the error of the row below at the place behind it, which no later pixel of this row
// reads. The error this row hands on to the row below is summed in three running totals, each place written
// once; the error ahead in the row is carried in another. The sums are those of adding each share where it
// falls, in another order, so the result is the same.
//
// Each pixel waits for the error of the one before it, so the loop keeps that chain short: the error ahead
// in a variable for each channel, the totals for the row below packed three channels to a variable (which
// leaves every running total a register) and the colour chosen straight from the lookup.
template <int kStep>
void Ditherer::colourRow(const std::uint8_t* bgr, std::uint8_t* out) {
    const NearestColour& nearest = *nearest_;
    const std::uint8_t* const values = values_.data();
    const int width = width_;
    const std::ptrdiff_t from = kStep > 0 ? 0 : width - 1;
    const std::uint8_t* pixel = bgr + from * 3;
    std::uint64_t* errors = colourErrors_.data() + 1 + from;  // a spare pixel at each end
    std::uint8_t* target = out + from;
    int aheadB = 0, aheadG = 0, aheadR = 0;
    std::int64_t behind = 0, straight = 0;
    for (int i = 0; i < width; ++i, pixel += 3 * kStep, errors += kStep, target += kStep) {
        const std::uint64_t above = *errors;
        const std::uint8_t blue = withError(pixel[0], storedLane(above, 0) + aheadB);
        const std::uint8_t green = withError(pixel[1], storedLane(above, 1) + aheadG);
        const std::uint8_t red = withError(pixel[2], storedLane(above, 2) + aheadR);
        const std::uint32_t chosen = nearest.nearest(red, green, blue);
        const int errorB = blue - static_cast<int>(chosen & 0xFF);
        const int errorG = green - static_cast<int>(chosen >> 8 & 0xFF);
        const int errorR = red - static_cast<int>(chosen >> 16 & 0xFF);
        *target = values[chosen >> 24];
        const std::int64_t error = packed(errorB, errorG, errorR);
        // Below the pixel behind: done now. Below this pixel: 5 now, 3 from the next. Below the next: 1.
        errors[-kStep] = static_cast<std::uint64_t>(behind + kBelowBehind * error + kStoredBias);
        behind = straight + kBelow * error;
        straight = kBelowAhead * error;
        aheadB = kAhead * errorB, aheadG = kAhead * errorG, aheadR = kAhead * errorR;
    }
    errors[-kStep] = static_cast<std::uint64_t>(behind + kStoredBias);  // the last pixel's
}

template <int kStep>
void Ditherer::greyRow(const std::uint8_t* bgr, std::uint8_t* out) {
    const int from = kStep > 0 ? 0 : width_ - 1;
    std::int32_t* const errors = errors_.data() + 1;
    std::int32_t ahead = 0, behind = 0, straight = 0;
    for (int i = 0, x = from; i < width_; ++i, x += kStep) {
        const std::size_t at = static_cast<std::size_t>(x) * 3;
        const int value = withError(luminance(bgr + at), errors[x] + ahead);
        const bool white = value >= 128;
        const int error = value - (white ? 255 : 0);
        out[x] = values_[white ? 1 : 0];
        errors[x - kStep] = behind + kBelowBehind * error;
        behind = straight + kBelow * error;
        straight = kBelowAhead * error;
        ahead = kAhead * error;
    }
    errors[from + (width_ - 1) * kStep] = behind;
}

}  // namespace bmputil
