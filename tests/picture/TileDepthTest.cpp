/*
 * Tests the depths a tile can be written at and the RowEncoder, which packs a row of
 * blue-green-red pixels into bytes of a depth (encode) or writes the colours those bytes would
 * show (reduce). tileDepthFor maps a bit count to a depth, and colourTable gives the palette of
 * the paletted depths. The tests check the palettes, the nearest-colour choice against a search of
 * the whole table, bit packing and zero padding up to rowStride, the 5-6-5 cut, and that reduce
 * agrees with encode, also when it works in place.
 */
#include "picture/TileDepth.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include "picture/Bitmap.h"
#include "picture/RowEncoder.h"

namespace bmputil {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A row of pixels in the encoders' byte order (blue, green, red).
Bytes bgrRow(const std::vector<Rgb>& colours) {
    // Three bytes per pixel with no row padding, the input that encode and reduce take.
    Bytes row;
    for (const Rgb& c : colours) row.insert(row.end(), {c.blue, c.green, c.red});
    return row;
}

// Encodes into a buffer primed with 0xAA, so that untouched padding shows.
Bytes encodeRow(TileDepth depth, const std::vector<Rgb>& colours) {
    const Bytes bgr = bgrRow(colours);
    const int width = static_cast<int>(colours.size());
    // Filling with 0xAA leaves a visible mark on any byte that encode does not write, so an
    // expected zero in the padding proves encode clears it.
    Bytes out(rowStride(width, bitsPerPixel(depth)), 0xAA);
    RowEncoder(depth).encode(bgr.data(), width, out.data());
    return out;
}

// reduce writes three bytes per pixel at every depth, so one pixel needs three bytes, read back
// from blue-green-red order.
Rgb reduceOne(TileDepth depth, Rgb colour) {
    const Bytes bgr = bgrRow({colour});
    Bytes out(3);
    RowEncoder(depth).reduce(bgr.data(), 1, out.data());
    return {out[2], out[1], out[0]};
}

int distance2(Rgb a, Rgb b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// Channel values that walk the range and hit the midpoints where the nearest level changes.
std::vector<int> probeValues() {
    std::vector<int> values;
    for (int v = 0; v < 256; v += 9) values.push_back(v);
    for (int v : {32, 63, 64, 65, 96, 127, 128, 160, 176, 191, 192, 208, 223, 224, 239, 240, 255})
        values.push_back(v);
    return values;
}

// The sixteen colours in table order. The Pal4 table must equal them, and so must the first
// sixteen entries of the Pal8 table.
const std::array<Rgb, 16> kSixteen = {{{0, 0, 0},
                                       {128, 0, 0},
                                       {0, 128, 0},
                                       {128, 128, 0},
                                       {0, 0, 128},
                                       {128, 0, 128},
                                       {0, 128, 128},
                                       {128, 128, 128},
                                       {192, 192, 192},
                                       {255, 0, 0},
                                       {0, 255, 0},
                                       {255, 255, 0},
                                       {0, 0, 255},
                                       {255, 0, 255},
                                       {0, 255, 255},
                                       {255, 255, 255}}};

// Only 1, 4, 8 and 16 map to depths of their own; 24 and every other value, including 32, 0,
// negatives and the int extremes, give Rgb24.
TEST(TileDepthFor, OnlyFourValuesNameADepthOfTheirOwn) {
    const std::vector<std::pair<int, TileDepth>> cases = {
        {1, TileDepth::Mono1},       {4, TileDepth::Pal4},       {8, TileDepth::Pal8},
        {16, TileDepth::Rgb16},      {24, TileDepth::Rgb24},     {32, TileDepth::Rgb24},
        {0, TileDepth::Rgb24},       {2, TileDepth::Rgb24},      {-8, TileDepth::Rgb24},
        {INT_MIN, TileDepth::Rgb24}, {INT_MAX, TileDepth::Rgb24}};
    for (const auto& [value, depth] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(tileDepthFor(value), depth);
    }
}

// Index 0 is black and 1 is white, so a set mono bit means white; the direct-colour depths have no
// table.
TEST(ColourTable, MonoAndSixteenColoursInFileOrder) {
    const auto mono = colourTable(TileDepth::Mono1);
    ASSERT_EQ(mono.size(), 2u);
    EXPECT_EQ(mono[0], (Rgb{0, 0, 0}));
    EXPECT_EQ(mono[1], (Rgb{255, 255, 255}));

    const auto sixteen = colourTable(TileDepth::Pal4);
    ASSERT_EQ(sixteen.size(), 16u);
    for (int i = 0; i < 16; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(sixteen[i], kSixteen[i]);
    }
    EXPECT_TRUE(colourTable(TileDepth::Rgb16).empty());
    EXPECT_TRUE(colourTable(TileDepth::Rgb24).empty());
}

// Each entry goes into a set, and insert's .second is false for a colour already seen.
TEST(ColourTable, Table256BeginsWithTheSixteenAndHoldsNoDuplicate) {
    const auto table = colourTable(TileDepth::Pal8);
    ASSERT_EQ(table.size(), 256u);
    std::set<std::tuple<int, int, int>> seen;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (i < 16) {
            EXPECT_EQ(table[i], kSixteen[i]) << i;
        }
        EXPECT_TRUE(seen.insert({table[i].red, table[i].green, table[i].blue}).second)
            << "duplicate at " << i;
    }
}

// Every colour of a table is encoded as its own index.
TEST(RowEncoder, TableColoursKeepTheirIndex) {
    // The whole table is encoded as one row. At Pal4, two indices share a byte with the even pixel
    // in the high nibble, so index i is at byte i / 2.
    for (TileDepth depth : {TileDepth::Pal4, TileDepth::Pal8}) {
        const auto table = colourTable(depth);
        const std::vector<Rgb> colours(table.begin(), table.end());
        const Bytes out = encodeRow(depth, colours);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            SCOPED_TRACE(testing::Message() << "depth " << bitsPerPixel(depth) << " index " << i);
            const int index = depth == TileDepth::Pal4 ? (out[i / 2] >> (i % 2 == 0 ? 4 : 0)) & 0xF : out[i];
            EXPECT_EQ(index, static_cast<int>(i));
            EXPECT_EQ(reduceOne(depth, colours[i]), colours[i]);
        }
    }
}

