/*
 * Builds BMP tile files in memory. bmpPixelOffset and bmpFileSize derive the layout from the depth
 * alone, fitsBmp keeps the file within the format's 32-bit size fields, and bmpHeaders appends the
 * file header, info header, 16-bit masks and colour table in file order. BmpFileBuffer puts room
 * for the rows after those headers and addresses them bottom-up. encodeBmp fills every row through
 * a RowEncoder.
 */
#include "picture/BmpWriter.h"

#include <limits>
#include <span>
#include <stdexcept>
#include <utility>

#include "picture/BmpFormat.h"
#include "picture/RowEncoder.h"

namespace bmputil {
namespace {

// Little-endian: the low byte goes first, and each cast keeps only the low 8 bits.
void putU16(std::vector<std::uint8_t>& out, std::uint32_t value) {
    out.push_back(static_cast<std::uint8_t>(value));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

// For example, 0x12345678 becomes the bytes 78 56 34 12.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    putU16(out, value & 0xFFFF);
    putU16(out, value >> 16);
}

void putFileHeader(std::vector<std::uint8_t>& out, std::uint32_t fileSize, std::uint32_t pixelOffset) {
    putU16(out, 0x4D42);       // bfType: "BM"
    putU32(out, fileSize);     // bfSize
    putU16(out, 0);            // bfReserved1
    putU16(out, 0);            // bfReserved2
    putU32(out, pixelOffset);  // bfOffBits
}

void putInfoHeader(std::vector<std::uint8_t>& out, TileDepth depth, int width, int height,
                   std::uint32_t imageSize) {
    // 16-bit tiles declare bit fields because their 5-6-5 masks differ from the 5-5-5 default a
    // reader assumes when no masks are given.
    const BmpCompression compression =
        depth == TileDepth::Rgb16 ? BmpCompression::BitFields : BmpCompression::None;
    putU32(out, kBmpInfoHeaderSize);                                     // biSize
    putU32(out, static_cast<std::uint32_t>(width));                      // biWidth
    putU32(out, static_cast<std::uint32_t>(height));                     // biHeight: positive, rows bottom-up
    putU16(out, 1);                                                      // biPlanes
    putU16(out, static_cast<std::uint32_t>(bitsPerPixel(depth)));        // biBitCount
    putU32(out, static_cast<std::uint32_t>(compression));                // biCompression
    putU32(out, imageSize);                                              // biSizeImage
    putU32(out, 0);                                                      // biXPelsPerMeter
    putU32(out, 0);                                                      // biYPelsPerMeter
    // Depths without a table write 0 here, as their offsets show: 54 = 14 + 40 for 24 bits, 66 =
    // 54 + 12 for 16 bits.
    putU32(out, static_cast<std::uint32_t>(colourTable(depth).size()));  // biClrUsed
    putU32(out, 0);                                                      // biClrImportant
}

void putMasks(std::vector<std::uint8_t>& out) {
    putU32(out, 0xF800);  // red
    putU32(out, 0x07E0);  // green
    putU32(out, 0x001F);  // blue
}

void putColourTable(std::vector<std::uint8_t>& out, std::span<const Rgb> table) {
    for (const Rgb& colour : table) {
        out.push_back(colour.blue);  // RGBQUAD
        out.push_back(colour.green);
        out.push_back(colour.red);
        out.push_back(0);
    }
}

void requireFits(TileDepth depth, int width, int height) {
    if (!fitsBmp(depth, width, height)) throw std::length_error("tile too large for a BMP file");
}

}  // namespace

// For example, 8 bits gives 14 + 40 + 0 + 4 × 256 = 1078.
std::uint32_t bmpPixelOffset(TileDepth depth) {
    const std::uint32_t masks = depth == TileDepth::Rgb16 ? kBmpMasksSize : 0;
    const auto table = static_cast<std::uint32_t>(4 * colourTable(depth).size());
    return kBmpFileHeaderSize + kBmpInfoHeaderSize + masks + table;
}

std::uint64_t bmpFileSize(TileDepth depth, int width, int height) {
    const std::uint64_t stride = rowStride(width, bitsPerPixel(depth));
    // Computed in 64 bits so that stride × height cannot wrap before fitsBmp compares it with the
    // 32-bit limit.
    return bmpPixelOffset(depth) + stride * static_cast<std::uint64_t>(height);
}

bool fitsBmp(TileDepth depth, int width, int height) {
    return width >= 0 && height >= 0 &&
           bmpFileSize(depth, width, height) <= std::numeric_limits<std::uint32_t>::max();
}

std::vector<std::uint8_t> bmpHeaders(TileDepth depth, int width, int height) {
    return bmpHeaders(depth, width, height, colourTable(depth));
}

std::vector<std::uint8_t> bmpHeaders(TileDepth depth, int width, int height, std::span<const Rgb> table) {
    // A table of another size would shift bfOffBits and break bmpPixelOffset's layout.
    if (table.size() != colourTable(depth).size()) throw std::invalid_argument("a table of the depth's size");
    requireFits(depth, width, height);
    const std::uint32_t offset = bmpPixelOffset(depth);
    const auto fileSize = static_cast<std::uint32_t>(bmpFileSize(depth, width, height));
    std::vector<std::uint8_t> out;
    out.reserve(offset);
    putFileHeader(out, fileSize, offset);
    // biSizeImage is stride × height, the bytes after the headers.
    putInfoHeader(out, depth, width, height, fileSize - offset);
    if (depth == TileDepth::Rgb16) putMasks(out);
    putColourTable(out, table);
    return out;
}

BmpFileBuffer::BmpFileBuffer(TileDepth depth, int width, int height)
    : BmpFileBuffer(depth, width, height, colourTable(depth)) {}

BmpFileBuffer::BmpFileBuffer(TileDepth depth, int width, int height, std::span<const Rgb> table)
    : BmpFileBuffer(depth, width, height, table, height) {}

BmpFileBuffer::BmpFileBuffer(TileDepth depth, int width, int height, std::span<const Rgb> table, int rowsHeld)
    : bytes_(bmpHeaders(depth, width, height, table)),
      headerSize_(bytes_.size()),
      height_(height),
      rowsHeld_(std::clamp(rowsHeld, std::min(1, height), height)),
      end_(rowsHeld_),
      stride_(rowStride(width, bitsPerPixel(depth))) {
    bytes_.resize(headerSize_ + stride_ * static_cast<std::size_t>(rowsHeld_));
}

// Rows first to first + count − 1 lie bottom-up, so the strip starts at the last of them.
std::span<const std::uint8_t> BmpFileBuffer::strip(int first, int count) const {
    // Row end_ − 1 sits first in the buffer. For example, with end_ 100, first 60 and count 40,
    // the strip starts at slot 0 and holds rows 99 down to 60.
    const std::size_t from = headerSize_ + static_cast<std::size_t>(end_ - first - count) * stride_;
    return std::span(bytes_).subspan(from, static_cast<std::size_t>(count) * stride_);
}

std::uint64_t BmpFileBuffer::stripOffset(int first, int count) const {
    // In the whole file, row y lies at stored position height − 1 − y, so row first + count − 1
    // starts the range. For example, height 1000, first 0 and count 100 give headers + 900 ×
    // stride.
    return headerSize_ + static_cast<std::uint64_t>(height_ - first - count) * stride_;
}

std::vector<std::uint8_t> encodeBmp(const Bitmap& tile, TileDepth depth) {
    if (tile.empty()) return {};
    BmpFileBuffer file(depth, tile.width(), tile.height());
    const RowEncoder encoder(depth);
    // row(y) maps each top-down y to its bottom-up place, so the loop runs from the top.
    for (int y = 0; y < tile.height(); ++y) encoder.encode(tile.row(y), tile.width(), file.row(y));
    return std::move(file).takeBytes();
}

}  // namespace bmputil
