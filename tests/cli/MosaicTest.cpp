// bmputil-cli with several sheets, or a .vrt file: one map mosaicked from them, cut as one picture is.

#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <ogr_srs_api.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/GdalFixtures.h"
#include "common/RunCli.h"
#include "common/TempFolder.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// The pixels of `raster` from column `left` and row `top`, `width` × `height` of them.
Raster windowOf(Raster raster, int left, int top, int width, int height) {
    // Copies the window pixel by pixel into a fresh raster with the same band count; the window
    // must lie inside `raster`, as nothing here checks it.
    Raster window = blankRaster(width, height, raster.bands);
    for (int band = 0; band < raster.bands; ++band)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) window.at(band, x, y) = raster.at(band, left + x, top + y);
    return window;
}

// colour[0] fills band 0, colour[1] band 1 and colour[2] band 2, in the order red, green, blue.
Raster filled(int width, int height, std::array<int, 3> colour) {
    Raster raster = blankRaster(width, height, 3);
    for (int band = 0; band < 3; ++band)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) raster.at(band, x, y) = colour[static_cast<std::size_t>(band)];
    return raster;
}

// Paints `colour` over columns left to left + width − 1 and rows top to top + height − 1.
Raster painted(Raster raster, int left, int top, int width, int height, std::array<int, 3> colour) {
    // Works on its own copy of the raster, so calls nest: painted(painted(...)) lays one rectangle
    // over another.
    for (int band = 0; band < 3; ++band)
        for (int y = top; y < top + height; ++y)
            for (int x = left; x < left + width; ++x)
                raster.at(band, x, y) = colour[static_cast<std::size_t>(band)];
    return raster;
}

// `raster` with a fourth band, alpha: clear in columns left to left + width − 1, opaque elsewhere.
Raster withAlpha(Raster raster, int left = 0, int width = 0) {
    // Default width 0 clears no column, since no x is both ≥ 0 and < 0, so withAlpha(r) is wholly
    // opaque; withAlpha(r, 0, 25) clears columns 0 to 24.
    Raster out = blankRaster(raster.width, raster.height, 4);
    for (int y = 0; y < raster.height; ++y)
        for (int x = 0; x < raster.width; ++x) {
            for (int band = 0; band < 3; ++band) out.at(band, x, y) = raster.at(band, x, y);
            out.at(3, x, y) = x >= left && x < left + width ? 0 : 255;
        }
    return out;
}

// kWhite is the colour the mosaic gives where no sheet lies.
constexpr std::array<int, 3> kRed{200, 0, 0}, kBlue{0, 0, 200}, kWhite{255, 255, 255};

std::vector<std::string> area() {
    // The crop spans 139.5–140.6 E and 34.9–34.3 N: columns 50 to 159 and rows 10 to 69 of the
    // map's grid, across column 150 where west.tif meets east.tif.
    return {"--crop", "--top", "34.9", "--left", "139.5", "--bottom", "34.3", "--right", "140.6"};
}

class MosaicTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // map.tif is the whole 300 × 200 map; each other sheet is a window of it placed on the
        // same grid.
        const Raster map = patternedRaster();
        sheet("map.tif", map, 0, 0);
        sheet("west.tif", windowOf(map, 0, 0, 150, 200), 0, 0);
        // west.tif and east.tif split at column 150 and lie side by side.
        sheet("east.tif", windowOf(map, 150, 0, 150, 200), 150, 0);
        // north.tif holds rows 0–119 and south.tif rows 80–199, so both carry rows 80–119 with the
        // same pixels.
        sheet("north.tif", windowOf(map, 0, 0, 300, 120), 0, 0);
        sheet("south.tif", windowOf(map, 0, 80, 300, 120), 0, 80);
        // east-alpha.tif is east.tif with a wholly opaque alpha band.
        sheet("east-alpha.tif", withAlpha(windowOf(map, 150, 0, 150, 200)), 150, 0);
    }

    // Writes `raster` as a GeoTIFF placed with its upper-left pixel at column `left`, row `top` of the map's
    // grid; a fourth band is alpha.
    void sheet(const std::string& name, const Raster& raster, int left, int top) {
        // Column and row become degrees on the map's 0.01° grid: left 150 and top 80 give 140.5 E,
        // 34.2 N.
        const RasterSetup placed = placedAt(139.0 + left * 0.01, 35.0 - top * 0.01, 0.01, -0.01, "EPSG:4326");
        // The callback places the dataset first, then marks band 4 as alpha when the raster has
        // one.
        writeRaster((folder_.path() / name).string(), "GTiff", raster, {}, [&](GDALDatasetH dataset) {
            placed(dataset);
            if (raster.bands == 4)
                GDALSetRasterColorInterpretation(GDALGetRasterBand(dataset, 4), GCI_AlphaBand);
        });
    }

    CliResult cut(std::vector<std::string> sheets, std::vector<std::string> args, const std::string& out,
                  const char* cols = "2", const std::function<void()>& inChild = {}) {
        // The output folder is made before the run, so every run gets an existing --out.
        fs::create_directories(folder_.path() / out);
        args.insert(args.end(), {"--cols", cols, "--rows", cols, "--depth", "24", "--out", out});
        // Sheets come after every option, in the order given, which is the order whose later sheet
        // wins where they overlap.
        args.insert(args.end(), sheets.begin(), sheets.end());
        return runCli(args, folder_.path(), "C", inChild);
    }

    std::string files(const std::string& out) {
        // The four tiles of a 2 × 2 cut and mapinfo.dat, joined with "|", so two runs compare as
        // one string.
        std::string all;
        for (const char* name : {"0.bmp", "1.bmp", "2.bmp", "3.bmp", "mapinfo.dat"})
            all += readFile(folder_.path() / out / name) + "|";
        return all;
    }

    // gdalbuildvrt of `sheets` into `name`, the sources named relative to it.
    void buildVrt(const std::string& name, const std::vector<std::string>& sheets) {
        // GDALBuildVRT needs GDAL's drivers registered.
        GDALAllRegister();
        std::vector<std::string> paths;
        // Each sheet is passed by its full path in the test folder.
        for (const std::string& sheet : sheets) paths.push_back((folder_.path() / sheet).string());
        std::vector<const char*> names;
        for (const std::string& path : paths) names.push_back(path.c_str());
        // No dataset handles and default options: GDAL opens the named files itself.
        GDALDatasetH vrt = GDALBuildVRT((folder_.path() / name).c_str(), static_cast<int>(names.size()),
                                        nullptr, names.data(), nullptr, nullptr);
        // A failed build throws, so the test stops at the cause instead of at a missing .vrt.
        if (vrt == nullptr) throw std::runtime_error("cannot build " + name);
        // Closing writes the .vrt out before any run reads it.
        GDALClose(vrt);
    }

    TempFolder folder_;
};

