#include "geo/Warp.h"

#include <gdal.h>
#include <gdal_utils.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "GeoFixtures.h"
#include "common/ExpectThrow.h"
#include "common/TempFolder.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

// 10 m pixels in UTM zone 54N, east of the zone's central meridian so that the grid is turned against the
// meridians and the warped picture has white corners.
constexpr int kUtm54N = 32654;
constexpr std::array<double, 6> kUtmPlacement{700000.0, 10.0, 0.0, 3900000.0, 0.0, -10.0};

// Red rises to the right and green downwards, in a zigzag steep enough that a grid off by a fraction of a
// pixel shows; blue is constant so that a swapped channel shows too.
Rgb zigzag(int x, int y) {
    const auto wave = [](int v) { return static_cast<std::uint8_t>(std::abs((v * 3) % 510 - 255)); };
    return Rgb{wave(x), wave(y), 60};
}

// Blocks of 3 × 3 pixels in colours that jump from block to block: the resampling methods differ most at
// such steps.
Rgb patches(int x, int y) {
    const unsigned seed = static_cast<unsigned>(x / 3) * 7919u + static_cast<unsigned>(y / 3) * 104729u;
    return Rgb{static_cast<std::uint8_t>(seed * 2654435761u >> 24),
               static_cast<std::uint8_t>(seed * 40503u >> 8), static_cast<std::uint8_t>(seed % 251u)};
}

// Reads every band of a GDAL picture, sample by sample.
std::vector<std::vector<std::uint8_t>> readBands(GDALDatasetH dataset) {
    const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
    std::vector<std::vector<std::uint8_t>> bands;
    for (int band = 1; band <= GDALGetRasterCount(dataset); ++band) {
        bands.emplace_back(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        EXPECT_EQ(GDALRasterIO(GDALGetRasterBand(dataset, band), GF_Read, 0, 0, width, height,
                               bands.back().data(), width, height, GDT_Byte, 0, 0),
                  CE_None);
    }
    return bands;
}

bool haveGdalwarp() {
    return std::system("gdalwarp --version > /dev/null 2>&1") == 0;
}

// Whether gdalwarp's pixel `at` lies where the map meets the outside: its alpha differs from a neighbour's.
bool onMapBorder(const std::vector<std::uint8_t>& alpha, int width, std::size_t at) {
    const std::size_t row = static_cast<std::size_t>(width);
    for (const std::size_t other : {at - 1, at + 1, at - row, at + row})
        if (other < alpha.size() && alpha[other] != alpha[at]) return true;
    return false;
}

// Expects `rows` to hold gdalwarp's `bands` (red, green, blue, alpha) composited over white, within one
// level.
void expectOverWhite(const std::vector<std::vector<std::uint8_t>>& bands, int width, int height,
                     const SourceBand& rows, bool skipMapBorder) {
    int worse = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::size_t at =
                static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
            if (skipMapBorder && onMapBorder(bands[3], width, at)) continue;
            const unsigned alpha = bands[3][at];
            for (int channel = 0; channel < 3; ++channel) {
                const unsigned over = (bands[static_cast<std::size_t>(2 - channel)][at] * alpha +
                                       255u * (255u - alpha) + 127u) /
                                      255u;
                const int ours = rows.row(y)[x * 3 + channel];
                if (std::abs(ours - static_cast<int>(over)) > 1 && ++worse <= 5)
                    ADD_FAILURE() << "pixel " << x << "," << y << " channel " << channel << ": " << ours
                                  << " against " << over;
            }
        }
    }
}

struct WarpCase {
    const char* what;
    int width, height;
    Rgb (*pixel)(int, int);
    Resampling resampling;
    const char* gdalwarpName;
    bool skipMapBorder;
};

