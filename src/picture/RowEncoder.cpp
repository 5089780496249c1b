/*
 * Encodes rows of blue-green-red pixels at one tile depth, and reduces them to the colours a
 * viewer would show. The constructor picks the lookup its depth needs: the process-wide Nearest16
 * or Nearest256, or a NearestColour built from a given table and shared by the encoder's copies.
 * encode, reduce and the stored-value methods switch on the depth and hand the row to free
 * helpers. Every encoding helper ends with padRow, so the row fills its stride. Indexed depths
 * look colours up through IndexOf, a cache made fresh for each row.
 */
#include "picture/RowEncoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "picture/Bitmap.h"
#include "picture/BmpFormat.h"
#include "picture/NearestColour.h"
#include "picture/Palette.h"

namespace bmputil {
namespace {

bool isWhite(const std::uint8_t* pixel) {
    // The AND of the three bytes is 0xFF only when all three are 255: (254, 255, 255) gives 0xFE
    // and counts as black.
    return (pixel[0] & pixel[1] & pixel[2]) == 0xFF;
}

// Zeroes the bytes between the last pixel's and the end of the row.
void padRow(std::uint8_t* out, std::size_t used, int width, TileDepth depth) {
    // Bytes before `used` are left as written; only the tail up to the stride is cleared.
    std::fill(out + used, out + rowStride(width, bitsPerPixel(depth)), std::uint8_t{0});
}

// Eight pixels to one byte, the first in the most significant bit.
std::uint8_t monoByte(const std::uint8_t* bgr, int count) {
    unsigned byte = 0;
    // Pixel k shifts the top bit right by k; with count 3 and white, black, white this gives 0x80
    // | 0x20 = 0xA0, and the bits past count stay zero.
    for (int k = 0; k < count; ++k) byte |= (isWhite(bgr + 3 * k) ? 0x80u : 0u) >> k;
    return static_cast<std::uint8_t>(byte);
}

void encodeMono(const std::uint8_t* bgr, int width, std::uint8_t* out) {
    const std::size_t whole = static_cast<std::size_t>(width) / 8;
    // Each whole byte consumes 24 input bytes, eight pixels of three bytes.
    for (std::size_t i = 0; i < whole; ++i) out[i] = monoByte(bgr + 24 * i, 8);
    std::size_t used = whole;
    // For width 13 this is one whole byte, then a byte made from the last five pixels with its low
    // three bits zero.
    if (width % 8 != 0) out[used++] = monoByte(bgr + 24 * whole, width % 8);
    padRow(out, used, width, TileDepth::Mono1);
}

// Looks up table indices through a small cache of recent colours, one slot per hash of the colour. A map
// has few distinct colours, repeated close together, so most pixels cost a hash and one read instead of a
// nearest-colour search, and no branch that flips at every colour edge.
template <typename Nearest>
class IndexOf {
  public:
    explicit IndexOf(const Nearest& nearest) : nearest_(nearest) {
        // Black's key is 0, so a slot that was never filled matches only black, and it already
        // holds black's index.
        slots_.fill(slotOf(0, nearest.index(0, 0, 0)));  // every slot starts as black's, which is right
    }
    std::uint8_t operator()(const std::uint8_t* pixel) {
        // The key is blue | green << 8 | red << 16, 24 bits, so key << 8 still fits in 32 bits and
        // slot >> 8 gives it back exactly.
        const std::uint32_t key = pixel[0] | pixel[1] << 8 | pixel[2] << 16;
        // Multiplicative hash: the top 10 bits of the product pick one of 1024 slots; colours that
        // collide just overwrite each other's slot.
        std::uint32_t& slot = slots_[(key * 0x9E3779B1u) >> (32 - kSlotBits)];
        // The lookups take red, green, blue, the reverse of the pixel's byte order.
        if (slot >> 8 != key) slot = slotOf(key, nearest_.index(pixel[2], pixel[1], pixel[0]));
        return static_cast<std::uint8_t>(slot);
    }

  private:
    static constexpr int kSlotBits = 10;
    static std::uint32_t slotOf(std::uint32_t key, std::uint8_t index) { return key << 8 | index; }

