// A scan and a photo of the sample map, made here: a frame and a graticule every minute drawn on the map,
// then the map scaled, turned by 1.5° and padded white (the scan), or seen through a homography (the
// photo). Placed by a few points at graticule crossings and warped, the graticule must lie within a pixel
// of where latitude and longitude put it on the warped grid.

#include <cpl_conv.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "GeoFixtures.h"
#include "common/TempFolder.h"
#include "geo/ControlPoints.h"
#include "geo/PointWarp.h"
#include "picture/Picture.h"

namespace bmputil {
namespace {

// The map: the sample map's 1000 × 800 pixels span 10 minutes of longitude from 139°40′ and 8 of latitude
// down from 35°48′, 100 pixels a minute.
constexpr int kMapWidth = 1000, kMapHeight = 800;
constexpr double kWest = 139.0 + 40.0 / 60, kNorth = 35.0 + 48.0 / 60, kPixelsPerMinute = 100.0;

// Where a map position (u, v) lands on the fixture, and back.
struct View {
    std::function<Xy(Xy)> toFixture, toMap;
};

View similarity(double degrees, double scaleX, double scaleY, Xy shift) {
    const double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    return {[=](Xy m) {
                const double x = m.x * scaleX, y = m.y * scaleY;
                return Xy{c * x - s * y + shift.x, s * x + c * y + shift.y};
            },
            [=](Xy p) {
                const double x = p.x - shift.x, y = p.y - shift.y;
                return Xy{(c * x + s * y) / scaleX, (-s * x + c * y) / scaleY};
            }};
}

View homography() {
    const std::array<double, 9> h{0.8, 0.12, 80, 0.03, 0.75, 60, 0.00018, 0.00011, 1};
    return {[=](Xy m) {
                const double w = h[6] * m.x + h[7] * m.y + h[8];
                return Xy{(h[0] * m.x + h[1] * m.y + h[2]) / w, (h[3] * m.x + h[4] * m.y + h[5]) / w};
            },
            [=](Xy p) {
                // The inverse by Cramer's rule on the 2 × 2 system the homography gives for (u, v).
                const double a = h[0] - h[6] * p.x, b = h[1] - h[7] * p.x, e = p.x - h[2];
                const double c = h[3] - h[6] * p.y, d = h[4] - h[7] * p.y, f = p.y - h[5];
                const double det = a * d - b * c;
                return Xy{(e * d - b * f) / det, (a * f - e * c) / det};
            }};
}

bool onGraticule(double at) {
    const double off = std::fabs(at - std::round(at / kPixelsPerMinute) * kPixelsPerMinute);
    return off <= 1.5;
}

// The fixture: magenta graticule lines three pixels wide, a dark frame around the map, the sample map's
// pixels elsewhere on the map, white beyond it.
void writeFixture(const std::filesystem::path& path, const View& view, int width, int height) {
    const Picture sample = loadPicture(BMPUTIL_SAMPLE_MAP);
    const Bitmap& map = sample.bitmap();
    writePicture(path, PictureFile{}, width, height, [&](int x, int y) {
        const Xy m = view.toMap({x + 0.5, y + 0.5});
        if (m.x < -8 || m.y < -8 || m.x >= kMapWidth + 8 || m.y >= kMapHeight + 8) return Rgb{255, 255, 255};
        if (m.x < 0 || m.y < 0 || m.x >= kMapWidth || m.y >= kMapHeight) return Rgb{20, 20, 20};
        if (onGraticule(m.x) || onGraticule(m.y)) return Rgb{255, 0, 255};
        const std::uint8_t* pixel = map.row(static_cast<int>(m.y)) + static_cast<int>(m.x) * 3;
        return Rgb{pixel[2], pixel[1], pixel[0]};
    });
}

// A point at the crossing `east` minutes east of the map's west edge and `south` minutes below its top, as
// a user types it: the fixture's pixel and the printed labels in degrees and minutes.
ControlPoint crossing(const View& view, int east, int south) {
    const Xy pixel = view.toFixture({east * kPixelsPerMinute, south * kPixelsPerMinute});
    char text[120];
    std::snprintf(text, sizeof text, "%.6f,%.6f = 35 %d 00 / 139 %d 00", pixel.x, pixel.y, 48 - south,
                  40 + east);
    return parseControlPoint(text);
}

// The largest distance in pixels between a graticule line on the warped picture and where its latitude or
// longitude falls on the warped grid, pixel centres at .5; and how many places were measured.
struct Misplacement {
    double pixels = 0.0;
    int samples = 0;
};

Misplacement measure(WarpedPicture& warped) {
    TileSource& source = *warped.source;
    const int width = source.width(), height = source.height();
    const SourceBand band = source.band(0, height);
    const auto magenta = [&](int x, int y) {
        const std::uint8_t* p = band.row(y) + x * 3;
        return p[1] < 100 && p[0] > 150 && p[2] > 150;
    };
    const Edges& e = warped.edges;
    const double pixelLon = (e.right - e.left) / width, pixelLat = (e.top - e.bottom) / height;
    const auto minutesOff = [](double degrees) {
        const double minutes = degrees * 60;
        return std::fabs(minutes - std::round(minutes));
    };
    Misplacement worst;
    for (int minute = 1; minute < 10; ++minute) {  // meridians, along rows away from the parallels
        const double expected = (kWest + minute / 60.0 - e.left) / pixelLon - 0.5;
        for (int y = 0; y < height; ++y) {
            if (minutesOff(e.top - (y + 0.5) * pixelLat) < 0.15) continue;
            double sum = 0;
            int count = 0;
            for (int x = std::max(0, int(expected) - 12); x < std::min(width, int(expected) + 13); ++x)
                if (magenta(x, y)) sum += x, ++count;
            if (count == 0) continue;
            worst.pixels = std::max(worst.pixels, std::fabs(sum / count - expected));
            ++worst.samples;
        }
    }
    for (int minute = 1; minute < 8; ++minute) {  // parallels, along columns
        const double expected = (e.top - (kNorth - minute / 60.0)) / pixelLat - 0.5;
        for (int x = 0; x < width; ++x) {
            if (minutesOff(e.left + (x + 0.5) * pixelLon) < 0.15) continue;
            double sum = 0;
            int count = 0;
            for (int y = std::max(0, int(expected) - 12); y < std::min(height, int(expected) + 13); ++y)
                if (magenta(x, y)) sum += y, ++count;
            if (count == 0) continue;
            worst.pixels = std::max(worst.pixels, std::fabs(sum / count - expected));
            ++worst.samples;
        }
    }
    return worst;
}

struct Crossing {
    int east, south;
};

TEST(PointWarp, GraticuleLiesWithinAPixelOfWhereItBelongs) {
    const View upright = similarity(0.0, 0.9, 0.85, {40, 30});
    const View scan = similarity(1.5, 0.92, 0.92, {60, 30});
    const View photo = homography();
    const std::vector<Crossing> four{{1, 1}, {9, 1}, {9, 7}, {1, 7}};
    const std::vector<Crossing> five{{1, 1}, {9, 1}, {9, 7}, {1, 7}, {5, 4}};
    const std::vector<Crossing> ten{{1, 1}, {5, 1}, {9, 1}, {2, 3}, {7, 3},
                                    {1, 5}, {5, 5}, {9, 5}, {3, 7}, {8, 7}};
    const struct {
        const char* name;
        const View* view;
        std::vector<Crossing> points;
        std::optional<FitKind> kind;
        FitKind expected;
    } cases[] = {
        {"north-up scan", &upright, {{1, 1}, {9, 7}}, std::nullopt, FitKind::NorthUp},
        {"north-up scan, four points", &upright, four, FitKind::NorthUp, FitKind::NorthUp},
        {"turned scan", &scan, four, std::nullopt, FitKind::Affine},
        {"photo", &photo, five, std::nullopt, FitKind::Projective},
        {"turned scan, polynomial",
         &scan,
         {{1, 1}, {9, 1}, {9, 7}, {1, 7}, {5, 4}, {3, 2}},
         FitKind::Polynomial,
         FitKind::Polynomial},
        {"turned scan, spline", &scan, ten, FitKind::Spline, FitKind::Spline},
    };
    const TempFolder folder;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = folder.path() / "fixture.tif";
        writeFixture(path, *c.view, 1000, 820);
        ControlPointSet set;
        for (const Crossing& at : c.points) set.points.push_back(crossing(*c.view, at.east, at.south));
        const PointFit fit = fitControlPoints(set, c.kind);
        EXPECT_EQ(fit.kind, c.expected) << fit.reason.english;
        EXPECT_LT(fit.rmsePixels, 0.01);
        WarpedPicture warped = openWarpedByPoints(path.string(), fit, Resampling::Bilinear);
        const Misplacement worst = measure(warped);
        EXPECT_GT(worst.samples, 2000);
        EXPECT_LE(worst.pixels, 1.0);
        std::cout << c.name << " (" << fitName(fit.kind) << "): graticule within " << worst.pixels << " px\n";
    }
}

// The photo of the sample map written at `path`, and its projective fit through five graticule crossings.
PointFit writePhotoAndFit(const std::filesystem::path& path) {
    const View photo = homography();
    writeFixture(path, photo, 1000, 820);
    ControlPointSet set;
    for (const Crossing& at : std::vector<Crossing>{{1, 1}, {9, 1}, {9, 7}, {1, 7}, {5, 4}})
        set.points.push_back(crossing(photo, at.east, at.south));
    return fitControlPoints(set, FitKind::Projective);
}

// While it lives, GDAL's warp kernel shares out the rows of every block to its threads, however small.
struct EveryBlockShared {
    EveryBlockShared() { CPLSetConfigOption("WARP_THREAD_CHUNK_SIZE", "0"); }
    ~EveryBlockShared() { CPLSetConfigOption("WARP_THREAD_CHUNK_SIZE", nullptr); }
    EveryBlockShared(const EveryBlockShared&) = delete;
    EveryBlockShared& operator=(const EveryBlockShared&) = delete;
};

// GDAL shares a block's rows out to a thread per core only when the block is large; with that limit lifted,
// each thread works on its own copy of the fit's transformer, and the pixels are those of one thread.
TEST(PointWarp, ThreadsOfTheWarpGiveThePixelsOfOne) {
    const TempFolder folder;
    const auto path = folder.path() / "photo.tif";
    const PointFit fit = writePhotoAndFit(path);
    const auto pixels = [&] {
        WarpedPicture warped = openWarpedByPoints(path.string(), fit, Resampling::Cubic);
        const int width = warped.source->width(), height = warped.source->height();
        const SourceBand band = warped.source->band(0, height);
        std::vector<std::uint8_t> all;
        for (int y = 0; y < height; ++y) all.insert(all.end(), band.row(y), band.row(y) + width * 3);
        return all;
    };
    const std::vector<std::uint8_t> one = pixels();
    std::vector<std::uint8_t> threaded;
    {
        const EveryBlockShared shared;
        threaded = pixels();
    }
    EXPECT_TRUE(threaded == one);
}

// The warp by points on two threads gives the pixels of the warp on one thread, whose kernel shares each
// block's rows out to threads with copies of the fit's transformer (every block, with GDAL's limit lifted).
TEST(PointWarp, TwoThreadsGiveThePixelsOfOne) {
    const TempFolder folder;
    const auto path = folder.path() / "photo.tif";
    const PointFit fit = writePhotoAndFit(path);
    const auto pixels = [&](int threads) {
        setWarpThreads(threads);
        WarpedPicture warped = openWarpedByPoints(path.string(), fit, Resampling::Cubic);
        setWarpThreads(2);
        const int width = warped.source->width(), height = warped.source->height();
        std::vector<std::uint8_t> all;
        for (int top = 0; top < height; top += 150) {  // bands that end inside rows of blocks
            const SourceBand band = warped.source->band(top, std::min(150, height - top));
            for (int y = top; y < top + band.count; ++y)
                all.insert(all.end(), band.row(y), band.row(y) + width * 3);
        }
        return all;
    };
    const std::vector<std::uint8_t> two = pixels(2);
    std::vector<std::uint8_t> one;
    {
        const EveryBlockShared shared;
        one = pixels(1);
    }
    EXPECT_TRUE(two == one);
}

}  // namespace
}  // namespace bmputil
