#include "picture/AdaptivePalette.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "picture/Palette.h"

namespace bmputil {
namespace {

using Pixel = std::function<Rgb(int x, int y)>;

// The histogram of a picture made pixel by pixel, reading only the rows it samples.
ColourHistogram histogramOf(int width, int height, const Pixel& pixel) {
    ColourHistogram histogram(width, height);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        if (!histogram.wantsRow(y)) continue;
        for (int x = 0; x < width; ++x) {
            const Rgb c = pixel(x, y);
            const std::size_t at = static_cast<std::size_t>(x) * 3;
            row[at] = c.blue, row[at + 1] = c.green, row[at + 2] = c.red;
        }
        histogram.addRow(y, row.data());
    }
    return histogram;
}

bool holds(const std::vector<Rgb>& table, Rgb colour) {
    return std::find(table.begin(), table.end(), colour) != table.end();
}

int distance2(Rgb a, Rgb b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// Mean squared error of a picture shown in the nearest colours of a table.
double meanError(int width, int height, const Pixel& pixel, const std::vector<Rgb>& table) {
    double sum = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int best = 1 << 30;
            for (const Rgb& entry : table) best = std::min(best, distance2(pixel(x, y), entry));
            sum += best;
        }
    return sum / (static_cast<double>(width) * height);
}

// A picture of a few colours, none of them white: they all come out exactly, in their channels, and white
// is added; the table has the size asked for.
TEST(AdaptivePalette, KeepsTheFewColoursOfAPictureAndAddsWhite) {
    const std::vector<Rgb> colours = {{10, 100, 200}, {200, 30, 40}, {0, 0, 0}, {90, 90, 90}, {250, 250, 5}};
    const Pixel stripes = [&](int x, int y) { return colours[static_cast<std::size_t>((x / 3 + y) % 5)]; };
    for (int size : {16, 256}) {
        SCOPED_TRACE(size);
        const std::vector<Rgb> table = adaptivePalette(histogramOf(40, 30, stripes), size);
        EXPECT_EQ(table.size(), static_cast<std::size_t>(size));
        for (const Rgb& c : colours)
            EXPECT_TRUE(holds(table, c)) << int(c.red) << "," << int(c.green) << "," << int(c.blue);
        EXPECT_TRUE(holds(table, {255, 255, 255}));
    }
}

// White is in the table even where the picture has many colours and no white at all, and where it has no
// pixels.
TEST(AdaptivePalette, AlwaysHoldsWhite) {
    const Pixel dark = [](int x, int y) {
        return Rgb{std::uint8_t(x % 128), std::uint8_t(y % 128), std::uint8_t((x + y) % 128)};
    };
    for (int size : {2, 16, 256}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(holds(adaptivePalette(histogramOf(300, 200, dark), size), {255, 255, 255}));
        EXPECT_TRUE(holds(adaptivePalette(histogramOf(0, 0, dark), size), {255, 255, 255}));
    }
}

// A large picture is sampled, yet a one-pixel grid of red lines on blue, eight pixels apart, still gets
// its colour into the table.
TEST(AdaptivePalette, SamplingStillFindsThinLines) {
    const Pixel grid = [](int x, int y) {
        return x % 8 == 0 || y % 8 == 0 ? Rgb{220, 20, 20} : Rgb{20, 40, 160};
    };
    const std::vector<Rgb> table = adaptivePalette(histogramOf(6000, 6000, grid), 16);
    EXPECT_TRUE(holds(table, {220, 20, 20}));
    EXPECT_TRUE(holds(table, {20, 40, 160}));
}

// On smooth photographic colour the adapted tables are much closer than the fixed ones.
TEST(AdaptivePalette, BeatsTheFixedTablesOnSmoothColour) {
    const Pixel sky = [](int x, int y) {
        return Rgb{std::uint8_t(60 + x / 2), std::uint8_t(120 + y / 3), std::uint8_t(200 + (x + y) / 10)};
    };
    const auto fixed16 = sixteenColours();
    const auto fixed256 = colours256();
    const ColourHistogram histogram = histogramOf(160, 120, sky);
    EXPECT_LT(meanError(160, 120, sky, adaptivePalette(histogram, 16)) * 4,
              meanError(160, 120, sky, {fixed16.begin(), fixed16.end()}));
    EXPECT_LT(meanError(160, 120, sky, adaptivePalette(histogram, 256)) * 4,
              meanError(160, 120, sky, {fixed256.begin(), fixed256.end()}));
}

}  // namespace
}  // namespace bmputil