    const Nearest& nearest_;
    std::array<std::uint32_t, std::size_t{1} << kSlotBits> slots_;  // colour key << 8 | table index
};

template <typename Nearest>
void encodePal4(const Nearest& nearest, const std::uint8_t* bgr, int width, std::uint8_t* out) {
    // The cache is built for each call, so colours seen in one row do not carry over to the next.
    IndexOf indexOf(nearest);
    std::size_t used = 0;
    int x = 0;
    // Pairs of pixels go into one byte, left in the high half; with width 5, two bytes are filled
    // and then the fifth pixel takes the high half of a third, whose low half is zero.
    for (; x + 2 <= width; x += 2, bgr += 6) {
        const unsigned left = indexOf(bgr);
        out[used++] = static_cast<std::uint8_t>(left << 4 | indexOf(bgr + 3));
    }
    if (x < width) out[used++] = static_cast<std::uint8_t>(indexOf(bgr) << 4);
    padRow(out, used, width, TileDepth::Pal4);
}

template <typename Nearest>
void encodePal8(const Nearest& nearest, const std::uint8_t* bgr, int width, std::uint8_t* out) {
    IndexOf indexOf(nearest);
    for (int x = 0; x < width; ++x, bgr += 3) out[x] = indexOf(bgr);
    padRow(out, static_cast<std::size_t>(width), width, TileDepth::Pal8);
}

void encodeRgb16(const std::uint8_t* bgr, int width, std::uint8_t* out) {
    for (int x = 0; x < width; ++x, bgr += 3) {
        // Top 5 bits of red go into bits 11 to 15, top 6 of green into 5 to 10, top 5 of blue into
        // 0 to 4; white gives 0xFFFF, written low byte first.
        const unsigned word = (bgr[2] >> 3) << 11 | (bgr[1] >> 2) << 5 | bgr[0] >> 3;
        out[2 * x] = static_cast<std::uint8_t>(word);
        out[2 * x + 1] = static_cast<std::uint8_t>(word >> 8);
    }
    padRow(out, 2 * static_cast<std::size_t>(width), width, TileDepth::Rgb16);
}

void encodeRgb24(const std::uint8_t* bgr, int width, std::uint8_t* out) {
    const std::size_t used = 3 * static_cast<std::size_t>(width);
    // The input's blue, green, red bytes already are the 24-bit file's pixel layout.
    std::memcpy(out, bgr, used);
    padRow(out, used, width, TileDepth::Rgb24);
}

void putColour(std::uint8_t* pixel, Rgb colour) {
    pixel[0] = colour.blue;
    pixel[1] = colour.green;
    pixel[2] = colour.red;
}

template <typename Nearest>
void reduceIndexed(const Nearest& nearest, std::span<const Rgb> table, const std::uint8_t* bgr, int width,
                   std::uint8_t* out) {
    IndexOf indexOf(nearest);
    // Each pixel is read before its own output bytes are written, which lets `out` be `bgr`;
    // `table` must be the table that `nearest` indexes into.
    for (int x = 0; x < width; ++x, bgr += 3, out += 3) putColour(out, table[indexOf(bgr)]);
}

void reduceRgb16(const std::uint8_t* bgr, int width, std::uint8_t* out) {
    for (int x = 0; x < 3 * width; x += 3) {
        // Drops the same low bits that encodeRgb16 drops before widening them back: 200 >> 3 is
        // 25, which is what the file holds.
        out[x] = widenChannel(bgr[x] >> 3, 31);
        out[x + 1] = widenChannel(bgr[x + 1] >> 2, 63);
        out[x + 2] = widenChannel(bgr[x + 2] >> 3, 31);
    }
}

// Values of one byte each, packed `perByte` to a byte, the first in the most significant bits.
void packValues(const std::uint8_t* values, int width, int perByte, std::uint8_t* out) {
    // perByte 8 gives 1-bit values, 2 gives 4-bit ones; for example, perByte 2 with values 3, 10,
    // 5 gives the bytes 0x3A and 0x50.
    const int bits = 8 / perByte;
    std::size_t used = 0;
    for (int x = 0; x < width; x += perByte) {
        unsigned byte = 0;
        for (int k = 0; k < perByte; ++k)
            byte |= (x + k < width ? values[x + k] : 0u) << (8 - bits * (k + 1));
        out[used++] = static_cast<std::uint8_t>(byte);
    }
    // Only perByte 8 and 2 are passed, so the depth for padding follows from it.
    padRow(out, used, width, perByte == 8 ? TileDepth::Mono1 : TileDepth::Pal4);
}

}  // namespace

RowEncoder::RowEncoder(TileDepth depth) : depth_(depth) {
    // Only the depth's own lookup is set; the other pointer stays null, and encode and reduce
    // reach it only at that depth.
    if (depth == TileDepth::Pal4) nearest16_ = &Nearest16::instance();
    if (depth == TileDepth::Pal8) nearest256_ = &Nearest256::instance();
}

RowEncoder::RowEncoder(TileDepth depth, std::span<const Rgb> table) : depth_(depth) {
    if (depth != TileDepth::Pal4 && depth != TileDepth::Pal8) return;
    // 1 << 4 is 16 and 1 << 8 is 256; other depths have already returned, so their table is
    // ignored.
    if (table.size() != std::size_t{1} << bitsPerPixel(depth))
        throw std::invalid_argument("a table of 16 colours for 4 bits, 256 for 8 bits");
    // Built once here; copies of the encoder share it through the shared_ptr.
    adapted_ = std::make_shared<const NearestColour>(table);
}

std::span<const Rgb> RowEncoder::table() const {
    // Empty for 16 and 24 bits, since colourTable has no table for them.
    return adapted_ ? std::span<const Rgb>(adapted_->table()) : colourTable(depth_);
}

void RowEncoder::encode(const std::uint8_t* bgr, int width, std::uint8_t* out) const {
    switch (depth_) {
        case TileDepth::Mono1:
            return encodeMono(bgr, width, out);
        case TileDepth::Pal4:
            if (adapted_) return encodePal4(*adapted_, bgr, width, out);
            return encodePal4(*nearest16_, bgr, width, out);
        case TileDepth::Pal8:
            if (adapted_) return encodePal8(*adapted_, bgr, width, out);
            return encodePal8(*nearest256_, bgr, width, out);
        case TileDepth::Rgb16:
            return encodeRgb16(bgr, width, out);
        case TileDepth::Rgb24:
            return encodeRgb24(bgr, width, out);
    }
}

std::uint8_t RowEncoder::storedValue(const std::uint8_t* bgr) const {
    // The pixel's value ends up in the top bits of out[0], which the cases below shift down.
    std::uint8_t out[4] = {};
    encode(bgr, 1, out);
    switch (depth_) {
        case TileDepth::Mono1:
            return static_cast<std::uint8_t>(out[0] >> 7);
        case TileDepth::Pal4:
            return static_cast<std::uint8_t>(out[0] >> 4);
        case TileDepth::Pal8:
            return out[0];
        default:
            // Reached after encode has run, so a 16- or 24-bit encoder throws only once the pixel
            // is encoded.
            throw std::logic_error("only 1, 4 and 8 bits store a value a pixel");
    }
}

std::vector<std::uint8_t> RowEncoder::storedValues() const {
    std::vector<std::uint8_t> values;
    // Lets a ditherer turn a chosen table entry into the value to store; at 1 bit, black gives 0
    // and white gives 1.
    for (const Rgb& colour : table()) {
        const std::uint8_t bgr[3] = {colour.blue, colour.green, colour.red};
        values.push_back(storedValue(bgr));
    }
    return values;
}

void RowEncoder::encodeStored(const std::uint8_t* values, int width, std::uint8_t* out) const {
    switch (depth_) {
        case TileDepth::Mono1:
            // Values must be 0 or 1 here, and 0 to 15 for 4 bits, as storedValue produces.
            return packValues(values, width, 8, out);
        case TileDepth::Pal4:
            return packValues(values, width, 2, out);
        case TileDepth::Pal8:
            std::memcpy(out, values, static_cast<std::size_t>(width));
            return padRow(out, static_cast<std::size_t>(width), width, TileDepth::Pal8);
        default:
            throw std::logic_error("only 1, 4 and 8 bits store a value a pixel");
    }
}

void RowEncoder::reduceStored(const std::uint8_t* values, int width, std::uint8_t* outBgr) const {
    const std::span<const Rgb> colours = table();
    // A value indexes table(); at 1 bit, 0 and 1 pick black and white.
    for (int x = 0; x < width; ++x) putColour(outBgr + 3 * x, colours[values[x]]);
}

void RowEncoder::reduce(const std::uint8_t* bgr, int width, std::uint8_t* outBgr) const {
    switch (depth_) {
        case TileDepth::Mono1: {
            const std::span<const Rgb> mono = colourTable(TileDepth::Mono1);
            // Anything but pure white shows as black, as encodeMono stores it.
            for (int x = 0; x < 3 * width; x += 3) putColour(outBgr + x, mono[isWhite(bgr + x) ? 1 : 0]);
            return;
        }
        case TileDepth::Pal4:
            if (adapted_) return reduceIndexed(*adapted_, table(), bgr, width, outBgr);
            return reduceIndexed(*nearest16_, sixteenColours(), bgr, width, outBgr);
        case TileDepth::Pal8:
            if (adapted_) return reduceIndexed(*adapted_, table(), bgr, width, outBgr);
            return reduceIndexed(*nearest256_, colours256(), bgr, width, outBgr);
        case TileDepth::Rgb16:
            return reduceRgb16(bgr, width, outBgr);
        case TileDepth::Rgb24:
            // memmove rather than memcpy, because outBgr may be bgr itself.
            std::memmove(outBgr, bgr, 3 * static_cast<std::size_t>(width));
            return;
    }
}

}  // namespace bmputil
