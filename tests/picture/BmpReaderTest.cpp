/*
 * Tests readBmp, readBmpInfo, bmpRowOffset and BmpRowDecoder on BMP files built in memory by
 * bmpBytes. Most cases encode the letter F from letterF with a chosen header size, depth, row
 * order, colour table or compression, using storedRows, table and the indexedF, directF, fieldsF
 * and rleFixture builders, then decode it and compare the result as text from asText. Other tests
 * check bit-field scaling one pixel at a time, run-length commands, row offsets, and that broken
 * or oversized files fail with either the read error or the invalid-graphic error, chosen per case
 * through Fails and expectFailure.
 */
#include "picture/BmpReader.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>
#include <vector>

#include "common/BmpFixtures.h"
#include "common/ExpectThrow.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

using test::bmpBytes;
using test::BmpFixture;
using test::letterF;

// A decoded picture as text: '#' for pure red, '.' for pure blue, 'k' for black, '?' for anything else.
std::vector<std::string> asText(const Bitmap& bitmap) {
    std::vector<std::string> rows;
    for (int y = 0; y < bitmap.height(); ++y) {
        std::string row;
        for (int x = 0; x < bitmap.width(); ++x) {
            // Decoded rows hold 3 bytes per pixel in blue, green, red order, so pure red is p[2]
            // == 255 with the others 0.
            const std::uint8_t* p = bitmap.row(y) + 3 * x;
            const bool red = p[0] == 0 && p[1] == 0 && p[2] == 255;
            const bool blue = p[0] == 255 && p[1] == 0 && p[2] == 0;
            const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
            row += red ? '#' : blue ? '.' : black ? 'k' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

// The stored rows of a picture given as text, bottom-up unless `topDown`, each pixel turned into
// `bits` bits by `value` and every row padded to four bytes.
std::vector<std::uint8_t> storedRows(const std::vector<std::string>& picture, int bits, bool topDown,
                                     const std::function<std::uint32_t(char)>& value) {
    std::vector<std::uint8_t> out;
    const int height = static_cast<int>(picture.size());
    for (int i = 0; i < height; ++i) {
        // Bottom-up files store the picture's last row first, so stored row i is picture row
        // height - 1 - i.
        const std::string& row = picture[topDown ? i : height - 1 - i];
        // Zero-filled at the padded stride, so padding bytes are zero and the |= below can pack
        // small pixels.
        std::vector<std::uint8_t> stored(rowStride(static_cast<int>(row.size()), bits), 0);
        for (std::size_t x = 0; x < row.size(); ++x) {
            const std::uint32_t v = value(row[x]);
            // Small pixels pack from the high bit: at 4 bits pixel 1 shifts by 8 - 4 - 4 = 0 into
            // the low nibble of byte 0, and at 1 bit pixel 0 shifts by 7.
            if (bits < 8) {
                const std::size_t bit = x * bits;
                stored[bit / 8] |= static_cast<std::uint8_t>(v << (8 - bits - bit % 8));
            } else {
                // Wider pixels are written little-endian over bits / 8 bytes: 0xFF0000 at 24 bits
                // gives 00 00 FF, which in blue, green, red order is red.
                for (int b = 0; b < bits / 8; ++b)
                    stored[x * bits / 8 + b] = static_cast<std::uint8_t>(v >> 8 * b);
            }
        }
        out.insert(out.end(), stored.begin(), stored.end());
    }
    return out;
}

// A colour table of `entries` entries, all green except red at `red` and blue at `blue`.
std::vector<std::uint8_t> table(int entries, int entrySize, int red, int blue) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < entries; ++i) {
        // Entries are in blue, green, red order; the 12-byte core header uses 3-byte entries, the
        // others 4 with a zero fourth byte.
        const std::uint8_t bgr[3] = {std::uint8_t(i == blue ? 255 : 0),
                                     std::uint8_t(i == red || i == blue ? 0 : 255),
                                     std::uint8_t(i == red ? 255 : 0)};
        out.insert(out.end(), bgr, bgr + 3);
        if (entrySize == 4) out.push_back(0);
    }
    return out;
}

BmpFixture indexedF(unsigned headerSize, unsigned bits, int entries, int red, int blue,
                    bool topDown = false) {
    BmpFixture f;
    f.headerSize = headerSize;
    f.bits = bits;
    // The letter F has 5 rows; a negative height marks top-down order, matching the order
    // storedRows writes.
    f.height = topDown ? -5 : 5;
    f.table = table(entries, headerSize == 12 ? 3 : 4, red, blue);
    f.pixels = storedRows(letterF(), bits, topDown, [&](char c) { return c == '#' ? red : blue; });
    return f;
}

// Direct colours: `red` and `blue` are the stored pixel values of the two colours.
BmpFixture directF(unsigned headerSize, unsigned bits, std::uint32_t red, std::uint32_t blue,
                   bool topDown = false) {
    BmpFixture f;
    f.headerSize = headerSize;
    f.bits = bits;
    f.height = topDown ? -5 : 5;
    f.pixels = storedRows(letterF(), bits, topDown, [&](char c) { return c == '#' ? red : blue; });
    return f;
}

BmpFixture fieldsF(unsigned headerSize, unsigned bits, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    // The masks are also the pixel values: the '#' pixels equal the red mask, fully lit in red,
    // and the others equal the blue mask.
    BmpFixture f = directF(headerSize, bits, r, b);
    f.compression = 3;
    f.masks[0] = r, f.masks[1] = g, f.masks[2] = b;
    f.writeMasks = true;
    return f;
}

BmpFixture withColoursUsed(BmpFixture f, std::uint32_t used) {
    f.coloursUsed = used;
    return f;
}

struct VariantCase {
    const char* name;
    BmpFixture fixture;
};

TEST(BmpReader, EveryVariantDecodesTheLetterF) {
    const VariantCase cases[] = {
        {"core 1 bit", indexedF(12, 1, 2, 1, 0)},
        {"core 4 bits", indexedF(12, 4, 16, 9, 3)},
        {"core 8 bits, 3-byte entries", indexedF(12, 8, 256, 200, 7)},
        {"core 24 bits", directF(12, 24, 0xFF0000, 0x0000FF)},
        {"1 bit", indexedF(40, 1, 2, 0, 1)},
        {"4 bits", indexedF(40, 4, 16, 15, 2)},
        {"4 bits, 3 colours used", withColoursUsed(indexedF(40, 4, 3, 2, 1), 3)},
        {"8 bits", indexedF(40, 8, 256, 130, 255)},
        {"8 bits, 2 colours used", withColoursUsed(indexedF(40, 8, 2, 1, 0), 2)},
        {"8 bits, more colours used than indexes", withColoursUsed(indexedF(40, 8, 300, 1, 0), 300)},
        {"16 bits 5-5-5", directF(40, 16, 0x7C00, 0x001F)},
        {"24 bits", directF(40, 24, 0xFF0000, 0x0000FF)},
        {"32 bits, alpha ignored", directF(40, 32, 0x12FF0000, 0xEE0000FF)},
        {"8 bits top-down", indexedF(40, 8, 256, 3, 4, true)},
        {"24 bits top-down", directF(40, 24, 0xFF0000, 0x0000FF, true)},
        {"1 bit top-down", indexedF(40, 1, 2, 1, 0, true)},
        {"bit fields 5-6-5 after the header", fieldsF(40, 16, 0xF800, 0x07E0, 0x001F)},
        {"bit fields 32, channels reordered", fieldsF(40, 32, 0x000000FF, 0x0000FF00, 0x00FF0000)},
        {"bit fields in a 52-byte header", fieldsF(52, 16, 0x001F, 0x03E0, 0x7C00)},
        {"bit fields in a 56-byte header", fieldsF(56, 32, 0xFF000000, 0x00FF0000, 0x0000FF00)},
        {"bit fields in a 108-byte header", fieldsF(108, 16, 0x0F00, 0x00F0, 0x000F)},
        {"bit fields in a 124-byte header", fieldsF(124, 32, 0x3FF00000, 0x000FFC00, 0x000003FF)},
        {"124-byte header, plain 24 bits", directF(124, 24, 0xFF0000, 0x0000FF)},
        {"header of 64 bytes", indexedF(64, 8, 256, 1, 2)},
    };
    // Each case uses other red and blue indexes or masks, so a misread table, offset or channel
    // shows as a wrong or '?' pixel.
    for (const VariantCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Bitmap bitmap = readBmp(bmpBytes(c.fixture));
        EXPECT_EQ(asText(bitmap), letterF());
    }
}

TEST(BmpReader, OffsetOfZeroMeansRightAfterTheTable) {
    BmpFixture f = indexedF(40, 8, 256, 1, 0);
    // An offset of 0 is expected to mean the pixels start right after the colour table.
    f.offBits = 0;
    std::vector<std::byte> bytes = bmpBytes(f);
    EXPECT_EQ(asText(readBmp(bytes)), letterF());
}

TEST(BmpReader, PixelsFollowTheOffsetNotTheTable) {
    BmpFixture f = directF(40, 24, 0xFF0000, 0x0000FF);
    // Without a table the pixels would follow at 54; offset 64 leaves 10 bytes the reader must
    // skip.
    f.offBits = 14 + 40 + 10;  // a gap between header and pixels
    EXPECT_EQ(asText(readBmp(bmpBytes(f))), letterF());
}

TEST(BmpReader, IndexesPastTheTableAreBlack) {
    // Two entries used, pixels point at 1 (red) and 5 (past the table).
    BmpFixture f = withColoursUsed(indexedF(40, 4, 2, 1, 0), 2);
    // With only two entries used, index 5 is past the table, so the letter's blue pixels are
    // expected to come out black.
    f.pixels = storedRows(letterF(), 4, false, [](char c) { return c == '#' ? 1u : 5u; });
    const std::vector<std::string> expected = {"#####k", "#kkkkk", "####kk", "#kkkkk", "#kkkkk"};
    EXPECT_EQ(asText(readBmp(bmpBytes(f))), expected);
}

// One pixel through a bit-field decoder; the expected bytes are blue, green, red.
struct FieldCase {
    const char* name;
    unsigned bits;
    std::uint32_t masks[3];  // red, green, blue
    std::uint32_t pixel;
    std::uint8_t bgr[3];
};

TEST(BmpReader, BitFieldChannelsScaleToTheFullRange) {
    // Channels are expected to scale to 0–255 with rounding: 0x8410 in 5-6-5 has red 16 of 31 →
    // 132, green 32 of 63 → 130, blue 16 of 31 → 132; 0x0421 in 5-5-5 is 1 of 31 in each → 8.
    const FieldCase cases[] = {
        {"5-6-5 white", 16, {0xF800, 0x07E0, 0x001F}, 0xFFFF, {255, 255, 255}},
        {"5-6-5 halves", 16, {0xF800, 0x07E0, 0x001F}, 0x8410, {132, 130, 132}},
        {"5-5-5 ones", 16, {0x7C00, 0x03E0, 0x001F}, 0x0421, {8, 8, 8}},
        {"1-bit channels", 16, {0x4, 0x2, 0x1}, 0x5, {255, 0, 255}},
        {"10-bit channels", 32, {0x3FF00000, 0x000FFC00, 0x000003FF}, 0x3FF00200, {128, 0, 255}},
        {"a 32-bit wide channel", 32, {0xFFFFFFFF, 0x1, 0x1}, 0x80000000, {0, 0, 128}},
        {"bits outside the masks ignored", 16, {0x0F00, 0x00F0, 0x000F}, 0xF00F, {255, 0, 0}},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.name);
        BmpFixture f;
        f.width = 1, f.height = 1, f.bits = c.bits, f.compression = 3, f.writeMasks = true;
        std::copy(c.masks, c.masks + 3, f.masks);
        // Four little-endian bytes are always written; a one-pixel row at 16 bits has a stride of
        // 4, so they fit either way.
        f.pixels = {std::uint8_t(c.pixel), std::uint8_t(c.pixel >> 8), std::uint8_t(c.pixel >> 16),
                    std::uint8_t(c.pixel >> 24)};
        const Bitmap bitmap = readBmp(bmpBytes(f));
        EXPECT_EQ(std::vector<std::uint8_t>(bitmap.row(0), bitmap.row(0) + 3),
                  std::vector<std::uint8_t>(c.bgr, c.bgr + 3));
    }
}

