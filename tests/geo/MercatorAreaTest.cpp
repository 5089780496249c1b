// The area resampled from Web Mercator tiles: every kind of tile a service sends gives its colour over white.

#include "geo/MercatorArea.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "common/GdalFixtures.h"
#include "common/TempFolder.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

constexpr int kZoom = 10, kX0 = 900, kY0 = 400;

double longitudeOf(int x) {
    return x / std::ldexp(1.0, kZoom) * 360.0 - 180.0;
}
double latitudeOf(int y) {
    return std::atan(std::sinh(std::numbers::pi * (1.0 - 2.0 * y / std::ldexp(1.0, kZoom)))) * 180.0 /
           std::numbers::pi;
}

// A flat tile of `bands` bands with `values`, and a colour table when `table` holds entries.
void writeTile(const std::string& path, int size, std::vector<double> values,
               std::vector<GDALColorEntry> table = {}) {
    const int bands = static_cast<int>(values.size());
    Raster raster = blankRaster(size, size, bands);
    for (int b = 0; b < bands; ++b)
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) raster.at(b, x, y) = values[static_cast<std::size_t>(b)];
    RasterSetup setup = {};
    if (!table.empty())
        setup = [table](GDALDatasetH dataset) {
            GDALColorTableH colours = GDALCreateColorTable(GPI_RGB);
            for (std::size_t i = 0; i < table.size(); ++i)
                GDALSetColorEntry(colours, static_cast<int>(i), &table[i]);
            GDALSetRasterColorTable(GDALGetRasterBand(dataset, 1), colours);
            GDALDestroyColorTable(colours);
        };
    else if (bands == 2)
        setup = colourInterpretations({GCI_GrayIndex, GCI_AlphaBand});
    else if (bands == 4)
        setup = colourInterpretations({GCI_RedBand, GCI_GreenBand, GCI_BlueBand, GCI_AlphaBand});
    writeRaster(path, "PNG", raster, {}, setup);
}

TEST(MercatorArea, EveryKindOfTileGivesItsColourOverWhite) {
    TempFolder folder;
    const auto file = [&](const char* name) { return (folder.path() / name).string(); };
    writeTile(file("rgb.png"), 256, {255, 0, 0});
    writeTile(
        file("palette.png"), 256, {5},
        {{0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 0, 0, 255}, {0, 128, 255, 255}});
    writeTile(file("grey.png"), 256, {100});
    writeTile(file("clear.png"), 256, {0, 0});
    writeTile(file("half.png"), 256, {0, 0, 0, 128});
    MercatorTiles tiles{kZoom,
                        kX0,
                        kY0,
                        3,
                        2,
                        {file("rgb.png"), file("palette.png"), file("grey.png"), file("clear.png"),
                         file("half.png"), std::nullopt},
                        folder.path().string()};
    const Edges area{latitudeOf(kY0), longitudeOf(kX0), latitudeOf(kY0 + 2), longitudeOf(kX0 + 3)};
    const auto source = mercatorArea(tiles, area, 60, 40);
    ASSERT_EQ(source->width(), 60);
    ASSERT_EQ(source->height(), 40);
    const SourceBand band = source->band(0, 40);
    const struct {
        const char* tile;
        std::uint8_t blue, green, red;
    } cases[] = {
        {"rgb", 0, 0, 255},       {"palette", 255, 128, 0}, {"grey", 100, 100, 100},
        {"clear", 255, 255, 255}, {"half", 127, 127, 127},  {"missing", 255, 255, 255},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(cases[i].tile);
        const std::uint8_t* pixel = band.row(20 * (i / 3) + 10) + (20 * (i % 3) + 10) * 3;
        EXPECT_EQ(pixel[0], cases[i].blue);
        EXPECT_EQ(pixel[1], cases[i].green);
        EXPECT_EQ(pixel[2], cases[i].red);
    }
}

TEST(MercatorArea, TileOfAnotherSizeIsNamed) {
    TempFolder folder;
    const std::string big = (folder.path() / "big.png").string(),
                      small = (folder.path() / "small.png").string();
    writeTile(big, 256, {1, 2, 3});
    writeTile(small, 128, {1, 2, 3});
    MercatorTiles tiles{kZoom, kX0, kY0, 2, 1, {big, small}, folder.path().string()};
    const Edges area{latitudeOf(kY0), longitudeOf(kX0), latitudeOf(kY0 + 1), longitudeOf(kX0 + 2)};
    const auto source = mercatorArea(tiles, area, 40, 20);
    try {
        source->band(0, 20);
        FAIL() << "no error";
    } catch (const EPictureRead& error) {
        EXPECT_NE(error.message(Language::English).find("small.png"), std::string::npos)
            << error.message(Language::English);
    }
}

}  // namespace
}  // namespace bmputil
