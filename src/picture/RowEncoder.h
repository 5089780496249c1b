#pragma once
// Colour reduction of full-colour pixel rows into the pixel rows of a tile file.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "picture/TileDepth.h"

namespace bmputil {

class Nearest16;
class Nearest256;
class NearestColour;

// Turns rows of full-colour pixels (blue, green, red) into pixel rows of one depth:
//   1 bit   white (255, 255, 255) is bit 1, every other colour bit 0; eight pixels a byte, leftmost in the
//           most significant bit;
//   4 bits  the nearest of the sixteen colours, two pixels a byte, leftmost in the high half;
//   8 bits  the nearest of the 256 colours, one index byte;
//   16 bits 5-6-5 by dropping the low bits of each channel, one little-endian word;
//   24 bits the bytes blue, green, red unchanged.
// The fixed tables' lookups are built once per process, an adapted table's once per encoder; encoding does no
// search over the table, allocation or virtual call per pixel.
// An encoder is cheap to copy and safe to share between threads.
class RowEncoder {
  public:
    explicit RowEncoder(TileDepth depth);
    // At 4 and 8 bits, each pixel becomes the nearest colour of `table` instead, a table made for the
    // picture, of 16 or 256 colours as the depth's files hold (NearestColour: exact, ties to the lower
    // index). Other depths have no table and ignore it.
    RowEncoder(TileDepth depth, std::span<const Rgb> table);
    TileDepth depth() const { return depth_; }
    // The colour table the encoded rows index into, which their file carries.
    std::span<const Rgb> table() const;
    // The lookup into a table made for the picture, none for a fixed table: a ditherer into the same table
    // shares it rather than making its own.
    std::shared_ptr<const NearestColour> adaptedLookup() const { return adapted_; }

    // Encodes `width` pixels from `bgr` (3 × width bytes) into `out`, which receives rowStride(width, bits)
    // bytes, those after the last pixel set to zero.
    void encode(const std::uint8_t* bgr, int width, std::uint8_t* out) const;

    // At 1, 4 and 8 bits a file stores one value a pixel: its bit, or its index into table(). These give the
    // value encode stores for a pixel of colour `bgr`, and store rows of such values (one byte each) as
    // encode would store the colours they stand for, or show them as reduce would. Rows reduced elsewhere
    // (dithered) thus go into the file without a second lookup.
    std::uint8_t storedValue(const std::uint8_t* bgr) const;
    // storedValue of each colour of table().
    std::vector<std::uint8_t> storedValues() const;
    void encodeStored(const std::uint8_t* values, int width, std::uint8_t* out) const;
    void reduceStored(const std::uint8_t* values, int width, std::uint8_t* outBgr) const;

    // Writes into `outBgr` (3 × width bytes) the colours the encoded pixels stand for, what a viewer shows of
    // the tile. At 16 bits each channel is widened back to the nearest 8-bit value (v × 255 / 31 or / 63,
    // rounded), so the tile shown matches the file read back.
    // `outBgr` may be `bgr` itself.
    void reduce(const std::uint8_t* bgr, int width, std::uint8_t* outBgr) const;

  private:
    TileDepth depth_;
    const Nearest16* nearest16_ = nullptr;
    const Nearest256* nearest256_ = nullptr;
    std::shared_ptr<const NearestColour> adapted_;  // shared by the copies, which may run on other threads
};

}  // namespace bmputil