// Run-length data, one stored row after another from the bottom.
BmpFixture rleFixture(unsigned bits, int width, int height, std::vector<std::uint8_t> data) {
    BmpFixture f;
    f.bits = bits;
    // Compression 1 is RLE8 and 2 is RLE4; the table makes index 1 red and 2 blue.
    f.compression = bits == 8 ? 1 : 2;
    f.width = width, f.height = height;
    f.table = table(bits == 8 ? 256 : 16, 4, 1, 2);  // 1 red, 2 blue, the rest green
    f.pixels = std::move(data);
    return f;
}

// The letter F in encoded runs: one run per stretch of equal pixels, an end of line after each row.
std::vector<std::uint8_t> rleLetterF(bool four) {
    std::vector<std::uint8_t> data;
    for (auto row = letterF().rbegin(); row != letterF().rend(); ++row) {
        for (std::size_t x = 0; x < row->size();) {
            std::size_t end = x;
            while (end < row->size() && (*row)[end] == (*row)[x]) ++end;
            const std::uint8_t index = (*row)[x] == '#' ? 1 : 2;
            // Each run is a count followed by an index; for RLE4 both nibbles hold the index so
            // the run keeps one colour.
            data.push_back(static_cast<std::uint8_t>(end - x));
            data.push_back(four ? static_cast<std::uint8_t>(index << 4 | index) : index);
            x = end;
        }
        // 0, 0 ends a row, and 0, 1 after the last row ends the bitmap.
        data.push_back(0), data.push_back(0);
    }
    data.push_back(0), data.push_back(1);
    return data;
}