// Our warped picture against gdalwarp's output for the same target system and resampling: the same grid, and
// colours within one level of gdalwarp's red, green, blue composited over white by its alpha. A picture that
// warps into one block of the virtual dataset is warped exactly as gdalwarp does, so sharp steps must match;
// one of several blocks is checked on smooth colours, as blocks and gdalwarp's one chunk interpolate the
// reprojection at different points.
TEST(Warp, MatchesGdalwarp) {
    if (!haveGdalwarp()) GTEST_SKIP() << "gdalwarp is not installed";
    const WarpCase cases[] = {
        {"steps, nearest", 100, 80, patches, Resampling::Nearest, "near", false},
        {"steps, bilinear", 100, 80, patches, Resampling::Bilinear, "bilinear", false},
        {"steps, cubic", 100, 80, patches, Resampling::Cubic, "cubic", false},
        {"steps, lanczos", 100, 80, patches, Resampling::Lanczos, "lanczos", false},
        {"several blocks", 700, 500, zigzag, Resampling::Bilinear, "bilinear", true},
    };
    const TempFolder folder;
    for (const WarpCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto picture = folder.path() / "utm.tif";
        const auto expectedPath = folder.path() / "gdalwarp.tif";
        std::filesystem::remove(expectedPath);
        writeGeoTiff(picture, c.width, c.height, kUtm54N, kUtmPlacement, c.pixel);
        const std::string command = "gdalwarp -q -t_srs EPSG:4326 -dstalpha -r " +
                                    std::string(c.gdalwarpName) + " '" + picture.string() + "' '" +
                                    expectedPath.string() + "'";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        GDALDatasetH expected = GDALOpen(expectedPath.c_str(), GA_ReadOnly);
        ASSERT_NE(expected, nullptr);
        std::array<double, 6> grid{};
        GDALGetGeoTransform(expected, grid.data());
        const int width = GDALGetRasterXSize(expected), height = GDALGetRasterYSize(expected);
        const auto bands = readBands(expected);
        GDALClose(expected);
        ASSERT_EQ(bands.size(), 4u);

        WarpedPicture warped = openWarped(picture.string(), c.resampling);
        ASSERT_EQ(warped.source->width(), width);
        ASSERT_EQ(warped.source->height(), height);
        EXPECT_EQ(warped.edges.left, grid[0]);
        EXPECT_EQ(warped.edges.top, grid[3]);
        EXPECT_DOUBLE_EQ(warped.edges.right, grid[0] + width * grid[1]);
        EXPECT_DOUBLE_EQ(warped.edges.bottom, grid[3] + height * grid[5]);
        const SourceBand rows = warped.source->band(0, height);
        expectOverWhite(bands, width, height, rows, c.skipMapBorder);
        int white = 0;
        for (const std::uint8_t alpha : bands[3]) white += alpha == 0;
        EXPECT_GT(white, 0) << "the turned grid leaves corners outside the map";
    }
}

// GDAL's warp of `path` to latitude and longitude on one thread, block by block as a virtual dataset is
// read: red, green, blue and alpha.
std::vector<std::vector<std::uint8_t>> singleThreadedWarp(const std::string& path, const char* method) {
    GDALDatasetH source = GDALOpen(path.c_str(), GA_ReadOnly);
    std::vector<std::string> args{"-of", "VRT",  "-t_srs", "EPSG:4326", "-dstalpha",
                                  "-r",  method, "-wm",    "64"};
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(pointers.data(), nullptr);
    GDALDatasetH warped = GDALWarp("", nullptr, 1, &source, options, nullptr);
    GDALWarpAppOptionsFree(options);
    auto bands = readBands(warped);
    GDALClose(warped);
    GDALClose(source);
    return bands;
}