// Sheets split on pixel edges (side by side, or overlapping with the same pixels) are the whole sheet,
// however the mosaic is cut; so is a .vrt of them.
TEST_F(MosaicTest, SheetsOfAMapCutAsTheWholeMap) {
    buildVrt("sheets.vrt", {"west.tif", "east.tif"});
    // Exactly the map's own extent: 300 columns and 200 rows of 0.01° from 139 E, 35 N end at 142
    // E, 33 N.
    const std::vector<std::string> typed{"--top", "35", "--left", "139", "--bottom", "33", "--right", "142"};
    // Each case is cut once from its sheets and once from map.tif with the same options, and the
    // two must give the same bytes.
    const struct {
        std::vector<std::string> sheets;
        std::vector<std::string> args;
    } cases[] = {
        {{"west.tif", "east.tif"}, {"--corners-from-picture"}},
        {{"east.tif", "west.tif"}, {"--corners-from-picture"}},
        {{"north.tif", "south.tif"}, {"--corners-from-picture"}},
        {{"west.tif", "east-alpha.tif"}, {"--corners-from-picture"}},
        {{"west.tif", "east-alpha.tif"}, area()},
        {{"west.tif", "east.tif"}, typed},
        {{"west.tif", "east.tif"}, area()},
        {{"west.tif", "east.tif"}, {"--warp"}},
        {{"sheets.vrt"}, {"--corners-from-picture"}},
        {{"sheets.vrt"}, area()},
    };
    // Every run writes to folders of its own number, so no case reads another's tiles.
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sheets) + " " + testing::PrintToString(c.args));
        const std::string sheets = "sheets" + std::to_string(run), whole = "whole" + std::to_string(run);
        ++run;
        const CliResult mosaic = cut(c.sheets, c.args, sheets);
        ASSERT_EQ(mosaic.exitCode, 0) << mosaic.err;
        // A mosaic of matching sheets raises no notice or warning.
        EXPECT_EQ(mosaic.err, "");
        // map.tif alone is the reference for every kind of cut, --warp included.
        const CliResult single = cut({"map.tif"}, c.args, whole);
        ASSERT_EQ(single.exitCode, 0) << single.err;
        EXPECT_TRUE(files(sheets) == files(whole));
    }
}

// Where sheets overlap the later one shows; where none lies the map is white.
TEST_F(MosaicTest, LaterSheetWinsAndGapsAreWhite) {
    // red.tif covers 139–140 E, 34–35 N; blue.tif columns and rows 25–74 inside it; far.tif
    // 140.5–141.5 E, leaving columns 100–149 between them under no sheet.
    sheet("red.tif", filled(100, 100, kRed), 0, 0);
    sheet("blue.tif", filled(50, 50, kBlue), 25, 25);
    sheet("far.tif", filled(100, 100, kBlue), 150, 0);
    sheet("half-clear.tif", withAlpha(filled(50, 50, kBlue), 0, 25), 25, 25);
    sheet("far-alpha.tif", withAlpha(filled(100, 100, kBlue)), 150, 0);
    // Red then blue shows the blue square over red, blue then red hides it wholly, and red with
    // far spans 250 columns with a 50-column white gap.
    const struct {
        std::vector<std::string> sheets;
        Raster expected;  // placed at the map's upper-left corner
    } cases[] = {
        {{"red.tif", "blue.tif"}, painted(filled(100, 100, kRed), 25, 25, 50, 50, kBlue)},
        {{"blue.tif", "red.tif"}, filled(100, 100, kRed)},
        {{"red.tif", "far.tif"},
         painted(painted(filled(250, 100, kRed), 100, 0, 50, 100, kWhite), 150, 0, 100, 100, kBlue)},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sheets));
        const std::string expected = "expected" + std::to_string(run) + ".tif";
        const std::string outMosaic = "mosaic" + std::to_string(run),
                          outExpected = "expected" + std::to_string(run);
        ++run;
        // Each expected raster becomes a sheet of its own at the map's corner and is cut alone the
        // same way, so the mosaic must match a single picture of what it should show.
        sheet(expected, c.expected, 0, 0);
        // --corners-from-picture takes the corners of the whole mosaic, so both cuts cover the
        // same area.
        const CliResult mosaic = cut(c.sheets, {"--corners-from-picture"}, outMosaic);
        ASSERT_EQ(mosaic.exitCode, 0) << mosaic.err;
        ASSERT_EQ(cut({expected}, {"--corners-from-picture"}, outExpected).exitCode, 0);
        EXPECT_TRUE(files(outMosaic) == files(outExpected));
    }
}