struct RleCase {
    const char* name;
    BmpFixture fixture;
    std::vector<std::string> expected;  // top row first
};

TEST(BmpReader, RunLengthDataDecodes) {
    // In the absolute case, 0, 3 brings three literal indexes 1, 2, 1 and a pad byte to an even
    // length. In the delta case, one red pixel at x = 0, then 0, 2, 2, 1 moves right 2 and up 1 to
    // x = 3 on the next row, where one blue pixel lands.
    const RleCase cases[] = {
        {"RLE8 letter F", rleFixture(8, 6, 5, rleLetterF(false)), letterF()},
        {"RLE4 letter F", rleFixture(4, 6, 5, rleLetterF(true)), letterF()},
        {"RLE4 runs alternate two indexes", rleFixture(4, 5, 1, {5, 0x12, 0, 1}), {"#.#.#"}},
        {"RLE8 absolute run, padded to a word",
         rleFixture(8, 4, 2, {0, 3, 1, 2, 1, 0, 1, 2, 0, 0, 4, 1, 0, 1}),
         {"####", "#.#."}},
        {"RLE4 absolute run of 5, padded",
         rleFixture(4, 5, 2, {0, 5, 0x12, 0x21, 0x20, 0, 0, 0, 5, 0x22, 0, 1}),
         {".....", "#..#."}},
        {"delta skips pixels, which stay black",
         rleFixture(8, 4, 3, {1, 1, 0, 2, 2, 1, 1, 2, 0, 1}),
         {"kkkk", "kkk.", "#kkk"}},
        {"end of bitmap leaves the rest black", rleFixture(8, 3, 2, {2, 1, 0, 1}), {"kkk", "##k"}},
        {"end of line after the last row", rleFixture(8, 2, 1, {2, 2, 0, 0, 0, 1}), {".."}},
        {"no end-of-bitmap mark after a full last row",
         rleFixture(8, 2, 2, {2, 1, 0, 0, 2, 2}),
         {"..", "##"}},
        {"no end-of-bitmap mark after the last end of line", rleFixture(8, 1, 1, {1, 1, 0, 0}), {"#"}},
        {"RLE4 high nibble first", rleFixture(4, 2, 1, {2, 0x1F, 0, 1}), {"#?"}},
    };
    for (const RleCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(asText(readBmp(bmpBytes(c.fixture))), c.expected);
    }
}