// The warp runs its kernel on every core, and gives the very bytes of GDAL's warp on one thread, read band
// by band across the blocks' seams.
TEST(Warp, GivesTheBytesOfASingleThreadedWarp) {
    const TempFolder folder;
    const auto picture = folder.path() / "utm.tif";
    writeGeoTiff(picture, 700, 500, kUtm54N, kUtmPlacement, zigzag);
    const std::pair<Resampling, const char*> methods[] = {{Resampling::Bilinear, "bilinear"},
                                                          {Resampling::Cubic, "cubic"}};
    for (const auto& [resampling, name] : methods) {
        SCOPED_TRACE(name);
        const auto bands = singleThreadedWarp(picture.string(), name);
        ASSERT_EQ(bands.size(), 4u);
        WarpedPicture warped = openWarped(picture.string(), resampling);
        const int width = warped.source->width(), height = warped.source->height();
        ASSERT_EQ(bands[0].size(), static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        int differing = 0;
        for (int top = 0; top < height; top += 37) {
            const SourceBand rows = warped.source->band(top, std::min(37, height - top));
            for (int y = top; y < top + rows.count; ++y)
                for (int x = 0; x < width; ++x) {
                    const std::size_t at = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                           static_cast<std::size_t>(x);
                    const unsigned alpha = bands[3][at];
                    for (int channel = 0; channel < 3; ++channel) {
                        const unsigned over = (bands[static_cast<std::size_t>(2 - channel)][at] * alpha +
                                               255u * (255u - alpha) + 127u) /
                                              255u;
                        if (rows.row(y)[x * 3 + channel] != over && ++differing <= 5)
                            ADD_FAILURE() << "pixel " << x << "," << y << " channel " << channel;
                    }
                }
        }
        EXPECT_EQ(differing, 0);
    }
}

// A PNG whose world file places it in UTM leaves the system to the .prj beside it; warped, it is the same
// map as the GeoTIFF that names its system.
TEST(Warp, WorldFileTakesItsSystemFromThePrjBeside) {
    const TempFolder folder;
    PictureFile png;
    png.driver = "PNG";
    png.transform = kUtmPlacement;
    png.worldFile = true;
    writePicture(folder.path() / "map.png", png, 100, 80, patches);
    writeFile(folder.path() / "map.prj", "\n" + wktOf(kUtm54N) + "\n");
    writeGeoTiff(folder.path() / "map.tif", 100, 80, kUtm54N, kUtmPlacement, patches);
    const WarpedPicture fromPng = openWarped((folder.path() / "map.png").string(), Resampling::Bilinear);
    const WarpedPicture fromTiff = openWarped((folder.path() / "map.tif").string(), Resampling::Bilinear);
    EXPECT_EQ(fromPng.edges.top, fromTiff.edges.top);
    EXPECT_EQ(fromPng.edges.left, fromTiff.edges.left);
    EXPECT_EQ(fromPng.edges.bottom, fromTiff.edges.bottom);
    EXPECT_EQ(fromPng.edges.right, fromTiff.edges.right);
    ASSERT_EQ(fromPng.source->height(), fromTiff.source->height());
    const int height = fromPng.source->height();
    const std::size_t bytes = static_cast<std::size_t>(fromPng.source->width()) * 3;
    const SourceBand pngRows = fromPng.source->band(0, height);
    const SourceBand tiffRows = fromTiff.source->band(0, height);
    for (int y = 0; y < height; ++y)
        ASSERT_EQ(std::memcmp(pngRows.row(y), tiffRows.row(y), bytes), 0) << "row " << y;
}

TEST(Warp, RefusesAPictureWithNoSystemToWarpFrom) {
    const TempFolder folder;
    PictureFile plain;
    plain.driver = "PNG";
    PictureFile worldFileOnly = plain;
    worldFileOnly.transform = kUtmPlacement;
    worldFileOnly.worldFile = true;
    const struct {
        const char* what;
        PictureFile file;
    } cases[] = {{"no placement", plain}, {"a world file without .prj", worldFileOnly}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto path = (folder.path() / (std::string(c.what) + ".png")).string();
        writePicture(path, c.file, 8, 6, patches);
        EXPECT_THROW_FACTS(openWarped(path, Resampling::Bilinear), EWarp,
                           (AdvisedFacts{Advised::NoSystem, {path}}));
    }
    EXPECT_THROW(openWarped((folder.path() / "missing.tif").string(), Resampling::Bilinear), EPictureRead);
}

// Indices 0 (red) and 2 (blue) side by side: resampled as indices they would meet in 1 (green); resampled
// as colours they mix to purple, and no pixel is greener than it is red or blue (white outside included).
TEST(Warp, ColourTableIsResampledAsColours) {
    const TempFolder folder;
    static const GDALColorEntry kPalette[] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}};
    PictureFile file;
    file.epsg = kUtm54N;
    file.transform = kUtmPlacement;
    file.palette = kPalette;
    file.paletteSize = 3;
    const auto path = folder.path() / "palette.tif";
    writePicture(path, file, 60, 40, [](int x, int) {
        return Rgb{static_cast<std::uint8_t>(x < 30 ? 0 : 2), 0, 0};
    });
    const WarpedPicture warped = openWarped(path.string(), Resampling::Bilinear);
    const SourceBand rows = warped.source->band(0, warped.source->height());
    int mixed = 0;
    for (int y = 0; y < warped.source->height(); ++y) {
        for (int x = 0; x < warped.source->width(); ++x) {
            const std::uint8_t* bgr = rows.row(y) + x * 3;
            ASSERT_LE(bgr[1], std::min(bgr[0], bgr[2])) << "pixel " << x << "," << y;
            mixed += bgr[0] > 0 && bgr[2] > 0 && bgr[1] == 0;
        }
    }
    EXPECT_GT(mixed, 0);
}