// Against a search of the whole table: the same smallest squared distance, and for the sixteen colours the
// lowest index among equally near ones.
TEST(RowEncoder, PalettedDepthsPickTheNearestColour) {
    const std::vector<int> values = probeValues();
    for (TileDepth depth : {TileDepth::Pal4, TileDepth::Pal8}) {
        const auto table = colourTable(depth);
        const RowEncoder encoder(depth);
        int failures = 0;
        // The reference search replaces its answer only on a strictly smaller distance, so ties go
        // to the lower index. Pal4 must match that index exactly; Pal8 only needs an entry at the
        // same distance.
        for (int r : values)
            for (int g : values)
                for (int b : values) {
                    const Rgb colour{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)};
                    std::size_t best = 0;
                    for (std::size_t i = 1; i < table.size(); ++i)
                        if (distance2(colour, table[i]) < distance2(colour, table[best])) best = i;
                    const std::uint8_t bgr[3] = {colour.blue, colour.green, colour.red};
                    // Four bytes hold one pixel at every depth, and Pal8's one-pixel stride is
                    // four. At Pal4 the pixel is in out[0]'s high nibble.
                    std::uint8_t out[4] = {};
                    encoder.encode(bgr, 1, out);
                    const std::size_t got = depth == TileDepth::Pal4 ? out[0] >> 4 : out[0];
                    const bool ok = depth == TileDepth::Pal4
                                        ? got == best
                                        : distance2(colour, table[got]) == distance2(colour, table[best]);
                    // Failures after the fifth are counted but not reported, which keeps the
                    // output short over almost a hundred thousand probes.
                    if (!ok && ++failures <= 5)
                        ADD_FAILURE() << "depth " << bitsPerPixel(depth) << " (" << r << ", " << g << ", "
                                      << b << ") gave " << got << ", nearest " << best;
                }
    }
}

// Only pure white is white: no threshold, no dithering.
TEST(RowEncoder, MonoKeepsOnlyPureWhite) {
    // 0x80 is the high bit alone: one pixel sits in the top bit, and 1 is white.
    const std::vector<std::pair<Rgb, bool>> cases = {
        {{255, 255, 255}, true},  {{254, 255, 255}, false}, {{255, 254, 255}, false},
        {{255, 255, 254}, false}, {{211, 211, 211}, false},  // light grey
        {{255, 255, 224}, false},                            // pale yellow
        {{0, 0, 0}, false},
    };
    for (const auto& [colour, white] : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(colour.red) << "," << int(colour.green) << "," << int(colour.blue));
        EXPECT_EQ(encodeRow(TileDepth::Mono1, {colour})[0], white ? 0x80 : 0x00);
        const Rgb shown = white ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
        EXPECT_EQ(reduceOne(TileDepth::Mono1, colour), shown);
    }
}