TEST(BmpReader, RunLengthIndexPastAFourBitTableIsBlack) {
    // 0x13 holds index 1 (red) in its high nibble and 3 in its low one, past the two-entry table,
    // so the second pixel is black.
    BmpFixture f = rleFixture(4, 2, 1, {2, 0x13, 0, 1});
    f.coloursUsed = 2;
    f.table = table(2, 4, 1, 0);
    EXPECT_EQ(asText(readBmp(bmpBytes(f))), std::vector<std::string>{"#k"});
}

TEST(BmpReader, InfoDescribesTheFile) {
    // 6 pixels at 8 bits pad to a stride of 8; the 256-entry table takes 1024 bytes after the 54
    // header bytes, and top-down row 4 starts 4 × 8 = 32 bytes in.
    const std::vector<std::byte> bytes = bmpBytes(indexedF(40, 8, 256, 1, 2, true));
    const BmpInfo info = readBmpInfo(bytes, bytes.size());
    EXPECT_EQ(info.width, 6);
    EXPECT_EQ(info.height, 5);
    EXPECT_TRUE(info.topDown);
    EXPECT_EQ(info.bitsPerPixel, 8);
    EXPECT_EQ(info.compression, BmpCompression::None);
    EXPECT_EQ(info.palette.size(), 256u);
    EXPECT_EQ(info.pixelOffset, 14u + 40 + 1024);
    EXPECT_EQ(info.rowStride, 8u);
    EXPECT_EQ(bmpRowOffset(info, 0), info.pixelOffset);
    EXPECT_EQ(bmpRowOffset(info, 4), info.pixelOffset + 32);
}