// A 16-bit picture is stretched by the source's range, as when it is cut unwarped: the area outside the
// map, 0 in the warped bands, does not count. Halves of 1000 and 3000 become black and white, not 85 and
// white.
TEST(Warp, StretchesSixteenBitsByTheSourceRange) {
    const TempFolder folder;
    Raster raster = blankRaster(100, 80, 3, GDT_UInt16);
    for (int band = 0; band < 3; ++band)
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) raster.at(band, x, y) = x < 50 ? 1000 : 3000;
    const auto path = (folder.path() / "sixteen.tif").string();
    writeRaster(path, "GTiff", raster, {}, placedAt(700000.0, 3900000.0, 10.0, -10.0, "EPSG:32654"));
    const WarpedPicture warped = openWarped(path, Resampling::Nearest);
    const SourceBand rows = warped.source->band(0, warped.source->height());
    int black = 0;
    for (int y = 0; y < warped.source->height(); ++y)
        for (int x = 0; x < warped.source->width() * 3; ++x) {
            const std::uint8_t value = rows.row(y)[x];
            ASSERT_TRUE(value == 0 || value == 255) << "pixel " << x / 3 << "," << y << ": " << int(value);
            black += value == 0;
        }
    EXPECT_GT(black, 0);
}

// The warp checks the picture's end before anything is warped, as the unwarped reader does.
TEST(Warp, RefusesAPictureCutShort) {
    const TempFolder folder;
    const auto path = folder.path() / "short.tif";
    writeGeoTiff(path, 100, 80, kUtm54N, kUtmPlacement, patches);
    std::filesystem::resize_file(path, std::filesystem::file_size(path) / 2);
    EXPECT_THROW_MSG(openWarped(path.string(), Resampling::Bilinear), EPictureRead,
                     "ファイル " + path.string() + " は途中で切れています");
}

