#include "picture/NearestColour.h"
#include "picture/Palette.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace bmputil {
namespace {

int distance2(Rgb a, Rgb b) {
    const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
    return dr * dr + dg * dg + db * db;
}

// The nearest entry by a search of the whole table, ties to the lower index.
std::size_t searched(const std::vector<Rgb>& table, Rgb colour) {
    std::size_t best = 0;
    for (std::size_t i = 1; i < table.size(); ++i)
        if (distance2(colour, table[i]) < distance2(colour, table[best])) best = i;
    return best;
}

std::uint8_t randomByte(std::mt19937& random) {
    return static_cast<std::uint8_t>(random() & 0xFF);
}

std::vector<Rgb> randomTable(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<Rgb> table;
    for (std::size_t i = 0; i < size; ++i)
        table.push_back({randomByte(random), randomByte(random), randomByte(random)});
    return table;
}

// Colours crowded into one corner of the cube: most cells are far from every entry, and the entries near
// each other compete inside the same cells.
std::vector<Rgb> crowdedTable() {
    std::vector<Rgb> table;
    for (int i = 0; i < 256; ++i)
        table.push_back({static_cast<std::uint8_t>(200 + i % 7), static_cast<std::uint8_t>(210 + i / 7 % 6),
                         static_cast<std::uint8_t>(220 + i / 42)});
    return table;
}

// Pairs of equal colours and colours at equal distance from many others: the lower index must win.
std::vector<Rgb> tiedTable() {
    return {{0, 0, 0},   {100, 100, 100}, {100, 100, 100}, {0, 0, 200},
            {0, 200, 0}, {200, 0, 0},     {0, 0, 0},       {50, 50, 50}};
}

TEST(NearestColour, AgreesWithASearchOfTheWholeTable) {
    struct Case {
        std::string name;
        std::vector<Rgb> table;
    };
    const std::vector<Case> cases = {
        {"one colour", {{12, 34, 56}}},
        {"black and white", {{0, 0, 0}, {255, 255, 255}}},
        {"16 random", randomTable(16, 1)},
        {"256 random", randomTable(256, 2)},
        {"crowded", crowdedTable()},
        {"ties", tiedTable()},
        {"the fixed 256", std::vector<Rgb>(colours256().begin(), colours256().end())},
    };
    std::mt19937 random(3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NearestColour nearest(c.table);
        int failures = 0;
        const auto probe = [&](Rgb colour) {
            const std::size_t expected = searched(c.table, colour);
            const std::uint8_t got = nearest.index(colour.red, colour.green, colour.blue);
            if (got != expected && ++failures <= 5)
                ADD_FAILURE() << "(" << int(colour.red) << ", " << int(colour.green) << ", "
                              << int(colour.blue) << ") gave " << int(got) << ", nearest " << expected;
        };
        // A lattice through every cell, corners included, then random colours between.
        for (int r = 0; r < 256; r += 15)
            for (int g = 0; g < 256; g += 15)
                for (int b = 0; b < 256; b += 15) probe({std::uint8_t(r), std::uint8_t(g), std::uint8_t(b)});
        for (int i = 0; i < 200000; ++i) probe({randomByte(random), randomByte(random), randomByte(random)});
        for (const Rgb& colour : c.table) probe(colour);
    }
}

TEST(NearestColour, RefusesAnEmptyOrOversizedTable) {
    EXPECT_THROW(NearestColour(std::vector<Rgb>{}), std::invalid_argument);
    EXPECT_THROW(NearestColour(std::vector<Rgb>(257)), std::invalid_argument);
}

}  // namespace
}  // namespace bmputil