TEST(BmpReader, BottomUpRowsCountFromTheEndOfTheData) {
    // 6 pixels × 3 bytes = 18, padded to 20; bottom-up picture row 0 is the last stored row, 4 ×
    // 20 bytes past the start.
    const std::vector<std::byte> bytes = bmpBytes(directF(40, 24, 0xFF0000, 0x0000FF));
    const BmpInfo info = readBmpInfo(bytes, bytes.size());
    EXPECT_EQ(bmpRowOffset(info, 0), info.pixelOffset + 4 * 20);
    EXPECT_EQ(bmpRowOffset(info, 4), info.pixelOffset);
}

// A band-wise reader passes only the file's beginning; rows are checked against the whole size.
TEST(BmpReader, InfoFromTheHeadOfALargerFile) {
    // The head holds only the headers and table; the whole size decides whether the rows fit, so
    // one byte less is expected to fail as a short read.
    const std::vector<std::byte> bytes = bmpBytes(indexedF(40, 8, 256, 1, 2));
    const std::span<const std::byte> head(bytes.data(), 14 + 40 + 1024);
    EXPECT_EQ(readBmpInfo(head, bytes.size()).height, 5);
    EXPECT_THROW_MSG(readBmpInfo(head, bytes.size() - 1), EReadError, "ストリームからの読み込みエラー");
}

TEST(BmpReader, RowDecoderConvertsOneStoredRow) {
    // Picture row 2 of the 1-bit letter is "####.."; bmpRowOffset finds its stored row and the
    // decoder writes it as 3-byte pixels.
    const std::vector<std::byte> bytes = bmpBytes(indexedF(40, 1, 2, 1, 0));
    const BmpInfo info = readBmpInfo(bytes, bytes.size());
    const BmpRowDecoder decoder(info);
    Bitmap row(6, 1);
    decoder.decode(bytes.data() + bmpRowOffset(info, 2), row.row(0));
    EXPECT_EQ(asText(row), std::vector<std::string>{"####.."});
}

enum class Fails { Read, Invalid };

struct FailureCase {
    const char* name;
    std::vector<std::byte> bytes;
    Fails fails;
};