// The picture's own bands are counted, and a last band is transparency only when GDAL says it is alpha;
// any other (near-infrared, undefined) is left out with a notice rather than hiding the map.
TEST(Warp, CountsThePicturesBandsAndTakesOnlyAlphaAsTransparency) {
    const TempFolder folder;
    struct Case {
        const char* what;
        int bands;
        GDALColorInterp last;
        bool leftOut;         // the last band is left out, with a notice
        std::uint8_t centre;  // the map's red at its centre
    };
    const Case cases[] = {
        {"RGB and alpha", 4, GCI_AlphaBand, false, 255},
        {"RGB and undefined", 4, GCI_Undefined, true, 100},
        {"grey and undefined", 2, GCI_Undefined, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Raster raster = blankRaster(100, 80, c.bands);
        for (int band = 0; band < c.bands; ++band)
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 100; ++x) raster.at(band, x, y) = band + 1 == c.bands ? 0 : 100;
        const auto path = (folder.path() / (std::string(c.what) + ".tif")).string();
        writeRaster(path, "GTiff", raster, {c.bands == 4 ? "PHOTOMETRIC=RGB" : "PHOTOMETRIC=MINISBLACK"},
                    [&c](GDALDatasetH dataset) {
                        placedAt(700000.0, 3900000.0, 10.0, -10.0, "EPSG:32654")(dataset);
                        GDALSetRasterColorInterpretation(GDALGetRasterBand(dataset, c.bands), c.last);
                    });
        const WarpedPicture warped = openWarped(path, Resampling::Nearest);
        const int height = warped.source->height(), width = warped.source->width();
        EXPECT_EQ(warped.source->band(height / 2, 1).row(height / 2)[width / 2 * 3 + 2], c.centre);
        ASSERT_EQ(warped.notice.has_value(), c.leftOut);
        if (c.leftOut) {
            EXPECT_EQ(warped.notice->english, "The last band of " + path + " (band " +
                                                  std::to_string(c.bands) +
                                                  ") is not alpha (transparency), so it was left out");
        }
    }
    const auto five = (folder.path() / "five.tif").string();
    writeRaster(five, "GTiff", blankRaster(10, 8, 5), {},
                placedAt(700000.0, 3900000.0, 10.0, -10.0, "EPSG:32654"));
    EXPECT_THROW_MSG(openWarped(five, Resampling::Bilinear), EPictureRead,
                     "ファイル " + five + " のバンド数 5 は多すぎます (4 まで)");
}

// A coordinate system that is there but cannot be read is refused naming its file, never warped as if it
// were WGS84 or as if there were none.
TEST(Warp, RefusesACoordinateSystemThatCannotBeRead) {
    const TempFolder folder;
    const auto at = [&folder](const char* name) { return (folder.path() / name).string(); };
    const std::string worldFile = "10\n0\n0\n-10\n700005\n3899995\n";
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> beside;
        std::string file, reason;
    };
    const Case cases[] = {
        {"garbage in the .aux.xml",
         {{"map.png.aux.xml",
           "<PAMDataset><SRS>garbage[[[</SRS><GeoTransform>700000, 10, 0, 3900000, 0, "
           "-10</GeoTransform></PAMDataset>"}},
         at("map.png.aux.xml"),
         "not a coordinate system GDAL knows"},
        {"a garbage .prj",
         {{"map.pgw", worldFile}, {"map.prj", "garbage[[["}},
         at("map.prj"),
         "not a coordinate system GDAL knows"},
        {"a .prj over 1 MiB",
         {{"map.pgw", worldFile}, {"map.prj", wktOf(kUtm54N) + std::string(1 << 20, ' ')}},
         at("map.prj"),
         "larger than 1 MiB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* old : {"map.pgw", "map.prj", "map.png.aux.xml"}) std::filesystem::remove(at(old));
        PictureFile png;
        png.driver = "PNG";
        writePicture(at("map.png"), png, 20, 16, patches);
        for (const auto& [name, text] : c.beside) writeFile(folder.path() / name, text);
        EXPECT_THROW_MSG(openWarped(at("map.png"), Resampling::Bilinear), EGeoreference,
                         c.file + " の座標系を読み取れません (" + c.reason + ")");
    }
}

// A map across the antimeridian gets longitudes that run on past 180, so its grid has its real shape (the
// one gdalwarp gives with -t_srs '+proj=longlat +datum=WGS84 +lon_wrap=180': 406 × 199 from 178.8715822° to
// 180.7607929°), not GDAL's suggestion from −180 to 180 one row high. A pole inside a map leaves no grid at
// all, and is refused saying so.
TEST(Warp, KeepsLongitudesContinuousAcross180AndRefusesAPoleInside) {
    const TempFolder folder;
    const auto across = folder.path() / "across.tif";
    writeGeoTiff(across, 400, 200, 32760, {700000.0, 500.0, 0.0, 8200000.0, 0.0, -500.0}, patches);
    const WarpedPicture warped = openWarped(across.string(), Resampling::Bilinear);
    EXPECT_EQ(warped.source->width(), 406);
    EXPECT_EQ(warped.source->height(), 199);
    EXPECT_NEAR(warped.edges.left, 178.8715822, 1e-6);
    EXPECT_NEAR(warped.edges.right, 180.7607929, 1e-6);
    EXPECT_NEAR(warped.edges.top, -16.2477695, 1e-6);
    const auto pole = folder.path() / "pole.tif";
    writeGeoTiff(pole, 40, 40, 3413, {-200000.0, 10000.0, 0.0, 200000.0, 0.0, -10000.0}, patches);
    EXPECT_THROW_MSG(
        openWarped(pole.string(), Resampling::Bilinear), EWarp,
        pole.string() +
            " は内側に極を含むため、緯度・経度に変換できません (極ではすべての経度が一点に集まり、"
            "緯度・経度の格子が潰れます)");
}