// Rows of a few pixels: the leftmost pixel in the high bits, and zero bytes up to the stride.
TEST(RowEncoder, PacksPixelsLeftmostFirstAndZeroesThePadding) {
    const Rgb w{255, 255, 255}, k{0, 0, 0}, red{255, 0, 0}, lime{0, 255, 0}, blue{0, 0, 255};
    struct Case {
        TileDepth depth;
        std::vector<Rgb> pixels;
        Bytes expected;
    };
    // Mono: w k w w k k k w gives bits 10110001 = 0xB1, then w k gives 0x80, padded to 4 bytes; 33
    // pixels need one bit more than 4 bytes, so 8. Pal4: red 9, lime 10 and blue 12 give 0x9A,
    // 0xC0. Rgb16 words are stored low byte first: 0xF800 becomes 00 F8. The 6 bytes of Rgb16 and
    // Rgb24 are padded to 8.
    const std::vector<Case> cases = {
        {TileDepth::Mono1, {w, k, w, w, k, k, k, w, w, k}, {0xB1, 0x80, 0, 0}},
        {TileDepth::Mono1, {w}, {0x80, 0, 0, 0}},
        {TileDepth::Mono1, std::vector<Rgb>(33, w), {0xFF, 0xFF, 0xFF, 0xFF, 0x80, 0, 0, 0}},
        {TileDepth::Pal4, {red, lime, blue}, {0x9A, 0xC0, 0, 0}},
        {TileDepth::Pal4, {w, k, w, k, w, k, w, k}, {0xF0, 0xF0, 0xF0, 0xF0}},
        {TileDepth::Pal8, {red, lime, blue, w, k}, {9, 10, 12, 15, 0, 0, 0, 0}},
        {TileDepth::Rgb16, {red, lime, blue}, {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0, 0}},
        {TileDepth::Rgb24, {red, blue}, {0, 0, 255, 255, 0, 0, 0, 0}},
        {TileDepth::Rgb24, {{1, 2, 3}}, {3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "depth " << bitsPerPixel(c.depth) << ", width " << c.pixels.size());
        EXPECT_EQ(encodeRow(c.depth, c.pixels), c.expected);
    }
}

// 5-6-5 keeps the high bits of each channel; the colour shown is the nearest 8-bit value of each.
TEST(RowEncoder, SixteenBitsCutEachChannel) {
    struct Case {
        Rgb colour;
        std::uint16_t word;
        Rgb shown;
    };
    // Each channel keeps its top 5, 6 or 5 bits, and is shown as level × 255 / max, rounded. For
    // 200, 100, 50 the levels are 25, 25 and 6, so the word is 0xCB26, shown as 205.6 → 206, 101.2
    // → 101 and 49.4 → 49. For 24, 44, 24 the levels 3 and 11 give 24.7 → 25 and 44.5 → 45.
    const std::vector<Case> cases = {
        {{255, 255, 255}, 0xFFFF, {255, 255, 255}},
        {{0, 0, 0}, 0x0000, {0, 0, 0}},
        {{7, 3, 7}, 0x0000, {0, 0, 0}},
        {{8, 4, 8}, 0x0821, {8, 4, 8}},
        {{248, 0, 0}, 0xF800, {255, 0, 0}},
        {{0, 252, 0}, 0x07E0, {0, 255, 0}},
        {{0, 0, 248}, 0x001F, {0, 0, 255}},
        {{200, 100, 50}, 0xCB26, {206, 101, 49}},
        {{128, 128, 128}, 0x8410, {132, 130, 132}},
        {{24, 44, 24}, 0x1963, {25, 45, 25}},  // rounded, not the high bits repeated (24, 44, 24)
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue));
        const Bytes out = encodeRow(TileDepth::Rgb16, {c.colour});
        // The word is rebuilt from the two bytes, low byte first.
        EXPECT_EQ(out[0] | out[1] << 8, c.word);
        EXPECT_EQ(reduceOne(TileDepth::Rgb16, c.colour), c.shown);
    }
}

// What reduce shows is what encode wrote: re-encoding the reduced row gives the same bytes, and reducing it
// again changes nothing. The row repeats colours, so a stale reused answer would show too.
TEST(RowEncoder, ReduceShowsWhatEncodeWrites) {
    // Colours from the probe values, then the last one repeated, two equal pale colours in a row
    // and a near-black.
    std::vector<Rgb> colours;
    for (int v : probeValues())
        colours.push_back({std::uint8_t(v), std::uint8_t(255 - v), std::uint8_t(v / 2)});
    colours.push_back(colours.back());
    colours.push_back({240, 240, 230});
    colours.push_back({240, 240, 230});
    colours.push_back({0, 0, 1});
    const int width = static_cast<int>(colours.size());
    const Bytes bgr = bgrRow(colours);
    for (TileDepth depth :
         {TileDepth::Mono1, TileDepth::Pal4, TileDepth::Pal8, TileDepth::Rgb16, TileDepth::Rgb24}) {
        SCOPED_TRACE(bitsPerPixel(depth));
        const RowEncoder encoder(depth);
        Bytes shown(bgr.size()), again(bgr.size());
        encoder.reduce(bgr.data(), width, shown.data());
        // Reducing a reduced row must change nothing.
        encoder.reduce(shown.data(), width, again.data());
        EXPECT_EQ(again, shown);
        const std::size_t stride = rowStride(width, bitsPerPixel(depth));
        Bytes fromSource(stride), fromShown(stride);
        encoder.encode(bgr.data(), width, fromSource.data());
        encoder.encode(shown.data(), width, fromShown.data());
        EXPECT_EQ(fromShown, fromSource);
        Bytes inPlace = bgr;
        // The same buffer is both input and output, so reduce must give the same result when
        // working in place.
        encoder.reduce(inPlace.data(), width, inPlace.data());
        EXPECT_EQ(inPlace, shown);
    }
}

}  // namespace
}  // namespace bmputil
