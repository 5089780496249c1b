#pragma once
// A full-colour picture in memory: rows top-down, three bytes a pixel in the order blue, green, red, each
// row padded to a multiple of four bytes (the layout of a 24-bit BMP row, and one a QImage can wrap as
// Format_BGR888 without a copy).

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmputil {

// Bytes of one BMP pixel row: width × bits, rounded up to whole 32-bit words.
constexpr std::size_t rowStride(std::int64_t width, int bitsPerPixel) {
    return static_cast<std::size_t>((width * bitsPerPixel + 31) / 32 * 4);
}

class Bitmap {
  public:
    Bitmap() = default;
    // A white picture of that size; sizes of 0 give an empty picture.
    Bitmap(int width, int height);

    int width() const { return width_; }
    int height() const { return height_; }
    bool empty() const { return width_ == 0 || height_ == 0; }
    std::size_t stride() const { return rowStride(width_, 24); }

    std::uint8_t* row(int y) { return pixels_.data() + static_cast<std::size_t>(y) * stride(); }
    const std::uint8_t* row(int y) const { return pixels_.data() + static_cast<std::size_t>(y) * stride(); }
    std::uint8_t* data() { return pixels_.data(); }
    const std::uint8_t* data() const { return pixels_.data(); }

  private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint8_t> pixels_;
};

}  // namespace bmputil