// The edges of the map in `out` as its mapinfo.dat gives them: top, left, bottom, right.
std::vector<double> edgesOf(const fs::path& out) {
    std::vector<double> edges;
    const std::string info = readFile(out / "mapinfo.dat");
    std::size_t at = 0;
    for (int line = 0; line < 12; ++line) {
        const std::size_t end = info.find("\r\n", at);
        if (line >= 5 && line <= 8) edges.push_back(std::stod(info.substr(at, end - at)));
        at = end + 2;
    }
    return edges;
}

// The colour of the one-tile map in `out` at a longitude and latitude.
std::array<int, 3> colourAt(const fs::path& out, double lon, double lat) {
    // The cut must be one tile, so 0.bmp spans the mapinfo.dat edges; a point then maps linearly,
    // as 139.5 E on a map 139–140 E and 1000 pixels wide lands in column 500.
    const std::vector<double> edges = edgesOf(out);
    GDALDatasetH tile = GDALOpen((out / "0.bmp").c_str(), GA_ReadOnly);
    if (tile == nullptr) throw std::runtime_error("cannot open the tile");
    const int width = GDALGetRasterXSize(tile), height = GDALGetRasterYSize(tile);
    // Truncation picks the pixel the point lies in.
    const int x = static_cast<int>((lon - edges[1]) / (edges[3] - edges[1]) * width);
    const int y = static_cast<int>((edges[0] - lat) / (edges[0] - edges[2]) * height);
    std::array<int, 3> colour{};
    for (int band = 0; band < 3; ++band) {
        std::uint8_t value = 0;
        // Bands 1 to 3 as GDAL numbers the BMP's bands, one byte each, compared with colours
        // listed red, green, blue.
        if (GDALRasterIO(GDALGetRasterBand(tile, band + 1), GF_Read, x, y, 1, 1, &value, 1, 1, GDT_Byte, 0,
                         0) != CE_None)
            throw std::runtime_error("cannot read the tile");
        colour[static_cast<std::size_t>(band)] = value;
    }
    GDALClose(tile);
    return colour;
}

// A sheet in another coordinate system is reprojected into the first's; its clear margins, where the turned
// square leaves the reprojected grid empty, let the sheet under it show.
TEST_F(MosaicTest, SheetInAnotherSystemIsReprojectedIntoTheFirsts) {
    sheet("red.tif", filled(100, 100, kRed), 0, 0);  // 139–140 E, 34–35 N
    // 40 km square in UTM zone 52, 10.5° from its central meridian and so turned by about 6°, centred on
    // 139.5 E, 34.5 N.
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr), utm = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(wgs84, "EPSG:4326");
    OSRSetFromUserInput(utm, "EPSG:32652");
    // Traditional GIS order keeps x as longitude and y as latitude in both systems, which every
    // OCTTransform call here relies on.
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetAxisMappingStrategy(utm, OAMS_TRADITIONAL_GIS_ORDER);
    OGRCoordinateTransformationH toUtm = OCTNewCoordinateTransformation(wgs84, utm);
    OGRCoordinateTransformationH toDegrees = OCTNewCoordinateTransformation(utm, wgs84);
    double x = 139.5, y = 34.5;
    // x and y become the easting and northing of 139.5 E, 34.5 N in zone 52.
    ASSERT_TRUE(OCTTransform(toUtm, 1, &x, &y, nullptr));
    // 40 pixels of 1000 m centred there: the upper-left corner lies 20 km west and 20 km north of
    // the centre.
    writeRaster((folder_.path() / "utm.tif").string(), "GTiff", filled(40, 40, kBlue), {},
                placedAt(x - 20000, y + 20000, 1000, -1000, "EPSG:32652"));
    // The square's corners in degrees, and its bounding box.
    double xs[] = {x - 20000, x + 20000, x + 20000, x - 20000},
           ys[] = {y + 20000, y + 20000, y - 20000, y - 20000};
    // The four corners, clockwise from the north-west, now in degrees.
    ASSERT_TRUE(OCTTransform(toDegrees, 4, xs, ys, nullptr));
    OCTDestroyCoordinateTransformation(toUtm);
    OCTDestroyCoordinateTransformation(toDegrees);
    OSRDestroySpatialReference(wgs84);
    OSRDestroySpatialReference(utm);
    // The box's west edge is the more westerly of the two western corners and its north edge the
    // more northerly of the two northern ones, since the turned square's corners do not line up
    // with meridians and parallels.
    const double west = std::min(xs[0], xs[3]), north = std::max(ys[0], ys[1]);

    // One tile, so colourAt reads the whole mosaic from 0.bmp.
    const CliResult result = cut({"red.tif", "utm.tif"}, {"--corners-from-picture"}, "mosaic", "1");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const fs::path out = folder_.path() / "mosaic";
    // The square's centre shows blue because utm.tif is the later sheet.
    EXPECT_EQ(colourAt(out, 139.5, 34.5), kBlue);
    // 139.1 E, 34.9 N lies beyond the 40 km square, where only red.tif is.
    EXPECT_EQ(colourAt(out, 139.1, 34.9), kRed);
    // Inside the square's bounding box, by its north-west corner, but outside the turned square.
    EXPECT_EQ(colourAt(out, west + 0.01, north - 0.01), kRed);
}

