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

// Dithers `rows` rows of one colour and returns the mean of each output channel (blue, green, red).
std::vector<double> meanOfFlatArea(Ditherer& ditherer, int width, int rows, Rgb colour) {
    std::vector<double> sum(3);
    for (int y = 0; y < rows; ++y) {
        Bytes row = flatRow(width, colour);
        ditherer.row(row.data(), row.data());
        for (std::size_t i = 0; i < row.size(); ++i) sum[i % 3] += row[i];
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
        const std::vector<double> mean = meanOfFlatArea(ditherer, 64, 64, c.colour);
        for (int channel = 0; channel < 3; ++channel)
            EXPECT_NEAR(mean[channel], c.mean[channel], 1.5) << channel;
    }
}

// Every pixel of the output is a colour of the table, so the tile encoder finds it exactly.
TEST(Ditherer, GivesOnlyTableColours) {
    const int width = 97;
    Ditherer colours(kFour, width);
    Ditherer mono = Ditherer::blackAndWhite(width);
    for (int y = 0; y < 20; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x)
            row.insert(row.end(),
                       {std::uint8_t(x * 7 + y), std::uint8_t(x * 3 + 5 * y), std::uint8_t(255 - x * 2)});
        Bytes coloured(row.size()), grey(row.size());
        colours.row(row.data(), coloured.data());
        mono.row(row.data(), grey.data());
        for (int x = 0; x < width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x) * 3;
            const Rgb c{coloured[at + 2], coloured[at + 1], coloured[at]};
            EXPECT_NE(std::find(kFour.begin(), kFour.end(), c), kFour.end()) << y << "," << x;
            EXPECT_TRUE(grey[at] == grey[at + 1] && grey[at] == grey[at + 2] &&
                        (grey[at] == 0 || grey[at] == 255))
                << y << "," << x;
        }
    }
}

// Areas that already have a table colour carry no error, so they stay exactly as they are: white stays
// white, in colour and on luminance.
TEST(Ditherer, TableColoursStayExact) {
    for (const Rgb& colour : kFour) {
        Ditherer ditherer(kFour, 33);
        const std::vector<double> mean = meanOfFlatArea(ditherer, 33, 9, colour);
        EXPECT_EQ(mean, (std::vector<double>{double(colour.blue), double(colour.green), double(colour.red)}));
    }
    for (const Rgb& colour : kBlackWhite) {
        Ditherer ditherer = Ditherer::blackAndWhite(33);
        const std::vector<double> mean = meanOfFlatArea(ditherer, 33, 9, colour);
        EXPECT_EQ(mean, (std::vector<double>(3, double(colour.red))));
    }
}

// The error runs on from row to row; restart forgets it, so a second picture comes out as if it were the
// first.
TEST(Ditherer, CarriesErrorDownTheRowsUntilRestarted) {
    const int width = 16;
    const Bytes grey = flatRow(width, {90, 90, 90});
    const auto twoRows = [&](Ditherer& ditherer) {
        Bytes first(grey.size()), second(grey.size());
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
