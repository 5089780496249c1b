#pragma once
// Small BMP files built in code: a header description, a little-endian byte writer and the 6 × 5 "F".

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bmputil::test {

// Appends little-endian fields.
struct ByteWriter {
    std::vector<std::byte> bytes;

    void u8(unsigned v) { bytes.push_back(static_cast<std::byte>(v & 0xFF)); }
    void u16(unsigned v) { u8(v), u8(v >> 8); }
    void u32(std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
    void raw(const std::vector<std::uint8_t>& data) {
        for (std::uint8_t b : data) u8(b);
    }
};

// What goes into a fixture file; every field can be set to a hostile value.
struct BmpFixture {
    std::uint32_t headerSize = 40;
    std::int32_t width = 6;
    std::int32_t height = 5;  // negative: top-down
    unsigned planes = 1;
    unsigned bits = 24;
    std::uint32_t compression = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t masks[3] = {0, 0, 0};    // red, green, blue; written for compression 3
    bool writeMasks = false;               // masks after a header shorter than 52 bytes
    std::vector<std::uint8_t> table;       // colour table bytes as stored (4 or 3 per entry)
    std::vector<std::uint8_t> pixels;      // pixel data as stored
    std::optional<std::uint32_t> offBits;  // default: right after the table
};

inline std::vector<std::byte> bmpBytes(const BmpFixture& f) {
    const bool masksAfter = f.writeMasks && f.headerSize < 52;
    const std::uint32_t offBits = f.offBits.value_or(14 + f.headerSize + (masksAfter ? 12 : 0) +
                                                     static_cast<std::uint32_t>(f.table.size()));
    ByteWriter w;
    w.u8('B'), w.u8('M');
    w.u32(offBits + static_cast<std::uint32_t>(f.pixels.size()));  // bfSize
    w.u32(0);                                                      // bfReserved1, bfReserved2
    w.u32(offBits);
    w.u32(f.headerSize);
    if (f.headerSize == 12) {
        w.u16(static_cast<unsigned>(f.width)), w.u16(static_cast<unsigned>(f.height));
        w.u16(f.planes), w.u16(f.bits);
    } else {
        w.u32(static_cast<std::uint32_t>(f.width)), w.u32(static_cast<std::uint32_t>(f.height));
        w.u16(f.planes), w.u16(f.bits);
        w.u32(f.compression);
        w.u32(static_cast<std::uint32_t>(f.pixels.size()));  // biSizeImage
        w.u32(2835), w.u32(2835);                            // pixels per metre
        w.u32(f.coloursUsed);
        w.u32(0);  // biClrImportant
        for (std::uint32_t at = 40; at < f.headerSize; at += 4) {
            const std::size_t mask = (at - 40) / 4;
            w.u32(mask < 3 ? f.masks[mask] : 0);  // masks, alpha mask and the rest of larger headers
        }
    }
    if (masksAfter)
        for (std::uint32_t mask : f.masks) w.u32(mask);
    w.raw(f.table);
    while (w.bytes.size() < offBits) w.u8(0);
    w.raw(f.pixels);
    return w.bytes;
}

// The test picture: a red "F" on blue, six pixels wide and five high, top row first. It has no symmetry,
// so flipped rows or columns, swapped channels and a missing row padding all show.
inline const std::vector<std::string>& letterF() {
    static const std::vector<std::string> rows = {
        "#####.", "#.....", "####..", "#.....", "#.....",
    };
    return rows;
}

}  // namespace bmputil::test