// `band` of `dataset`, row after row.
std::vector<std::uint8_t> bandOf(GDALDatasetH dataset, int band) {
    // All width × height samples in one read, as bytes; a failed read throws rather than giving
    // zeros.
    const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
    std::vector<std::uint8_t> samples(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    if (GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, 0, 0, width, height, samples.data(), width,
                     height, GDT_Byte, 0, 0) != CE_None)
        throw std::runtime_error("cannot read a band");
    return samples;
}

// A sheet in UTM beside one in latitude and longitude lands where gdalwarp puts it on the same grid: its
// pixels, ramps of 8 levels a pixel, are those of GDAL's own warp of it, not shifted by a second resampling.
TEST_F(MosaicTest, SheetInAnotherSystemLandsWhereGdalwarpPutsIt) {
    sheet("west.tif", filled(100, 100, kRed), 0, 0);  // 139–140 E, 34–35 N
    // 30 km square in UTM zone 53, 5° from its central meridian and so turned by about 3°, its north-west
    // corner at 961 km E, 3829 km N (140.02 E, 34.5 N): beside the first sheet.
    Raster ramps = blankRaster(30, 30, 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            ramps.at(1, x, y) = 8 * y + 4;
            ramps.at(2, x, y) = 8 * x + 4;
        }
    // Zone 53 is not west.tif's system, so the mosaic has to reproject this sheet.
    writeRaster((folder_.path() / "utm.tif").string(), "GTiff", ramps, {},
                placedAt(961000, 3829000, 1000, -1000, "EPSG:32653"));
    // One tile holds both sheets, so 0.bmp and its edges give the grid the comparison uses.
    const CliResult result = cut({"west.tif", "utm.tif"}, {"--corners-from-picture"}, "beside", "1");
    ASSERT_EQ(result.exitCode, 0) << result.err;
    GDALDatasetH tile = GDALOpen((folder_.path() / "beside" / "0.bmp").c_str(), GA_ReadOnly);
    ASSERT_NE(tile, nullptr);
    const int width = GDALGetRasterXSize(tile), height = GDALGetRasterYSize(tile);
    const std::vector<double> edges = edgesOf(folder_.path() / "beside");

    GDALDatasetH utm = GDALOpen((folder_.path() / "utm.tif").c_str(), GA_ReadOnly);
    ASSERT_NE(utm, nullptr);
    // A memory dataset in EPSG:4326, bilinear, with an added alpha band showing where the sheet
    // lands; -te takes left, bottom, right, top and -ts the tile's pixel count, so GDAL's result
    // sits on the tile's own grid.
    std::vector<std::string> args{"-of",
                                  "MEM",
                                  "-t_srs",
                                  "EPSG:4326",
                                  "-r",
                                  "bilinear",
                                  "-dstalpha",
                                  "-te",
                                  std::to_string(edges[1]),
                                  std::to_string(edges[2]),
                                  std::to_string(edges[3]),
                                  std::to_string(edges[0]),
                                  "-ts",
                                  std::to_string(width),
                                  std::to_string(height)};
    // GDALWarpAppOptionsNew takes a null-terminated array of char pointers; they point into
    // `args`, which outlives the options.
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(pointers.data(), nullptr);
    // An empty destination name with MEM output keeps the warped sheet in memory.
    GDALDatasetH warped = GDALWarp("", nullptr, 1, &utm, options, nullptr);
    GDALWarpAppOptionsFree(options);
    ASSERT_NE(warped, nullptr);

    // Band 4 is the alpha -dstalpha added, 255 where the warp lies wholly on the sheet.
    const std::vector<std::uint8_t> alpha = bandOf(warped, 4);
    double difference = 0;
    int compared = 0;
    // Bands 2 and 3 carry the ramps; band 1 is not compared.
    for (int band : {2, 3}) {
        const std::vector<std::uint8_t> ours = bandOf(tile, band), gdal = bandOf(warped, band);
        // The outermost rows and columns are skipped so every 3 × 3 neighbourhood stays inside the
        // tile.
        for (int y = 1; y + 1 < height; ++y)
            for (int x = 1; x + 1 < width; ++x) {
                bool inside = true;  // the pixel and its neighbours wholly on the sheet
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx)
                        inside = inside && alpha[static_cast<std::size_t>((y + dy) * width + x + dx)] == 255;
                // A pixel with any neighbour off the sheet is left out of the mean.
                if (!inside) continue;
                const auto at = static_cast<std::size_t>(y * width + x);
                // The mean of absolute differences over both bands is what the check below limits.
                difference += std::abs(int{ours[at]} - int{gdal[at]});
                ++compared;
            }
    }
    GDALClose(warped);
    GDALClose(utm);
    GDALClose(tile);
    // Over 1000 compared pixels keeps the mean from resting on a few, and fails the test outright
    // if the sheet landed off the tile.
    ASSERT_GT(compared, 1000);
    // 0.05 pixel is 0.4 levels of the ramps.
    EXPECT_LT(difference / compared, 0.4);
}

