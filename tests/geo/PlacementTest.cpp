// Where the viewer puts the tiles of a UTM map: it interpolates latitude and longitude straight between the
// corners in mapinfo.dat. A graticule drawn into a UTM picture from exact coordinates must land, after the
// warp and the cut, where that interpolation says; without the warp it does not.

#include <ogr_spatialref.h>

#include <cmath>
#include <iostream>
#include <memory>
#include <sstream>

#include "GeoFixtures.h"
#include "common/ExpectThrow.h"
#include "common/TempFolder.h"
#include "geo/Crs.h"
#include "mapgen/PreparedRun.h"
#include "support/NumberText.h"

namespace bmputil {
namespace {

constexpr double kSpacing = 0.01;  // degrees between graticule lines
constexpr double kPixelMetres = 5.0;
constexpr int kWidth = 1200, kHeight = 1000, kCols = 3, kRows = 3;
constexpr std::array<double, 6> kPlacement{700000.0, kPixelMetres, 0.0, 3900000.0, 0.0, -kPixelMetres};

// Latitude and longitude of every pixel centre of the UTM picture, row by row.
std::vector<std::array<double, 2>> latLonOfPixels() {
    OGRSpatialReference utm, wgs84;
    utm.importFromEPSG(32654);
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    utm.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&utm, &wgs84));
    std::vector<std::array<double, 2>> latLon;
    std::vector<double> x(kWidth), y(kWidth);
    for (int row = 0; row < kHeight; ++row) {
        for (int col = 0; col < kWidth; ++col) {
            x[static_cast<std::size_t>(col)] = kPlacement[0] + (col + 0.5) * kPixelMetres;
            y[static_cast<std::size_t>(col)] = kPlacement[3] - (row + 0.5) * kPixelMetres;
        }
        EXPECT_TRUE(transform->Transform(kWidth, x.data(), y.data()));
        for (int col = 0; col < kWidth; ++col)
            latLon.push_back({y[static_cast<std::size_t>(col)], x[static_cast<std::size_t>(col)]});
    }
    return latLon;
}

// How far `degrees` lies from the nearest graticule line, in degrees.
double offLine(double degrees) {
    return std::fabs(degrees - std::round(degrees / kSpacing) * kSpacing);
}

// Black where a pixel centre lies within a pixel of a graticule line, white elsewhere.
void writeGraticule(const std::filesystem::path& path) {
    const auto latLon = latLonOfPixels();
    const double pixelLat = kPixelMetres / 110900.0, pixelLon = kPixelMetres / 91000.0;  // at 35°N
    writeGeoTiff(path, kWidth, kHeight, 32654, kPlacement, [&](int x, int y) {
        const auto& [lat, lon] = latLon[static_cast<std::size_t>(y) * kWidth + static_cast<std::size_t>(x)];
        const bool line = offLine(lat) < pixelLat || offLine(lon) < pixelLon;
        return line ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
    });
}

// The tiles of a run put back together, and the twelve lines of its mapinfo.dat.
struct CutMap {
    Bitmap stitched;
    double top = 0, left = 0, bottom = 0, right = 0;

    bool dark(int x, int y) const { return stitched.row(y)[x * 3 + 1] < 128; }
    // Picture position of a latitude or longitude by mapinfo.dat's straight interpolation, pixel centres at
    // .5.
    double columnOf(double lon) const { return (lon - left) / (right - left) * stitched.width() - 0.5; }
    double rowOf(double lat) const { return (top - lat) / (top - bottom) * stitched.height() - 0.5; }
};

CutMap readCut(const std::filesystem::path& folder) {
    std::istringstream lines(readFile(folder / "mapinfo.dat"));
    std::vector<std::string> line(12);
    for (std::string& text : line) std::getline(lines, text);
    CutMap cut;
    cut.top = std::stod(line[5]), cut.left = std::stod(line[6]);
    cut.bottom = std::stod(line[7]), cut.right = std::stod(line[8]);
    const int tileWidth = std::stoi(line[9]), tileHeight = std::stoi(line[10]);
    cut.stitched = Bitmap(tileWidth * kCols, tileHeight * kRows);
    for (int tile = 0; tile < kCols * kRows; ++tile) {
        const Picture picture = loadPicture((folder / (std::to_string(tile) + ".bmp")).string());
        for (int y = 0; y < tileHeight; ++y)
            std::copy_n(picture.bitmap().row(y), tileWidth * 3,
                        cut.stitched.row(tile / kCols * tileHeight + y) + tile % kCols * tileWidth * 3);
    }
    return cut;
}

// The largest distance between a graticule line drawn in the tiles and where the interpolation puts it, in
// pixels and in metres. Each meridian is looked for along rows, each parallel along columns, away from the
// crossings; the drawn line's position is the middle of its dark pixels near the expected place.
struct Misplacement {
    double pixels = 0, metres = 0;
    int samples = 0;
};

