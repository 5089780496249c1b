#include "picture/BmpWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "picture/BmpReader.h"
#include "picture/RowEncoder.h"

namespace bmputil {
namespace {

using Bytes = std::vector<std::uint8_t>;

const TileDepth kDepths[] = {TileDepth::Mono1, TileDepth::Pal4, TileDepth::Pal8, TileDepth::Rgb16,
                             TileDepth::Rgb24};

std::uint32_t u16At(const Bytes& b, std::size_t at) {
    return b.at(at) | b.at(at + 1) << 8;
}
std::uint32_t u32At(const Bytes& b, std::size_t at) {
    return u16At(b, at) | u16At(b, at + 2) << 16;
}

TEST(BmpHeaders, OneBitHeaderByteByByte) {
    const Bytes expected = {
        'B',  'M',                        // bfType
        0x12, 0x02, 0,    0,              // bfSize 530
        0,    0,    0,    0,              // bfReserved1, bfReserved2
        0x3E, 0,    0,    0,              // bfOffBits 62
        0x28, 0,    0,    0,              // biSize 40
        0x56, 0,    0,    0,              // biWidth 86
        0x27, 0,    0,    0,              // biHeight 39
        1,    0,    1,    0,              // biPlanes, biBitCount
        0,    0,    0,    0,              // biCompression BI_RGB
        0xD4, 0x01, 0,    0,              // biSizeImage 468
        0,    0,    0,    0, 0, 0, 0, 0,  // biXPelsPerMeter, biYPelsPerMeter
        2,    0,    0,    0,              // biClrUsed
        0,    0,    0,    0,              // biClrImportant
        0,    0,    0,    0,              // black
        0xFF, 0xFF, 0xFF, 0,              // white
    };
    EXPECT_EQ(bmpHeaders(TileDepth::Mono1, 86, 39), expected);
}

// The 86 × 39 tile at every depth: each header field where it belongs.
TEST(BmpHeaders, FieldsAtEveryDepth) {
    struct Case {
        TileDepth depth;
        std::uint32_t stride, offset, colours, compression;
    };
    const Case cases[] = {
        {TileDepth::Mono1, 12, 62, 2, 0},    {TileDepth::Pal4, 44, 118, 16, 0},
        {TileDepth::Pal8, 88, 1078, 256, 0}, {TileDepth::Rgb16, 172, 66, 0, 3},
        {TileDepth::Rgb24, 260, 54, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(bitsPerPixel(c.depth));
        const Bytes h = bmpHeaders(c.depth, 86, 39);
        ASSERT_EQ(h.size(), c.offset);
        EXPECT_EQ(bmpPixelOffset(c.depth), c.offset);
        EXPECT_EQ(rowStride(86, bitsPerPixel(c.depth)), c.stride);
        EXPECT_EQ(std::string(h.begin(), h.begin() + 2), "BM");
        EXPECT_EQ(u32At(h, 2), c.offset + c.stride * 39);  // bfSize
        EXPECT_EQ(u32At(h, 6), 0u);                        // bfReserved1, bfReserved2
        EXPECT_EQ(u32At(h, 10), c.offset);                 // bfOffBits
        EXPECT_EQ(u32At(h, 14), 40u);                      // biSize
        EXPECT_EQ(u32At(h, 18), 86u);                      // biWidth
        EXPECT_EQ(u32At(h, 22), 39u);                      // biHeight
        EXPECT_EQ(u16At(h, 26), 1u);                       // biPlanes
        EXPECT_EQ(u16At(h, 28), static_cast<std::uint32_t>(bitsPerPixel(c.depth)));
        EXPECT_EQ(u32At(h, 30), c.compression);
        EXPECT_EQ(u32At(h, 34), c.stride * 39);  // biSizeImage
        EXPECT_EQ(u32At(h, 38), 0u);             // biXPelsPerMeter
        EXPECT_EQ(u32At(h, 42), 0u);             // biYPelsPerMeter
        EXPECT_EQ(u32At(h, 46), c.colours);      // biClrUsed
        EXPECT_EQ(u32At(h, 50), 0u);             // biClrImportant
        EXPECT_EQ(bmpFileSize(c.depth, 86, 39), c.offset + c.stride * 39);
    }
}

TEST(BmpHeaders, SixteenBitsCarryTheThreeMasks) {
    const Bytes h = bmpHeaders(TileDepth::Rgb16, 86, 39);
    const Bytes masks(h.begin() + 54, h.end());
    EXPECT_EQ(masks, (Bytes{0x00, 0xF8, 0, 0, 0xE0, 0x07, 0, 0, 0x1F, 0, 0, 0}));
}

// Entries are blue, green, red, zero; a swap of red and blue shows on maroon, red and blue.
TEST(BmpHeaders, ColourTablesAreRgbQuads) {
    const Bytes four = bmpHeaders(TileDepth::Pal4, 86, 39);
    EXPECT_EQ(Bytes(four.begin() + 54 + 4, four.begin() + 54 + 8), (Bytes{0, 0, 0x80, 0}));       // maroon
    EXPECT_EQ(Bytes(four.begin() + 54 + 36, four.begin() + 54 + 40), (Bytes{0, 0, 0xFF, 0}));     // red
    EXPECT_EQ(Bytes(four.begin() + 54 + 48, four.begin() + 54 + 52), (Bytes{0xFF, 0, 0, 0}));     // blue
    EXPECT_EQ(Bytes(four.begin() + 54 + 32, four.begin() + 54 + 36), (Bytes{192, 192, 192, 0}));  // silver

    const Bytes eight = bmpHeaders(TileDepth::Pal8, 86, 39);
    const auto table = colourTable(TileDepth::Pal8);
    for (std::size_t i = 0; i < table.size(); ++i) {
        const Bytes entry(eight.begin() + 54 + 4 * i, eight.begin() + 58 + 4 * i);
        EXPECT_EQ(entry, (Bytes{table[i].blue, table[i].green, table[i].red, 0})) << i;
    }
}

// A column of pixels still takes a whole 32-bit word per row at every depth.
TEST(EncodeBmp, OnePixelWideRowsAreFourBytes) {
    const Bitmap tile(1, 3);
    for (TileDepth depth : kDepths) {
        SCOPED_TRACE(bitsPerPixel(depth));
        const Bytes file = encodeBmp(tile, depth);
        EXPECT_EQ(file.size(), bmpPixelOffset(depth) + 12);
        EXPECT_EQ(u32At(file, 34), 12u);  // biSizeImage
    }
}

TEST(EncodeBmp, EmptyTileGivesAnEmptyFile) {
    for (TileDepth depth : kDepths) {
        EXPECT_TRUE(encodeBmp(Bitmap(0, 5), depth).empty());
        EXPECT_TRUE(encodeBmp(Bitmap(5, 0), depth).empty());
    }
}

// A red "F" on blue, 6 × 5: no symmetry, so a flip, a channel swap or missing padding shows.
Bitmap redFOnBlue() {
    const char* rows[] = {".FFFF.", ".F....", ".FFF..", ".F....", ".F...."};
    Bitmap tile(6, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            std::uint8_t* p = tile.row(y) + 3 * x;
            const bool red = rows[y][x] == 'F';
            p[0] = red ? 0 : 255;
            p[1] = 0;
            p[2] = red ? 255 : 0;
        }
    return tile;
}

TEST(EncodeBmp, RowsGoBottomUp) {
    const Bitmap tile = redFOnBlue();
    const Bytes eight = encodeBmp(tile, TileDepth::Pal8);
    const Bytes expected8 = {
        12, 9, 12, 12, 12, 12, 0, 0,  // bottom row ".F...."
        12, 9, 12, 12, 12, 12, 0, 0,  // ".F...."
        12, 9, 9,  9,  12, 12, 0, 0,  // ".FFF.."
        12, 9, 12, 12, 12, 12, 0, 0,  // ".F...."
        12, 9, 9,  9,  9,  12, 0, 0,  // top row ".FFFF."
    };
    EXPECT_EQ(Bytes(eight.begin() + 1078, eight.end()), expected8);

    const Bytes full = encodeBmp(tile, TileDepth::Rgb24);
    ASSERT_EQ(full.size(), 54u + 5 * 20);
    for (int y = 0; y < 5; ++y) {
        SCOPED_TRACE(y);
        Bytes expected(tile.row(y), tile.row(y) + 18);
        expected.insert(expected.end(), {0, 0});
        const auto fileRow = full.begin() + 54 + (4 - y) * 20;
        EXPECT_EQ(Bytes(fileRow, fileRow + 20), expected);
    }
}

// Read back, every file shows the colours the encoder says it stands for. The picture mixes table colours,
// near misses, a ramp and odd widths so that packing, tables, masks and row order all take part.
TEST(EncodeBmp, ReadsBackAsTheReducedColours) {
    Bitmap picture(13, 7);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            std::uint8_t* p = picture.row(y) + 3 * x;
            p[0] = static_cast<std::uint8_t>(x * 20);
            p[1] = static_cast<std::uint8_t>(255 - y * 37);
            p[2] = static_cast<std::uint8_t>((x * y * 29) % 256);
        }
    picture.row(0)[0] = picture.row(0)[1] = picture.row(0)[2] = 255;  // white
    picture.row(6)[36] = 254;                                         // all but white
    for (TileDepth depth : kDepths) {
        SCOPED_TRACE(bitsPerPixel(depth));
        const Bytes file = encodeBmp(picture, depth);
        const Bitmap back = readBmp(std::as_bytes(std::span(file)));
        ASSERT_EQ(back.width(), picture.width());
        ASSERT_EQ(back.height(), picture.height());
        const RowEncoder encoder(depth);
        for (int y = 0; y < picture.height(); ++y) {
            Bytes shown(3 * picture.width());
            encoder.reduce(picture.row(y), picture.width(), shown.data());
            EXPECT_EQ(Bytes(back.row(y), back.row(y) + shown.size()), shown) << "row " << y;
        }
    }
}

// A file's sizes live in 32-bit fields; the limit is checked in 64 bits so that no size wraps.
// A file held a strip of rows at a time, each strip put at its offset, is the file held whole, at every
// depth and for strips of 1, 2 and 3 rows of a 5 × 7 tile (the last strip shorter but for 1 row).
TEST(BmpFileBuffer, StripsAtTheirOffsetsMakeTheWholeFile) {
    constexpr int kWidth = 5, kHeight = 7;
    for (const TileDepth depth : kDepths) {
        const std::size_t stride = rowStride(kWidth, bitsPerPixel(depth));
        BmpFileBuffer whole(depth, kWidth, kHeight);
        // Every row's bytes differ: a strip at the wrong offset or a row out of place shows.
        for (int y = 0; y < kHeight; ++y)
            for (std::size_t i = 0; i < stride; ++i)
                whole.row(y)[i] = static_cast<std::uint8_t>(16 * y + i + 1);
        for (const int rowsHeld : {1, 2, 3}) {
            SCOPED_TRACE(testing::Message()
                         << bitsPerPixel(depth) << " bits, " << rowsHeld << " rows a strip");
            BmpFileBuffer strips(depth, kWidth, kHeight, colourTable(depth), rowsHeld);
            EXPECT_EQ(strips.rowsHeld(), rowsHeld);
            Bytes file(strips.headers().begin(), strips.headers().end());
            file.resize(whole.bytes().size(), 0xEE);
            for (int first = 0; first < kHeight; first += rowsHeld) {
                const int count = std::min(rowsHeld, kHeight - first);
                strips.holdRows(first);
                for (int y = first; y < first + count; ++y)
                    for (std::size_t i = 0; i < stride; ++i)
                        strips.row(y)[i] = static_cast<std::uint8_t>(16 * y + i + 1);
                const std::span<const std::uint8_t> bytes = strips.strip(first, count);
                ASSERT_EQ(bytes.size(), stride * static_cast<std::size_t>(count));
                std::copy(bytes.begin(), bytes.end(),
                          file.begin() + static_cast<std::ptrdiff_t>(strips.stripOffset(first, count)));
            }
            EXPECT_EQ(file, whole.bytes());
        }
    }
}

TEST(BmpSize, TilesBeyondFourGibibytesDoNotFit) {
    struct Case {
        TileDepth depth;
        int width, height;
        bool fits;
    };
    const Case cases[] = {
        {TileDepth::Mono1, 1, 1, true},          {TileDepth::Rgb24, 0, 0, true},
        {TileDepth::Pal8, 65536, 65535, true},   // 1078 + 65536 × 65535 bytes
        {TileDepth::Pal8, 65536, 65536, false},  // 4 GiB of pixels alone
        {TileDepth::Rgb24, 65535, 65535, false}, {TileDepth::Rgb24, INT_MAX, INT_MAX, false},
        {TileDepth::Mono1, INT_MAX, 2, true},  // 2 × 268435456 bytes
        {TileDepth::Rgb24, -1, 5, false},        {TileDepth::Rgb24, 5, -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << bitsPerPixel(c.depth) << " bits, " << c.width << " x " << c.height);
        EXPECT_EQ(fitsBmp(c.depth, c.width, c.height), c.fits);
        if (!c.fits) {
            EXPECT_THROW(bmpHeaders(c.depth, c.width, c.height), std::length_error);
        }
    }
    EXPECT_EQ(bmpFileSize(TileDepth::Pal8, 65536, 65536), 1078u + (std::uint64_t{1} << 32));
    EXPECT_EQ(bmpFileSize(TileDepth::Rgb24, INT_MAX, INT_MAX), 54u + 6442450944ull * INT_MAX);
}

}  // namespace
}  // namespace bmputil