TEST_F(MosaicTest, RefusalsNameTheSheet) {
    // plain.png has pixels but no georeference and no world file.
    writeRaster((folder_.path() / "plain.png").string(), "PNG", filled(10, 10, kRed));
    // remote.vrt places a 10 × 10 band in degrees but draws it from a /vsicurl/ URL.
    writeFile(
        folder_.path() / "remote.vrt",
        "<VRTDataset rasterXSize=\"10\" rasterYSize=\"10\"><GeoTransform>139, 0.01, 0, 35, 0, "
        "-0.01</GeoTransform><VRTRasterBand dataType=\"Byte\" band=\"1\"><SimpleSource><SourceFilename "
        "relativeToVRT=\"0\">/vsicurl/http://127.0.0.1:9/map.tif</SourceFilename><SourceBand>1</SourceBand>"
        "</SimpleSource></VRTRasterBand></VRTDataset>\n");
    // A VRT text behind a picture's name is no picture.
    writeFile(folder_.path() / "hidden.png", readFile(folder_.path() / "remote.vrt"));
    // disguised.vrt's one source is hidden.png, a VRT text under a picture's name.
    writeFile(folder_.path() / "disguised.vrt",
              "<VRTDataset rasterXSize=\"10\" rasterYSize=\"10\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
              "<SimpleSource><SourceFilename relativeToVRT=\"1\">hidden.png</SourceFilename></SimpleSource>"
              "</VRTRasterBand></VRTDataset>\n");
    // derived.vrt applies a pixel function to map.tif instead of placing it.
    writeFile(folder_.path() / "derived.vrt",
              "<VRTDataset rasterXSize=\"10\" rasterYSize=\"10\"><VRTRasterBand dataType=\"Byte\" band=\"1\" "
              "subClass=\"VRTDerivedRasterBand\"><PixelFunctionType>f</PixelFunctionType><SimpleSource>"
              "<SourceFilename relativeToVRT=\"1\">map.tif</SourceFilename></SimpleSource></VRTRasterBand>"
              "</VRTDataset>\n");
    // nested.vrt takes remote.vrt as its source, so the refusal names remote.vrt rather than its
    // URL.
    writeFile(folder_.path() / "nested.vrt",
              "<VRTDataset rasterXSize=\"10\" rasterYSize=\"10\"><VRTRasterBand dataType=\"Byte\" band=\"1\">"
              "<SimpleSource><SourceFilename relativeToVRT=\"1\">remote.vrt</SourceFilename></SimpleSource>"
              "</VRTRasterBand></VRTDataset>\n");
    // plain.png is refused whether it comes first or second; each error is a prefix, matched at
    // position 0 below.
    const struct {
        std::vector<std::string> sheets;
        const char* error;
    } cases[] = {
        {{"map.tif", "plain.png"}, "plain.png carries no georeference"},
        {{"plain.png", "map.tif"}, "plain.png carries no georeference"},
        {{"map.tif", "missing.tif"}, "Cannot read the file missing.tif as a picture"},
        {{"remote.vrt"},
         "Cannot read the file remote.vrt as a picture (its source /vsicurl/http://127.0.0.1:9/map.tif is "
         "not a "
         "local picture file"},
        {{"map.tif", "remote.vrt"}, "Cannot read the file remote.vrt as a picture (its source /vsicurl/"},
        {{"disguised.vrt"}, "Cannot read the file disguised.vrt as a picture (its source hidden.png is not"},
        {{"derived.vrt"}, "Cannot read the file derived.vrt as a picture (it does more than place pictures"},
        {{"nested.vrt"}, "Cannot read the file nested.vrt as a picture (its source remote.vrt is not"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sheets));
        const CliResult result = cut(c.sheets, {"--corners-from-picture"}, "refused");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
        // The same "refused" folder serves every case, which holds only while none writes a tile.
        EXPECT_FALSE(fs::exists(folder_.path() / "refused" / "0.bmp"));
    }
}

// A .vrt over map.tif (300 × 200 at 0.01° from 139 E, 35 N), its three bands each made by `band(k)`.
std::string vrtOver(const std::function<std::string(int)>& band) {
    // The header matches map.tif's own georeference, EPSG:4326 at 0.01° from 139 E, 35 N, so a
    // .vrt that only lists map.tif's bands is the same map.
    std::string text =
        "<VRTDataset rasterXSize=\"300\" rasterYSize=\"200\"><SRS>EPSG:4326</SRS>"
        "<GeoTransform>139, 0.01, 0, 35, 0, -0.01</GeoTransform>";
    // band(k) gives the whole band element for k = 1, 2 and 3.
    for (int k = 1; k <= 3; ++k) text += band(k);
    return text + "</VRTDataset>\n";
}

// A band drawing `source` (map.tif's band k unless it says otherwise) in a SimpleSource.
std::string simpleBand(int k, const std::string& source = "") {
    const std::string n = std::to_string(k);
    // With no `source`, band k takes band k of map.tif; any `source` text replaces both the file
    // and band elements, while the source and destination rectangles stay the whole 300 × 200.
    return "<VRTRasterBand dataType=\"Byte\" band=\"" + n + "\"><SimpleSource>" +
           (source.empty() ? "<SourceFilename relativeToVRT=\"1\">map.tif</SourceFilename><SourceBand>" + n +
                                 "</SourceBand>"
                           : source) +
           "<SrcRect xOff=\"0\" yOff=\"0\" xSize=\"300\" ySize=\"200\"/>"
           "<DstRect xOff=\"0\" yOff=\"0\" xSize=\"300\" ySize=\"200\"/></SimpleSource></VRTRasterBand>";
}

// A port on 127.0.0.1 that listens and never answers: a connection made to it waits in its queue, where
// the test finds it.
class SilentPort {
  public:
    // The address's port is 0 from value-initialisation, so bind takes any free port, which
    // getsockname reads back; a failure at any step throws.
    SilentPort() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        // A backlog of 16 lets connections wait in the queue, since nothing here ever accepts one.
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    // Not copyable, so the socket is closed exactly once.
    SilentPort(const SilentPort&) = delete;
    SilentPort& operator=(const SilentPort&) = delete;
    ~SilentPort() { ::close(socket_); }

