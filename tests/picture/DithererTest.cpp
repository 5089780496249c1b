#include "picture/Ditherer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace bmputil {
namespace {

using Bytes = std::vector<std::uint8_t>;

const std::vector<Rgb> kBlackWhite = {{0, 0, 0}, {255, 255, 255}};
const std::vector<Rgb> kFour = {{0, 0, 0}, {255, 0, 0}, {0, 0, 255}, {255, 255, 255}};

Bytes flatRow(int width, Rgb colour) {
    Bytes row;
    for (int x = 0; x < width; ++x) row.insert(row.end(), {colour.blue, colour.green, colour.red});
    return row;
}

// Dithers `rows` rows of one colour and returns the mean of each output channel (blue, green, red), the
// values given being indices into `table`.
std::vector<double> meanOfFlatArea(Ditherer& ditherer, const std::vector<Rgb>& table, int width, int rows,
                                   Rgb colour) {
    std::vector<double> sum(3);
    for (int y = 0; y < rows; ++y) {
        const Bytes row = flatRow(width, colour);
        Bytes indices(static_cast<std::size_t>(width));
        ditherer.row(row.data(), indices.data());
        for (const std::uint8_t index : indices) {
            const Rgb& chosen = table.at(index);
            sum[0] += chosen.blue, sum[1] += chosen.green, sum[2] += chosen.red;
        }
    }
    for (double& s : sum) s /= static_cast<double>(width) * rows;
    return sum;
}

// Flat areas between the table's colours come out with the area's mean colour, in colour and on luminance.
TEST(Ditherer, FlatAreasKeepTheirMeanColour) {
    struct Case {
        std::string name;
        bool blackAndWhite;
        std::vector<Rgb> table;
        Rgb colour;
        std::vector<double> mean;  // blue, green, red
    };
    const std::vector<Case> cases = {
        {"dark grey in black and white", false, kBlackWhite, {64, 64, 64}, {64, 64, 64}},
        {"light grey in black and white", false, kBlackWhite, {200, 200, 200}, {200, 200, 200}},
        {"purple in four colours", false, kFour, {120, 0, 90}, {90, 0, 120}},
        {"pink in four colours", false, kFour, {255, 128, 128}, {128, 128, 255}},
        {"grey on luminance", true, {}, {100, 100, 100}, {100, 100, 100}},
        // Luminance of pure blue is 29/256 of white.
        {"blue on luminance", true, {}, {0, 0, 255}, {29, 29, 29}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Ditherer ditherer = c.blackAndWhite ? Ditherer::blackAndWhite(64) : Ditherer(c.table, 64);
        const std::vector<double> mean =
            meanOfFlatArea(ditherer, c.blackAndWhite ? kBlackWhite : c.table, 64, 64, c.colour);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(mean[channel], c.mean[channel], 1.5) << channel;
    }
}

// Each pixel comes out as the value given for the table entry chosen (as a tile file stores it), never
// another; without values, as the entry's index.
TEST(Ditherer, GivesTheValuesOfTheTableEntries) {
    const int width = 97;
    const Bytes fourValues = {40, 41, 42, 43}, monoValues = {7, 9};
    Ditherer colours(kFour, width, fourValues), plain(kFour, width);
    Ditherer mono = Ditherer::blackAndWhite(width, monoValues);
    for (int y = 0; y < 20; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(),
                       {std::uint8_t(x * 7 + y), std::uint8_t(x * 3 + 5 * y), std::uint8_t(255 - x * 2)});
        Bytes coloured(width), indices(width), grey(width);
        colours.row(row.data(), coloured.data());
        plain.row(row.data(), indices.data());
        mono.row(row.data(), grey.data());
        for (int x = 0; x < width; ++x) {
            ASSERT_LT(indices[x], 4) << y << "," << x;
            EXPECT_EQ(coloured[x], fourValues[indices[x]]) << y << "," << x;
            EXPECT_TRUE(grey[x] == 7 || grey[x] == 9) << y << "," << x;
        }
    }
}

// Areas that already have a table colour carry no error, so they stay exactly as they are: white stays
// white, in colour and on luminance.
TEST(Ditherer, TableColoursStayExact) {
    for (const Rgb& colour : kFour) {
        Ditherer ditherer(kFour, 33);
        const std::vector<double> mean = meanOfFlatArea(ditherer, kFour, 33, 9, colour);
        EXPECT_EQ(mean, (std::vector<double>{double(colour.blue), double(colour.green), double(colour.red)}));
    }
    for (const Rgb& colour : kBlackWhite) {
        Ditherer ditherer = Ditherer::blackAndWhite(33);
        const std::vector<double> mean = meanOfFlatArea(ditherer, kBlackWhite, 33, 9, colour);
        EXPECT_EQ(mean, (std::vector<double>(3, double(colour.red))));
    }
}

// The error runs on from row to row; restart forgets it, so a second picture comes out as if it were the
// first.
TEST(Ditherer, CarriesErrorDownTheRowsUntilRestarted) {
    const int width = 16;
    const Bytes grey = flatRow(width, {90, 90, 90});
    const auto twoRows = [&](Ditherer& ditherer) {
        Bytes first(width), second(width);
        ditherer.row(grey.data(), first.data());
        ditherer.row(grey.data(), second.data());
        first.insert(first.end(), second.begin(), second.end());
        return first;
    };
    Ditherer ditherer(kBlackWhite, width);
    const Bytes fresh = twoRows(ditherer);
    const Bytes carried = twoRows(ditherer);
    ditherer.restart();
    EXPECT_EQ(twoRows(ditherer), fresh);
    EXPECT_NE(carried, fresh);
}

}  // namespace
}  // namespace bmputil
