#pragma once
// Reads Windows BMP files: the 12-byte core header or an info header of 40 bytes or more, 1, 4, 8, 16, 24
// and 32 bits per pixel, RLE4, RLE8 and bit fields, bottom-up and top-down rows.
//
// Decoding is split so that a reader working band by band can reuse it: `readBmpInfo` parses everything
// before the pixels, `BmpRowDecoder` turns one stored row of an uncompressed file into blue-green-red.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "picture/Bitmap.h"
#include "picture/BmpFormat.h"
#include "support/FileBytes.h"

namespace bmputil {

// Where each channel sits in a 16- or 32-bit pixel; every mask is one unbroken run of bits.
struct BmpMasks {
    std::uint32_t red = 0, green = 0, blue = 0;
};

using BgrColour = std::array<std::uint8_t, 3>;  // blue, green, red

struct BmpInfo {
    int width = 0;   // > 0
    int height = 0;  // > 0, whatever the row order
    bool topDown = false;
    int bitsPerPixel = 0;  // 1, 4, 8, 16, 24 or 32
    BmpCompression compression = BmpCompression::None;
    std::vector<BgrColour> palette;  // the colour table (1, 4 and 8 bits; at most 2^bits entries)
    BmpMasks masks;                  // 16 and 32 bits (5-5-5 and 8-8-8 when the file gives none)
    std::size_t pixelOffset = 0;     // where the pixel data starts in the file
    std::size_t rowStride = 0;       // bytes of one stored row of an uncompressed picture
};

// Parses the file header, the bitmap header, the masks and the colour table. `head` holds the file's first
// bytes (the whole file, or at least everything before its pixels), `fileSize` is the size of the whole file.
// For an uncompressed picture it also checks that every pixel row lies within the file.
// Raises EReadError when the headers, masks, colour table or rows end early, and
// EInvalidGraphic::invalidBitmap for a file that is not a bitmap this reader can decode (an empty file too).
BmpInfo readBmpInfo(std::span<const std::byte> head, std::uint64_t fileSize);

// The same for a file opened for reading by position: only the bytes the headers need are read (a header
// that claims gigabytes is refused without reading them).
BmpInfo readBmpInfo(const FileBytes& file);

// The file offset of the stored row that holds picture row `y` (0 = top) of an uncompressed picture.
std::uint64_t bmpRowOffset(const BmpInfo& info, int y);

// Turns stored rows of an uncompressed picture into rows of info.width blue-green-red pixels. Everything
// that depends on the format is settled once here, so a row costs one dispatch, not one per pixel.
class BmpRowDecoder {
  public:
    explicit BmpRowDecoder(const BmpInfo& info);

    // Reads info.rowStride bytes from `stored` and writes 3 × width bytes to `bgr`.
    void decode(const std::byte* stored, std::uint8_t* bgr) const;

  private:
    struct Channel {
        int shift = 0;
        std::uint32_t max = 0;  // the channel's largest value, after the shift
    };
    void decodeIndexed(const std::uint8_t* in, std::uint8_t* bgr) const;
    void decodeFields(const std::uint8_t* in, std::uint8_t* bgr) const;

    int width_;
    int bits_;
    bool plain32_ = false;                  // 32 bits with the 8-8-8 masks: a byte copy per channel
    std::array<BgrColour, 256> palette_{};  // black past the file's table
    std::array<std::uint32_t, 3> masks_{};  // blue, green, red
    std::array<Channel, 3> channels_{};
    std::array<std::array<std::uint8_t, 256>, 3> scale_{};  // channels of up to 8 bits, value -> 0..255
};

// Decodes a whole BMP file held in memory. A file that ends before its headers, colour table, masks or pixel
// rows are complete raises EReadError; one that does not begin with "BM", has a plane count other than 1 or
// is otherwise not a bitmap (an empty file too) raises EInvalidGraphic::invalidBitmap.
//
// Run-length pictures: pixels the runs never set (skipped by a delta, end of line or end of bitmap) are
// black, as in a freshly made device-independent bitmap. A run that passes the end of its row, or a delta
// or run below the last row, makes the file invalid. Such a picture may not exceed kRleMaxPixels pixels
// or 256 pixels per byte of run data, whichever is larger, so a tiny file cannot claim a huge picture.
Bitmap readBmp(std::span<const std::byte> file);

inline constexpr std::uint64_t kRleMaxPixels = std::uint64_t{1} << 24;

}  // namespace bmputil