    int port() const { return port_; }
    // A listening socket polls readable once a connection waits in its queue; timeout 0 answers at
    // once.
    bool wasAsked() const {
        pollfd waiting{socket_, POLLIN, 0};
        return ::poll(&waiting, 1, 0) > 0;
    }

  private:
    int socket_;
    int port_ = 0;
};

// A .vrt that would have GDAL read something other than pictures, or pictures otherwise than as sheets, is
// refused naming what it holds, whatever the case of its names; nothing is fetched and no tile written.
TEST_F(MosaicTest, VrtBeyondAListOfSheetsIsRefusedNamingTheElement) {
    // The server lives through every case, and the last check asks whether any .vrt made a
    // connection to it.
    const SilentPort server;
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/a.tif";
    // raw.vrt would read secret.bin as raw pixels; the case expects a refusal instead.
    writeFile(folder_.path() / "secret.bin", std::string(60000, 'x'));
    // inner.vrt is a real gdalbuildvrt list of map.tif, refused as a source of nested.vrt because
    // .vrt has no picture reader.
    buildVrt("inner.vrt", {"map.tif"});
    // withBand1 builds map.tif's .vrt with band 1 replaced by `first`, bands 2 and 3 left plain.
    const auto withBand1 = [](const std::string& first) {
        return vrtOver([first](int k) { return k == 1 ? first : simpleBand(k); });
    };
    // withSource1 keeps band 1's SimpleSource and its rectangles and swaps only its file and band
    // elements.
    const auto withSource1 = [&withBand1](const std::string& source) {
        return withBand1(simpleBand(1, source));
    };
    // Names appear in mixed case, as sourceFilename, SOURCEFILENAME and relativetovrt, and each
    // error quotes the element or attribute as written, such as relativeToVRT 01.
    const struct {
        const char* name;
        std::string text;
        std::string error;  // after "Cannot read the file NAME as a picture ("
    } cases[] = {
        {"raw.vrt",
         "<VRTDataset rasterXSize=\"100\" rasterYSize=\"100\"><vrtRasterBand dataType=\"Byte\" band=\"1\" "
         "subClass=\"VRTRawRasterBand\"><sourceFilename relativetovrt=\"1\">secret.bin</sourceFilename>"
         "</vrtRasterBand></VRTDataset>\n",
         "it does more than place pictures (vrtRasterBand subClass VRTRawRasterBand))"},
        {"url.vrt", withSource1("<SOURCEFILENAME>" + url + "</SOURCEFILENAME><SourceBand>1</SourceBand>"),
         "its source " + url + " is not a local picture file)"},
        {"vsi.vrt",
         withSource1("<SourceFilename>/vsicurl/" + url + "</SourceFilename><SourceBand>1</SourceBand>"),
         "its source /vsicurl/" + url + " is not a local picture file)"},
        {"second-name.vrt",
         withSource1("<SourceFilename relativeToVRT=\"1\">map.tif</SourceFilename><sourcefilename>" + url +
                     "</sourcefilename><SourceBand>1</SourceBand>"),
         "it does more than place pictures (sourcefilename twice in SimpleSource))"},
        {"relative01.vrt",
         withSource1(
             "<SourceFilename relativeToVRT=\"01\">map.tif</SourceFilename><SourceBand>1</SourceBand>"),
         "it does more than place pictures (SourceFilename relativeToVRT 01))"},
        {"nested.vrt", vrtOver([](int k) {
             // Every band goes through inner.vrt, so no band reaches map.tif directly.
             return simpleBand(k,
                               "<SourceFilename relativeToVRT=\"1\">inner.vrt</SourceFilename><SourceBand>" +
                                   std::to_string(k) + "</SourceBand>");
         }),
         "its source inner.vrt is not a local picture file (no picture reader for the extension .vrt))"},
        {"function.vrt",
         withBand1("<VRTRasterBand dataType=\"Byte\" band=\"1\"><pixelFunctionType>inv</pixelFunctionType>"
                   "</VRTRasterBand>"),
         "it does more than place pictures (pixelFunctionType))"},
        {"derived.vrt",
         withBand1("<VRTRasterBand dataType=\"Byte\" band=\"1\" SUBCLASS=\"VRTDerivedRasterBand\">"
                   "</VRTRasterBand>"),
         "it does more than place pictures (VRTRasterBand SUBCLASS VRTDerivedRasterBand))"},
        {"warped.vrt",
         "<VRTDataset rasterXSize=\"10\" rasterYSize=\"10\" subClass=\"VRTWarpedDataset\"></VRTDataset>\n",
         "it does more than place pictures (VRTDataset subClass VRTWarpedDataset))"},
        {"kernel.vrt",
         withBand1("<VRTRasterBand dataType=\"Byte\" band=\"1\"><KernelFilteredSource/></VRTRasterBand>"),
         "it does more than place pictures (KernelFilteredSource))"},
        {"mask.vrt",
         vrtOver([](int k) {
             // The insertion point is the length of the opening VRTDataset tag, so the mask
             // element lands right after it, ahead of the SRS.
             return simpleBand(k);
         }).insert(std::string("<VRTDataset rasterXSize=\"300\" rasterYSize=\"200\">").size(), "<MaskBand/>"),
         "it does more than place pictures (MaskBand))"},
        {"swapped.vrt",
         withSource1(
             "<SourceFilename relativeToVRT=\"1\">map.tif</SourceFilename><SourceBand>2</SourceBand>"),
         "it does more than place pictures (VRTRasterBand 1 takes band 2 of map.tif))"},
        {"scaled.vrt",
         withBand1("<VRTRasterBand dataType=\"Byte\" band=\"1\"><ComplexSource><SourceFilename "
                   "relativeToVRT=\"1\">map.tif</SourceFilename><ScaleRatio>2</ScaleRatio></ComplexSource>"
                   "</VRTRasterBand>"),
         "it does more than place pictures (ComplexSource ScaleOffset  ScaleRatio 2))"},
        {"lut.vrt",
         withBand1("<VRTRasterBand dataType=\"Byte\" band=\"1\"><ComplexSource><SourceFilename "
                   "relativeToVRT=\"1\">map.tif</SourceFilename><LUT>0:255,255:0</LUT></ComplexSource>"
                   "</VRTRasterBand>"),
         "it does more than place pictures (LUT))"},
        {"nodata.vrt",
         withBand1("<VRTRasterBand dataType=\"Byte\" band=\"1\"><ComplexSource><SourceFilename "
                   "relativeToVRT=\"1\">map.tif</SourceFilename><SrcRect xOff=\"0\" yOff=\"0\" xSize=\"300\" "
                   "ySize=\"200\"/><DstRect xOff=\"0\" yOff=\"0\" xSize=\"300\" ySize=\"200\"/>"
                   "<NODATA>5</NODATA></ComplexSource>"
                   "</VRTRasterBand>"),
         "its VRTRasterBand 1 gives another no-data value than map.tif)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's text is written under its own name before its runs.
        writeFile(folder_.path() / c.name, c.text);
        for (const std::vector<std::string>& sheets :
             {std::vector<std::string>{c.name}, std::vector<std::string>{"map.tif", c.name}}) {
            const CliResult result = cut(sheets, {"--corners-from-picture"}, "refused");
            EXPECT_EQ(result.exitCode, 1);
            // The whole of err is the refusal on one line, with no GDAL text beside it.
            EXPECT_EQ(result.err,
                      "Cannot read the file " + std::string(c.name) + " as a picture (" + c.error + "\n");
            EXPECT_FALSE(fs::exists(folder_.path() / "refused" / "0.bmp"));
        }
    }
    // No queued connection means no case fetched anything, even the URL given in upper-case
    // element names.
    EXPECT_FALSE(server.wasAsked());
}

// A .vrt is its list of sheets, whatever the case of its names: windows of a sheet placed on its grid, and
// gdalbuildvrt's footprint alpha band, give the tiles of the map they make up.
TEST_F(MosaicTest, VrtListsOfSheetsCutAsTheMapTheyMakeUp) {
    // Lower-case names throughout; source and destination rectangles are equal, so window(k, 150,
    // 150) puts columns 150–299 of map.tif's band k at columns 150–299.
    const auto window = [](int k, int left, int width) {
        const std::string n = std::to_string(k), l = std::to_string(left), w = std::to_string(width);
        return "<simplesource><sourcefilename relativetovrt=\"1\">map.tif</sourcefilename><sourceband>" + n +
               "</sourceband><srcrect xoff=\"" + l + "\" yoff=\"0\" xsize=\"" + w +
               "\" ysize=\"200\"/><dstrect xoff=\"" + l + "\" yoff=\"0\" xsize=\"" + w +
               "\" ysize=\"200\"/></simplesource>";
    };
    // The whole .vrt, map.tif's two halves side by side, is written in lower case.
    std::string halves =
        "<vrtdataset rasterxsize=\"300\" rasterysize=\"200\"><srs>EPSG:4326</srs>"
        "<geotransform>139, 0.01, 0, 35, 0, -0.01</geotransform>";
    for (int k = 1; k <= 3; ++k)
        halves += "<vrtrasterband datatype=\"Byte\" band=\"" + std::to_string(k) + "\">" + window(k, 0, 150) +
                  window(k, 150, 150) + "</vrtrasterband>";
    writeFile(folder_.path() / "halves.vrt", halves + "</vrtdataset>\n");
    GDALAllRegister();
    const std::string west = (folder_.path() / "west.tif").string(),
                      east = (folder_.path() / "east.tif").string();
    const char* names[] = {west.c_str(), east.c_str()};
    // -addalpha gives the built .vrt a fourth, footprint band over west.tif and east.tif.
    const char* alpha[] = {"-addalpha", nullptr};
    // const_cast because the options function takes char**.
    GDALBuildVRTOptions* options = GDALBuildVRTOptionsNew(const_cast<char**>(alpha), nullptr);
    GDALDatasetH built =
        GDALBuildVRT((folder_.path() / "alpha.vrt").c_str(), 2, nullptr, names, options, nullptr);
    GDALBuildVRTOptionsFree(options);
    ASSERT_NE(built, nullptr);
    // Closing writes the .vrt out before the runs read it.
    GDALClose(built);
    // map.tif alone gives the reference tiles both .vrt files must match.
    ASSERT_EQ(cut({"map.tif"}, {"--corners-from-picture"}, "whole").exitCode, 0);
    for (const char* vrt : {"halves.vrt", "alpha.vrt"}) {
        SCOPED_TRACE(vrt);
        // Each .vrt writes to a folder named after it, halves.vrt.out or alpha.vrt.out.
        const CliResult result = cut({vrt}, {"--corners-from-picture"}, vrt + std::string(".out"));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_TRUE(files(vrt + std::string(".out")) == files("whole"));
    }
}

// `count` sheets sheet1.tif, sheet2.tif, ... in `folder`, links to one tiny picture, each opened on its own.
std::vector<std::string> manySheets(const fs::path& folder, int count) {
    // tiny.tif is 4 × 4 red at 139 E, 35 N; every sheet is a hard link to it, so many names cost
    // one file's bytes.
    writeRaster((folder / "tiny.tif").string(), "GTiff", filled(4, 4, kRed), {},
                placedAt(139.0, 35.0, 0.01, -0.01, "EPSG:4326"));
    std::vector<std::string> names;
    for (int n = 1; n <= count; ++n) {
        names.push_back("sheet" + std::to_string(n) + ".tif");
        // create_hard_link throws if the file system refuses the link.
        fs::create_hard_link(folder / "tiny.tif", folder / names.back());
    }
    return names;
}

// More sheets than files a process may open by default are opened once the limit is raised as far as the
// system lets it be; beyond that they are refused before any is opened, naming the limit.
TEST_F(MosaicTest, ManySheetsRaiseTheOpenFileLimitOrAreRefusedNamingIt) {
    // 300 links, above the soft limit of 200 that every case below sets.
    const std::vector<std::string> names = manySheets(folder_.path(), 300);
    // many.vrt stacks all 300 links as sources of each of its 3 bands, so it names as many files
    // as the list of sheets does.
    std::string vrt =
        "<VRTDataset rasterXSize=\"4\" rasterYSize=\"4\"><SRS>EPSG:4326</SRS>"
        "<GeoTransform>139, 0.01, 0, 35, 0, -0.01</GeoTransform>";
    for (int k = 1; k <= 3; ++k) {
        vrt += "<VRTRasterBand dataType=\"Byte\" band=\"" + std::to_string(k) + "\">";
        for (const std::string& name : names)
            vrt += "<SimpleSource><SourceFilename relativeToVRT=\"1\">" + name +
                   "</SourceFilename><SourceBand>" + std::to_string(k) + "</SourceBand></SimpleSource>";
        vrt += "</VRTRasterBand>";
    }
    writeFile(folder_.path() / "many.vrt", vrt + "</VRTDataset>\n");
    // A hard limit of 400 leaves room beyond the 300 sheets; at 300 the refusal names that hard
    // limit, whether the sheets come as names or in many.vrt.
    const struct {
        std::vector<std::string> sheets;
        // With 200 soft, below the 300 sheets, a run succeeds only by raising the soft limit
        // toward the hard one.
        rlim_t soft, hard;
        const char* error;  // none when the run succeeds
    } cases[] = {
        {names, 200, 400, nullptr},
        {{"many.vrt"}, 200, 400, nullptr},
        {names, 200, 300,
         "Cannot open 300 sheets at once: this program may have at most 300 files open (ulimit -n)\n"},
        {{"many.vrt"},
         200,
         300,
         "Cannot open 300 sheets at once: this program may have at most 300 files open (ulimit -n)\n"},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.sheets.size()) + " " + std::to_string(c.hard));
        const std::string out = "many" + std::to_string(run++);
        const CliResult result =
            cut(c.sheets, {"--corners-from-picture"}, out, "1", [soft = c.soft, hard = c.hard] {
                const rlimit limit{soft, hard};
                ::setrlimit(RLIMIT_NOFILE, &limit);
            });
        // Status 1 with exactly the message on refusal, 0 and silence on success.
        EXPECT_EQ(result.exitCode, c.error ? 1 : 0) << result.err;
        EXPECT_EQ(result.err, c.error ? c.error : "");
        // A first tile exists exactly when no error is expected.
        EXPECT_EQ(fs::exists(folder_.path() / out / "0.bmp"), c.error == nullptr);
    }
}

