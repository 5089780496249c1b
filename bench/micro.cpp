// Micro-benchmarks of the hot loops behind a tile run: cutting a tile out of the source rows, encoding a
// 1200-pixel row at each depth, dithering rows into a colour table, and decoding a BMP held in memory; the
// fit of a picture to its control points, and the search for the crossings of its printed lines.
//
//   bmputil_micro [--benchmark_filter=REGEX]

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "geo/PointFit.h"
#include "mapgen/TileGrid.h"
#include "mapgen/TileWriter.h"
#include "picture/AdaptivePalette.h"
#include "picture/Bitmap.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"
#include "picture/Ditherer.h"
#include "picture/NearestColour.h"
#include "picture/Palette.h"
#include "picture/Picture.h"
#include "picture/RowEncoder.h"
#include "picture/TileDepth.h"
#include "picture/TileSource.h"
#include "snap/Crossings.h"

namespace bmputil {
namespace {

constexpr int kRowWidth = 1200;

// Map-like colours: long runs of a few tints broken by short dark strokes, so that lookup tables see
// both repeated and varied pixels.
std::vector<std::uint8_t> sampleRow(int width, int seed) {
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        const int band = (x + seed) / 37 % 5;
        const bool stroke = (x * 7 + seed) % 53 < 3;
        const auto shade = static_cast<std::uint8_t>(120 + band * 25 + (x % 37));
        std::uint8_t* p = bgr.data() + static_cast<std::size_t>(x) * 3;
        p[0] = stroke ? 30 : shade;
        p[1] = stroke ? 30 : static_cast<std::uint8_t>(255 - shade / 2);
        p[2] = stroke ? 34 : static_cast<std::uint8_t>(band == 4 ? 255 : shade / 2 + 60);
    }
    return bgr;
}

Bitmap samplePicture(int width, int height) {
    Bitmap picture(width, height);
    for (int y = 0; y < height; ++y) {
        const std::vector<std::uint8_t> row = sampleRow(width, y);
        std::memcpy(picture.row(y), row.data(), row.size());
    }
    return picture;
}

// A whole BMP file of the picture at `depth`, encoded by the engine's own writer.
std::vector<std::byte> bmpFile(const Bitmap& picture, TileDepth depth) {
    const std::vector<std::uint8_t> bytes = encodeBmp(picture, depth);
    std::vector<std::byte> file(bytes.size());
    std::memcpy(file.data(), bytes.data(), bytes.size());
    return file;
}

// One edge tile (picture columns on the left, white beyond) cut from a band of the picture and encoded
// into its file buffer by the tile writer (argument: bits per pixel). At 24 bits this is row extraction
// alone: copies and white fill, no colour work. A tile this large is shared with the writer's helper
// thread, so the time is wall time.
void BM_EncodeTile(benchmark::State& state) {
    const auto depth = static_cast<TileDepth>(state.range(0));
    const int tileWidth = kRowWidth, tileHeight = 900;
    const Picture picture(samplePicture(tileWidth * 2 - 200, tileHeight));
    PictureSource source(picture);
    const TileGrid grid = tileGridFor(picture.width(), picture.height(), 2, 1);
    const Rect rect = sourceRectOf(grid, 0, 1, picture.width(), picture.height());
    const RowEncoder encoder(depth);
    TileWriter writer(encoder, tileWidth, tileHeight);
    for (auto _ : state) {
        writer.encode(source.band(rect.top, rect.height()), rect.left, rect.right);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * tileWidth * tileHeight);
}
BENCHMARK(BM_EncodeTile)->Arg(24)->Arg(16)->Arg(8)->Arg(4)->Arg(1)->UseRealTime();

// One 1200-pixel row through the encoder of each depth (argument: bits per pixel).
void BM_EncodeRow(benchmark::State& state) {
    const auto depth = static_cast<TileDepth>(state.range(0));
    const RowEncoder encoder(depth);
    const std::vector<std::uint8_t> bgr = sampleRow(kRowWidth, 0);
    std::vector<std::uint8_t> out(rowStride(kRowWidth, bitsPerPixel(depth)));
    for (auto _ : state) {
        encoder.encode(bgr.data(), kRowWidth, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRowWidth);
}
BENCHMARK(BM_EncodeRow)->Arg(1)->Arg(4)->Arg(8)->Arg(16)->Arg(24);

// Building an encoder, once per tile run: the price of its lookup tables.
void BM_MakeEncoder(benchmark::State& state) {
    const auto depth = static_cast<TileDepth>(state.range(0));
    for (auto _ : state) {
        RowEncoder encoder(depth);
        benchmark::DoNotOptimize(&encoder);
    }
}
BENCHMARK(BM_MakeEncoder)->Arg(1)->Arg(4)->Arg(8)->Arg(16);

// Decoding a 1200 × 900 BMP from memory (argument: bits per pixel of the file, 24 or 8).
void BM_ReadBmp(benchmark::State& state) {
    const auto depth = static_cast<TileDepth>(state.range(0));
    const std::vector<std::byte> file = bmpFile(samplePicture(kRowWidth, 900), depth);
    for (auto _ : state) {
        Bitmap picture = readBmp(file);
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(file.size()));
    state.SetItemsProcessed(state.iterations() * kRowWidth * 900);
}
BENCHMARK(BM_ReadBmp)->Arg(24)->Arg(8);

// Smooth colour under a grain of noise, like a photograph: the dithered colours wander everywhere.
Bitmap photoPicture(int width, int height) {
    Bitmap picture(width, height);
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            noise = noise * 1664525u + 1013904223u;
            for (int c = 0; c < 3; ++c) {
                const int smooth = (x * (c + 1) * 255 / width + y * (3 - c) * 255 / height) / 2;
                const int grain = static_cast<int>(noise >> (8 * c) & 31) - 16;
                picture.row(y)[3 * x + c] = static_cast<std::uint8_t>(std::clamp(smooth + grain, 0, 255));
            }
        }
    return picture;
}

// The 256-colour table (argument 0) or one made for the photograph (1).
std::vector<Rgb> ditherTable(int kind, const Bitmap& photo) {
    if (kind == 0) return {colours256().begin(), colours256().end()};
    ColourHistogram histogram(photo.width(), photo.height());
    for (int y = 0; y < photo.height(); ++y) histogram.addRow(y, photo.row(y));
    return adaptivePalette(histogram, 256);
}

// Dithering 64 rows of 1200 pixels into a table of 256 colours (first argument: the fixed table, 0, or one
// made for the picture, 1), of the map-like picture (second argument 0) or the photograph (1).
void BM_DitherRows(benchmark::State& state) {
    const int rows = 64;
    const Bitmap photo = photoPicture(kRowWidth, rows);
    const Bitmap picture = state.range(1) == 0 ? samplePicture(kRowWidth, rows) : photo;
    Ditherer ditherer(ditherTable(static_cast<int>(state.range(0)), photo), kRowWidth);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kRowWidth));
    for (auto _ : state) {
        for (int y = 0; y < rows; ++y) ditherer.row(picture.row(y), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kRowWidth * rows);
}
BENCHMARK(BM_DitherRows)->Args({0, 0})->Args({0, 1})->Args({1, 0})->Args({1, 1});