// The warped picture's rows `top` to `top` + `count` − 1 as the tile loop reads them, in bands of `tall`
// rows.
std::vector<std::uint8_t> rowsInBands(TileSource& source, int top, int count, int tall) {
    std::vector<std::uint8_t> pixels;
    for (int y = top; y < top + count; y += tall) {
        const SourceBand rows = source.band(y, std::min(tall, top + count - y));
        for (int row = y; row < y + rows.count; ++row)
            pixels.insert(pixels.end(), rows.row(row), rows.row(row) + source.width() * 3);
    }
    return pixels;
}

// The warp on two threads gives the tiles of the warp on one, whether the bands of tile rows split rows of
// warped blocks (128 rows high) or not; a stop asked for mid-way ends the band being read, and once it is
// taken back the rows after it are still the same, as are rows read again and rows warped ahead while a stop
// came and went.
TEST(Warp, TwoThreadsGiveTheTilesOfOneAcrossBandsAndAStop) {
    const TempFolder folder;
    const auto picture = folder.path() / "utm.tif";
    writeGeoTiff(picture, 700, 600, kUtm54N, kUtmPlacement, patches);
    struct Case {
        int tall;  // rows of a band of tile rows
        const char* what;
    };
    const Case cases[] = {{100, "bands end inside rows of blocks"},
                          {256, "bands of whole rows of blocks"},
                          {1000, "the whole picture in one band"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setWarpThreads(1);
        WarpedPicture one = openWarped(picture.string(), Resampling::Bilinear);
        setWarpThreads(2);
        WarpedPicture two = openWarped(picture.string(), Resampling::Bilinear);
        const int height = one.source->height();
        ASSERT_GT(height, 3 * 128);
        ASSERT_EQ(two.source->height(), height);
        ASSERT_EQ(two.source->width(), one.source->width());
        EXPECT_EQ(rowsInBands(*two.source, 0, height, c.tall), rowsInBands(*one.source, 0, height, c.tall));
    }

    setWarpThreads(1);
    WarpedPicture one = openWarped(picture.string(), Resampling::Bilinear);
    setWarpThreads(2);
    WarpedPicture two = openWarped(picture.string(), Resampling::Bilinear);
    const int height = one.source->height();
    EXPECT_EQ(rowsInBands(*two.source, 0, 100, 100), rowsInBands(*one.source, 0, 100, 100));
    requestStop(SIGINT);
    EXPECT_THROW(two.source->band(100, 300), EAbort);
    requestStop(0);
    EXPECT_EQ(rowsInBands(*two.source, 100, height - 100, 300),
              rowsInBands(*one.source, 100, height - 100, 300));
    // A band that goes back up is warped again.
    EXPECT_EQ(rowsInBands(*two.source, 0, 200, 200), rowsInBands(*one.source, 0, 200, 200));

    // A stop taken back before the next band is asked for leaves nothing in the rows warped ahead meanwhile.
    WarpedPicture again = openWarped(picture.string(), Resampling::Bilinear);
    EXPECT_EQ(rowsInBands(*again.source, 0, 100, 100), rowsInBands(*one.source, 0, 100, 100));
    requestStop(SIGINT);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    requestStop(0);
    EXPECT_EQ(rowsInBands(*again.source, 100, height - 100, 300),
              rowsInBands(*one.source, 100, height - 100, 300));
}

}  // namespace
}  // namespace bmputil