std::vector<std::byte> prefix(std::vector<std::byte> bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

std::vector<std::byte> patched(std::vector<std::byte> bytes, std::size_t at, char value) {
    bytes.at(at) = static_cast<std::byte>(value);
    return bytes;
}

std::vector<std::byte> patched32(std::vector<std::byte> bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes.at(at + i) = static_cast<std::byte>(value >> 8 * i);
    return bytes;
}

std::vector<std::byte> text(const std::string& s) {
    std::vector<std::byte> bytes;
    for (char c : s) bytes.push_back(static_cast<std::byte>(c));
    return bytes;
}

template <typename Change>
std::vector<std::byte> changed(BmpFixture f, Change change) {
    change(f);
    return bmpBytes(f);
}

void expectFailure(const FailureCase& c) {
    SCOPED_TRACE(c.name);
    // Read expects EReadError and Invalid expects EInvalidGraphic, each with its fixed message.
    if (c.fails == Fails::Read)
        EXPECT_THROW_MSG(readBmp(c.bytes), EReadError, "ストリームからの読み込みエラー");
    else
        EXPECT_THROW_MSG(readBmp(c.bytes), EInvalidGraphic, "ビットマップイメージが不正です");
}

TEST(BmpReader, BrokenFilesFailWithTheirReason) {
    const BmpFixture f24 = directF(40, 24, 0xFF0000, 0x0000FF);
    const BmpFixture f8 = indexedF(40, 8, 256, 1, 0);
    const BmpFixture f16 = fieldsF(40, 16, 0xF800, 0x07E0, 0x001F);
    const std::vector<std::byte> good = bmpBytes(f24);
    // An empty file is expected to be invalid while 1 to 14 bytes read short, even text not
    // starting with BM, which is only refused as invalid once longer; offset 14 is the header-size
    // field and offset 10 the pixel offset.
    const FailureCase cases[] = {
        {"empty file", {}, Fails::Invalid},
        {"1 byte", prefix(good, 1), Fails::Read},
        {"13 bytes", prefix(good, 13), Fails::Read},
        {"13 bytes not beginning with BM", text("GIF89a-------"), Fails::Read},
        {"file header only", prefix(good, 14), Fails::Read},
        {"info header cut short", prefix(good, 30), Fails::Read},
        {"core header cut short", prefix(bmpBytes(indexedF(12, 8, 256, 1, 0)), 20), Fails::Read},
        {"text", text("This is not a picture at all, just text.\n"), Fails::Invalid},
        {"BA instead of BM", patched(good, 1, 'A'), Fails::Invalid},
        {"plane count 0", changed(f24, [](auto& f) { f.planes = 0; }), Fails::Invalid},
        {"plane count 2", changed(f24, [](auto& f) { f.planes = 2; }), Fails::Invalid},
        {"header size 20", changed(f24, [](auto& f) { f.headerSize = 20; }), Fails::Invalid},
        {"header size 0", changed(f24, [](auto& f) { f.headerSize = 0; }), Fails::Invalid},
        {"header larger than the file", patched32(good, 14, 0xFFFFFFF0), Fails::Read},
        {"colour table cut short", prefix(bmpBytes(f8), 14 + 40 + 1000), Fails::Read},
        {"core colour table cut short", prefix(bmpBytes(indexedF(12, 8, 256, 1, 0)), 26 + 700), Fails::Read},
        {"colour table longer than the file", changed(f8, [](auto& f) { f.coloursUsed = 0xFFFFFFFF; }),
         Fails::Read},
        {"masks cut short", prefix(bmpBytes(f16), 14 + 40 + 8), Fails::Read},
        {"masks missing", prefix(bmpBytes(f16), 14 + 40), Fails::Read},
        {"mask of zero", changed(f16, [](auto& f) { f.masks[1] = 0; }), Fails::Invalid},
        {"all masks zero", changed(f16, [](auto& f) { f.masks[0] = f.masks[1] = f.masks[2] = 0; }),
         Fails::Invalid},
        {"mask with a gap", changed(f16, [](auto& f) { f.masks[0] = 0xF100; }), Fails::Invalid},
        {"mask wider than the pixel", changed(f16, [](auto& f) { f.masks[0] = 0x1F800; }), Fails::Invalid},
        {"0 bits", changed(f24, [](auto& f) { f.bits = 0; }), Fails::Invalid},
        {"2 bits", changed(f24, [](auto& f) { f.bits = 2; }), Fails::Invalid},
        {"48 bits", changed(f24, [](auto& f) { f.bits = 48; }), Fails::Invalid},
        {"core header with 16 bits", changed(directF(12, 16, 0x7C00, 0x1F), [](auto&) {}), Fails::Invalid},
        {"JPEG compression", changed(f24, [](auto& f) { f.compression = 4; }), Fails::Invalid},
        {"unknown compression", changed(f24, [](auto& f) { f.compression = 0x7FFFFFFF; }), Fails::Invalid},
        {"RLE8 with 4 bits", changed(f24, [](auto& f) { f.bits = 4, f.compression = 1; }), Fails::Invalid},
        {"RLE4 with 8 bits", changed(f8, [](auto& f) { f.compression = 2; }), Fails::Invalid},
        {"bit fields with 24 bits", changed(f24, [](auto& f) { f.compression = 3, f.writeMasks = true; }),
         Fails::Invalid},
        {"width 0", changed(f24, [](auto& f) { f.width = 0; }), Fails::Invalid},
        {"negative width", changed(f24, [](auto& f) { f.width = -6; }), Fails::Invalid},
        {"height 0", changed(f24, [](auto& f) { f.height = 0; }), Fails::Invalid},
        {"height -2^31", changed(f24, [](auto& f) { f.height = INT_MIN; }), Fails::Invalid},
        {"core width 0", changed(indexedF(12, 8, 256, 1, 0), [](auto& f) { f.width = 0; }), Fails::Invalid},
        {"top-down RLE8", changed(rleFixture(8, 2, 1, {2, 1, 0, 1}), [](auto& f) { f.height = -1; }),
         Fails::Invalid},
        {"pixel offset past the end", patched32(good, 10, 0xFFFFFFFF), Fails::Invalid},
        {"pixel offset one past the end", patched32(good, 10, static_cast<std::uint32_t>(good.size() + 1)),
         Fails::Invalid},
        {"pixel offset inside the headers", changed(f24, [](auto& f) { f.offBits = 20; }), Fails::Invalid},
        {"last row cut short", prefix(good, good.size() - 1), Fails::Read},
        {"pixel rows missing", prefix(good, 14 + 40 + 24), Fails::Read},
        {"no pixel data", prefix(good, 14 + 40), Fails::Read},
    };
    for (const FailureCase& c : cases) expectFailure(c);
}

// Headers that claim far more than the file holds fail before anything of that size is allocated.
TEST(BmpReader, HostileHeadersFailWithoutHugeAllocations) {
    const BmpFixture f24 = directF(40, 24, 0xFF0000, 0x0000FF);
    const auto rle = [](int width, int height, std::vector<std::uint8_t> data) {
        return bmpBytes(rleFixture(8, width, height, std::move(data)));
    };
    // Oversized direct and indexed pictures are expected to fail as short reads, their rows
    // checked against the file size; run-length pictures past the pixel bound, and runs or deltas
    // leaving the row or picture, fail as invalid, while data ending mid-command reads short.
    const FailureCase cases[] = {
        {"2^31-1 square, 24 bits", changed(f24, [](auto& f) { f.width = f.height = INT_MAX; }), Fails::Read},
        {"2^31-1 square top-down, 32 bits",
         changed(f24, [](auto& f) { f.width = INT_MAX, f.height = -INT_MAX, f.bits = 32; }), Fails::Read},
        {"2^31-1 wide, 1 bit", changed(indexedF(40, 1, 2, 1, 0), [](auto& f) { f.width = INT_MAX; }),
         Fails::Read},
        {"core 65535 square",
         changed(indexedF(12, 8, 256, 1, 0), [](auto& f) { f.width = f.height = 65535; }), Fails::Read},
        {"RLE picture of 2^31-1 square", rle(INT_MAX, INT_MAX, {0, 1}), Fails::Invalid},
        {"RLE picture far larger than its data", rle(20000, 20000, {0, 1}), Fails::Invalid},
        {"RLE run past the row", rle(4, 2, {5, 1, 0, 1}), Fails::Invalid},
        {"RLE runs adding up past the row", rle(4, 2, {3, 1, 2, 1, 0, 1}), Fails::Invalid},
        {"RLE absolute run past the row", rle(2, 1, {0, 3, 1, 1, 1, 0, 0, 1}), Fails::Invalid},
        {"RLE run below the last row", rle(2, 1, {2, 1, 0, 0, 1, 1, 0, 1}), Fails::Invalid},
        {"RLE end of line below the last row", rle(2, 1, {0, 0, 0, 0, 0, 1}), Fails::Invalid},
        {"RLE delta past the row", rle(4, 2, {0, 2, 5, 0, 0, 1}), Fails::Invalid},
        {"RLE delta past the picture", rle(4, 2, {0, 2, 0, 3, 0, 1}), Fails::Invalid},
        {"RLE4 run past the row", bmpBytes(rleFixture(4, 3, 1, {4, 0x11, 0, 1})), Fails::Invalid},
        {"RLE data ends in a run", rle(4, 2, {4, 1, 0}), Fails::Read},
        {"RLE data ends in an absolute run", rle(4, 2, {0, 4, 1, 1}), Fails::Read},
        {"RLE data ends in a delta", rle(4, 2, {0, 2, 1}), Fails::Read},
        {"RLE data ends before the picture", rle(4, 2, {4, 1, 0, 0}), Fails::Read},
        {"RLE without data", rle(4, 2, {}), Fails::Read},
    };
    for (const FailureCase& c : cases) expectFailure(c);
}

TEST(BmpReader, RunLengthPictureWithinTheBoundDecodes) {
    // 2 bytes of data may still describe a picture of kRleMaxPixels pixels, all black.
    const Bitmap bitmap = readBmp(bmpBytes(rleFixture(8, 4096, 4096, {0, 1})));
    ASSERT_EQ(bitmap.width(), 4096);
    ASSERT_EQ(bitmap.height(), 4096);
    EXPECT_EQ(bitmap.row(4095)[3 * 4095 + 2], 0);
}

}  // namespace
}  // namespace bmputil