// Making the nearest-colour lookup of a 256-colour table, once per dithered run (argument as above).
void BM_MakeNearestColour(benchmark::State& state) {
    const std::vector<Rgb> table = ditherTable(static_cast<int>(state.range(0)), photoPicture(kRowWidth, 64));
    for (auto _ : state) {
        NearestColour nearest(table);
        benchmark::DoNotOptimize(&nearest);
    }
}
BENCHMARK(BM_MakeNearestColour)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 50 control points scattered over a 12000 × 9000 scan turned by 1.5°, each off by up to half a pixel.
std::vector<ControlPoint> scatteredPoints() {
    std::vector<ControlPoint> points;
    const double c = std::cos(1.5 * M_PI / 180), s = std::sin(1.5 * M_PI / 180);
    for (int i = 0; i < 50; ++i) {
        ControlPoint point;
        point.pixelX = 200 + (i * 7919 % 11600), point.pixelY = 200 + (i * 104729 % 8600);
        const double u = c * point.pixelX + s * point.pixelY, v = -s * point.pixelX + c * point.pixelY;
        point.x = 139.5 + u * 2.2e-5, point.y = 35.9 - v * 1.8e-5;
        point.pixelX += (i % 7 - 3) / 6.0, point.pixelY += (i % 5 - 2) / 4.0;
        points.push_back(point);
    }
    return points;
}

// The whole fit through the 50 points: the fit chosen as by default (affine, with the projective tried
// against it), every point's residuals, leave-one-out error and the search for a mistyped one (argument: 0),
// or the same of the kind asked for (1 affine, 2 projective).
void BM_FitPoints(benchmark::State& state) {
    const std::vector<ControlPoint> points = scatteredPoints();
    const std::optional<FitKind> kinds[] = {std::nullopt, FitKind::Affine, FitKind::Projective};
    const std::optional<FitKind> kind = kinds[state.range(0)];
    for (auto _ : state) {
        PointFit fit = fitPoints(points, kind);
        benchmark::DoNotOptimize(fit.rmsePixels);
    }
}
BENCHMARK(BM_FitPoints)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The solve alone, one map through the 50 points in the local frame (argument: 1 affine, 2 projective).
void BM_SolvePoints(benchmark::State& state) {
    const std::vector<ControlPoint> points = scatteredPoints();
    std::vector<Xy> lonLat;
    for (const ControlPoint& point : points) lonLat.push_back({point.x, point.y});
    const LocalFrame frame = LocalFrame::around(lonLat);
    std::vector<FitPoint> fitted;
    for (const ControlPoint& point : points)
        fitted.push_back({{point.pixelX, point.pixelY}, frame.toMetres({point.x, point.y})});
    const FitKind kind = state.range(0) == 1 ? FitKind::Affine : FitKind::Projective;
    for (auto _ : state) {
        auto mapping = solveHomography(kind, fitted);
        benchmark::DoNotOptimize(mapping.get());
    }
}
BENCHMARK(BM_SolvePoints)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// The crossings of a 12000 × 9000 map-like picture with a grid of 3-pixel lines every 750 pixels.
void BM_FindCrossings(benchmark::State& state) {
    Bitmap picture = samplePicture(12000, 9000);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (x % 750 < 3 || y % 750 < 3) std::memset(picture.row(y) + 3 * x, 40, 3);
    for (auto _ : state) {
        const Crossings crossings = findCrossings(picture);
        state.counters["crossings"] = static_cast<double>(crossings.size());
    }
}
BENCHMARK(BM_FindCrossings)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace
}  // namespace bmputil

BENCHMARK_MAIN();