void measureMeridians(const CutMap& cut, Misplacement& worst) {
    const double metresPerDegree = 111320.0 * std::cos(35.2 * M_PI / 180.0);
    for (double lon = std::ceil(cut.left / kSpacing) * kSpacing; lon < cut.right; lon += kSpacing) {
        const double expected = cut.columnOf(lon);
        for (int y = 0; y < cut.stitched.height(); ++y) {
            const double lat = cut.top - (y + 0.5) / cut.stitched.height() * (cut.top - cut.bottom);
            if (offLine(lat) < 0.002) continue;  // near a parallel
            double sum = 0;
            int count = 0;
            for (int x = std::max(0, int(expected) - 60);
                 x < std::min(cut.stitched.width(), int(expected) + 60); ++x)
                if (cut.dark(x, y)) sum += x, ++count;
            if (count == 0) continue;  // outside the map
            const double off = std::fabs(sum / count - expected);
            worst.pixels = std::max(worst.pixels, off);
            worst.metres =
                std::max(worst.metres, off * (cut.right - cut.left) / cut.stitched.width() * metresPerDegree);
            ++worst.samples;
        }
    }
}

void measureParallels(const CutMap& cut, Misplacement& worst) {
    for (double lat = std::ceil(cut.bottom / kSpacing) * kSpacing; lat < cut.top; lat += kSpacing) {
        const double expected = cut.rowOf(lat);
        for (int x = 0; x < cut.stitched.width(); ++x) {
            const double lon = cut.left + (x + 0.5) / cut.stitched.width() * (cut.right - cut.left);
            if (offLine(lon) < 0.002) continue;  // near a meridian
            double sum = 0;
            int count = 0;
            for (int y = std::max(0, int(expected) - 60);
                 y < std::min(cut.stitched.height(), int(expected) + 60); ++y)
                if (cut.dark(x, y)) sum += y, ++count;
            if (count == 0) continue;
            const double off = std::fabs(sum / count - expected);
            worst.pixels = std::max(worst.pixels, off);
            worst.metres =
                std::max(worst.metres, off * (cut.top - cut.bottom) / cut.stitched.height() * 110900.0);
            ++worst.samples;
        }
    }
}

Misplacement misplacement(const std::filesystem::path& folder) {
    const CutMap cut = readCut(folder);
    Misplacement worst;
    measureMeridians(cut, worst);
    measureParallels(cut, worst);
    return worst;
}

MapRequest requestFor(const std::filesystem::path& picture, const std::filesystem::path& folder) {
    MapRequest request;
    request.source = SinglePicture{picture.string()};
    request.cols = countOf(std::to_string(kCols));
    request.rows = countOf(std::to_string(kRows));
    request.depth = TileDepth::Rgb24;
    request.folder = folder;
    return request;
}

TEST(Placement, WarpedGraticuleFallsWhereMapInfoPutsIt) {
    const TempFolder folder;
    const auto picture = folder.path() / "graticule.tif";
    writeGraticule(picture);

    const auto warpedFolder = folder.path() / "warped";
    std::filesystem::create_directory(warpedFolder);
    MapRequest warpedRequest = requestFor(picture, warpedFolder);
    warpedRequest.placement = Warped{Resampling::Bilinear};
    PreparedRun warped = prepare(warpedRequest);
    write(warped);
    const Misplacement withWarp = misplacement(warpedFolder);
    EXPECT_GT(withWarp.samples, 2000);
    EXPECT_LE(withWarp.pixels, 1.0);

    // The same picture cut as it is, its corners the latitude and longitude of its corner points.
    const auto plainFolder = folder.path() / "plain";
    std::filesystem::create_directory(plainFolder);
    MapRequest plainRequest = requestFor(picture, plainFolder);
    const TypedCorners typed = typedCorners({formatShortest(kPlacement[3]), formatShortest(kPlacement[0]),
                                             formatShortest(kPlacement[3] - kHeight * kPixelMetres),
                                             formatShortest(kPlacement[0] + kWidth * kPixelMetres)});
    plainRequest.placement = CornersInCrs{typed, "EPSG:32654"};
    PreparedRun plain = prepare(plainRequest);
    write(plain);
    const Misplacement withoutWarp = misplacement(plainFolder);
    EXPECT_GT(withoutWarp.pixels, 5.0) << "the test must tell a misplaced map";

    std::cout << "graticule misplacement with --warp: " << withWarp.pixels << " px, " << withWarp.metres
              << " m; without: " << withoutWarp.pixels << " px, " << withoutWarp.metres << " m\n";
}

}  // namespace
}  // namespace bmputil
