#pragma once
// Writes tile files: BITMAPFILEHEADER, BITMAPINFOHEADER, the 16-bit masks, the colour table, then the pixel
// rows bottom-up, each encoded by a RowEncoder of the file's depth into a BmpFileBuffer.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "picture/Bitmap.h"
#include "picture/TileDepth.h"

namespace bmputil {

// Bytes before the pixel rows (bfOffBits): 62, 118, 1078, 66 and 54 for 1, 4, 8, 16 and 24 bits.
std::uint32_t bmpPixelOffset(TileDepth depth);

// Size of a whole tile file, bfOffBits + stride × height, computed in 64 bits (width, height >= 0).
std::uint64_t bmpFileSize(TileDepth depth, int width, int height);

// Whether a tile of that size can be a BMP file: no negative side, and a file size that fits the format's
// 32-bit size fields (just under 4 GiB). Callers check this before they create any file; bmpHeaders and
// encodeBmp refuse a size that fails it with std::length_error, a fault of the caller rather than of the
// user's input.
bool fitsBmp(TileDepth depth, int width, int height);

// The bytes before the pixel rows of a tile file of that depth and size (bfOffBits of them). A tile with no
// pixels is written as an empty file; that choice is the caller's, these headers describe the size given.
std::vector<std::uint8_t> bmpHeaders(TileDepth depth, int width, int height);
// The same with `table` as the colour table, one made for the picture in place of the depth's fixed one;
// it holds as many colours, so the sizes stay those of the depth.
std::vector<std::uint8_t> bmpHeaders(TileDepth depth, int width, int height, std::span<const Rgb> table);

// A BMP file of one depth and size built in memory: its headers, then room for the pixel rows, which the
// format stores bottom-up. Every file the program writes is encoded into one of these, row by row. A file
// too large to hold whole holds a strip of its rows at a time: the strip's bytes are then the range of the
// file at stripOffset, to be written there before the next strip is encoded.
class BmpFileBuffer {
  public:
    BmpFileBuffer() = default;  // no file at all: no bytes
    // The headers bmpHeaders gives (and refuses) for the depth's own colour table or for `table`, followed by
    // rows of zero bytes: all of them, or `rowsHeld` (at least 1) for a file written in strips.
    BmpFileBuffer(TileDepth depth, int width, int height);
    BmpFileBuffer(TileDepth depth, int width, int height, std::span<const Rgb> table);
    BmpFileBuffer(TileDepth depth, int width, int height, std::span<const Rgb> table, int rowsHeld);

    // Rows held at once: the height unless the file goes in strips.
    int rowsHeld() const { return rowsHeld_; }
    // Holds picture rows first to first + rowsHeld − 1 (fewer at the bottom) from now on.
    void holdRows(int first) { end_ = std::min(height_, first + rowsHeld_); }

    // The stored bytes of picture row y (0 = the top row), one of the rows held: rowStride(width, bits) of
    // them.
    std::uint8_t* row(int y) {
        return bytes_.data() + headerSize_ + static_cast<std::size_t>(end_ - 1 - y) * stride_;
    }

    // The whole file, for a file held whole.
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t> takeBytes() && { return std::move(bytes_); }

    // For a file in strips: its headers, and the rows first to first + count − 1 of those held as the bytes
    // of the file at stripOffset(first, count).
    std::span<const std::uint8_t> headers() const { return std::span(bytes_).first(headerSize_); }
    std::span<const std::uint8_t> strip(int first, int count) const;
    std::uint64_t stripOffset(int first, int count) const;

  private:
    std::vector<std::uint8_t> bytes_;
    std::size_t headerSize_ = 0;  // where the rows start
    int height_ = 0;
    int rowsHeld_ = 0;
    int end_ = 0;  // one past the last picture row held
    std::size_t stride_ = 0;
};

// A whole tile file in memory: the headers and every row of `tile`. An empty tile gives no bytes at all.
std::vector<std::uint8_t> encodeBmp(const Bitmap& tile, TileDepth depth);

}  // namespace bmputil