// Counts the entries of /proc/PID/fd, one per open descriptor; gives 0 if the folder cannot be
// read, as once the process is gone.
std::size_t openFiles(pid_t pid) {
    std::error_code error;
    fs::directory_iterator files("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : static_cast<std::size_t>(std::distance(files, fs::directory_iterator()));
}

// Ctrl-C while thousands of sheets are being opened ends the run within a second, not once all are open.
TEST_F(MosaicTest, AStopWhileSheetsOpenIsAnsweredAtOnce) {
    rlimit limit{};
    // The 2000 sheets need a hard open-file limit of at least 2300, else the test skips.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_max < 2300) GTEST_SKIP() << "too few files";
    std::vector<std::string> args{"--corners-from-picture", "--cols", "1", "--rows", "1", "--out", "stopped"};
    const std::vector<std::string> names = manySheets(folder_.path(), 2000);
    args.insert(args.end(), names.begin(), names.end());
    fs::create_directories(folder_.path() / "stopped");
    // StartedCli starts the run and returns; wait() below collects its result.
    StartedCli run(args, folder_.path(), "C");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Polls every millisecond, for at most 60 s, until 300 descriptors are open, which shows
    // sheets are being opened.
    while (openFiles(run.pid()) < 300 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Failing here means the run ended or never reached 300 open files.
    ASSERT_GE(openFiles(run.pid()), 300u) << "the sheets were not being opened";
    const auto asked = std::chrono::steady_clock::now();
    ::kill(run.pid(), SIGINT);
    const CliResult result = run.wait();
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    // 130 is 128 plus SIGINT's number 2, the usual status of a run ended by Ctrl-C.
    EXPECT_EQ(result.exitCode, 130) << result.err;
    // Measured from the signal to the run's exit.
    EXPECT_LT(took, 1.0);
    // The stopped run wrote no tile.
    EXPECT_FALSE(fs::exists(folder_.path() / "stopped" / "0.bmp"));
}

}  // namespace
}  // namespace bmputil
