// bmputil-cli with a tile package (MBTiles, GeoPackage) as the picture: a level chosen with --zoom, cut whole
// or with --crop, always reprojected to latitude and longitude.

#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "common/GdalFixtures.h"
#include "common/RunCli.h"
#include "common/StopCli.h"
#include "common/TempFolder.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// gdal_translate `from` to `to` with `args`.
void translate(const fs::path& from, const fs::path& to, std::vector<std::string> args,
               const std::vector<std::string>& openOptions = {}) {
    // Drivers are registered before opening; the open options and the argument list below both end
    // in nullptr, as GDAL's string lists must, and their pointers stay valid because `openOptions`
    // and `args` outlive the calls.
    GDALAllRegister();
    std::vector<const char*> opens;
    for (const std::string& option : openOptions) opens.push_back(option.c_str());
    opens.push_back(nullptr);
    // Opened as a raster only; an open option such as ZOOM_LEVEL=6 makes the copy read that level
    // of a tile package instead of the deepest.
    GDALDatasetH source = GDALOpenEx(from.c_str(), GDAL_OF_RASTER, nullptr, opens.data(), nullptr);
    if (source == nullptr) throw std::runtime_error("cannot open " + from.string());
    // `args` is taken by value so that `data()` yields the writable `char*` that
    // GDALTranslateOptionsNew takes.
    std::vector<char*> argv;
    for (std::string& arg : args) argv.push_back(arg.data());
    argv.push_back(nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(argv.data(), nullptr);
    // The options and the source are released before `made` is checked, so neither is left open
    // when the throw below is taken.
    GDALDatasetH made = GDALTranslate(to.c_str(), source, options, nullptr);
    GDALTranslateOptionsFree(options);
    GDALClose(source);
    if (made == nullptr) throw std::runtime_error("cannot write " + to.string());
    // Closing the new dataset writes it out, so the CLI run that follows reads a finished file.
    GDALClose(made);
}

// Adds the two levels above the deepest, as gdaladdo does.
void addLevels(const fs::path& package) {
    // Opened for update because the new levels are written into the package itself.
    GDALDatasetH opened =
        GDALOpenEx(package.c_str(), GDAL_OF_RASTER | GDAL_OF_UPDATE, nullptr, nullptr, nullptr);
    if (opened == nullptr) throw std::runtime_error("cannot open " + package.string());
    // Factors 2 and 4 ask for overviews at a half and a quarter of the deepest level's resolution.
    int factors[] = {2, 4};
    // AVERAGE resampling; a band count of 0 with no band list builds the levels for every band.
    const CPLErr built = GDALBuildOverviews(opened, "AVERAGE", 2, factors, 0, nullptr, nullptr, nullptr);
    // Closed before the result is checked so the package is released even when building failed.
    GDALClose(opened);
    if (built != CE_None) throw std::runtime_error("cannot add levels to " + package.string());
}

// A copy of the package `from` at `to`, changed by the SQL `statements`.
void changedCopy(const fs::path& from, const fs::path& to, const std::string& statements) {
    // Overwriting lets a copy replace a file of the same name already in the folder that the suite
    // shares.
    fs::copy_file(from, to, fs::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    char* error = nullptr;
    // `&&` runs the SQL only after the open succeeded; the handle is closed below in either case.
    const bool done = sqlite3_open(to.c_str(), &db) == SQLITE_OK &&
                      sqlite3_exec(db, statements.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
    // The message is copied before sqlite3_free releases it; it stays null when the statements ran
    // or were never run.
    const std::string reason = error != nullptr ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (!done) throw std::runtime_error("cannot change " + to.string() + ": " + reason);
}

// The package's tiles behind a view that lists them only after a search that never ends.
constexpr const char* kEndlessView =
    "ALTER TABLE tiles RENAME TO stored; CREATE VIEW tiles AS WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL "
    "SELECT i + 1 FROM n) SELECT stored.* FROM stored WHERE (SELECT i FROM n WHERE i < 0 LIMIT 1) IS NULL;";

// One area for both the package and its GeoTIFF copy, so the two cut out the same degrees.
std::vector<std::string> area() {
    return {"--crop", "--top", "34.9", "--left", "139.5", "--bottom", "34.3", "--right", "140.6"};
}

// The pictures are built once per suite in a single temp folder shared by every test; each test
// names its own output folder, so the packages themselves are never changed.
class PackageTest : public ::testing::Test {
  protected:
    // map.tif in WGS84; map.mbtiles in Web Mercator (levels 6 and 7) and map.gpkg in WGS84 (levels 1 and
    // 2), both with PNG tiles.
    static void SetUpTestSuite() {
        // A raw pointer, because the folder must live from SetUpTestSuite to TearDownTestSuite,
        // longer than any one test.
        folder_ = new TempFolder();
        const fs::path tif = folder_->path() / "map.tif";
        // Top-left corner at 35 N, 139 E, 0.01° a pixel; the y step is negative because the rows
        // run south.
        writeRaster(tif.string(), "GTiff", patternedRaster(), {},
                    placedAt(139.0, 35.0, 0.01, -0.01, "EPSG:4326"));
        // Both packages are translated from the same GeoTIFF, so their pixels come from one
        // source.
        translate(tif, folder_->path() / "map.mbtiles", {"-of", "MBTiles", "-co", "TILE_FORMAT=PNG"});
        translate(tif, folder_->path() / "map.gpkg", {"-of", "GPKG", "-co", "TILE_FORMAT=PNG"});
        // The levels above the deepest are added only after translating, which writes the deepest
        // alone.
        addLevels(folder_->path() / "map.mbtiles");
        addLevels(folder_->path() / "map.gpkg");
    }
    static void TearDownTestSuite() { delete folder_; }

    // The output folder is made before the run; the fixed 2 × 2 grid and depth 24 go after the
    // case's own options, so each run writes exactly 0.bmp to 3.bmp and mapinfo.dat. The "C"
    // locale keeps the messages in English.
    static CliResult cut(const std::string& picture, std::vector<std::string> args, const std::string& out) {
        fs::create_directories(folder_->path() / out);
        args.insert(args.end(), {"--cols", "2", "--rows", "2", "--depth", "24", "--out", out, picture});
        return runCli(args, folder_->path(), "C");
    }

    // The five files are joined with "|" between them, so one comparison covers every tile and
    // mapinfo.dat.
    static std::string files(const std::string& out) {
        std::string all;
        for (const char* name : {"0.bmp", "1.bmp", "2.bmp", "3.bmp", "mapinfo.dat"})
            all += readFile(folder_->path() / out / name) + "|";
        return all;
    }

    static TempFolder* folder_;
};

TempFolder* PackageTest::folder_ = nullptr;

// A level of a package cuts as a GeoTIFF holding the same pixels with the same placement does: whole as
// --warp cuts it, an area as --crop does.
TEST_F(PackageTest, LevelCutsAsAGeoTiffCopyOfIt) {
    const struct {
        const char* package;
        std::vector<std::string> args;      // for the package
        const char* level;                  // the level copied, empty: the deepest
        std::vector<std::string> copyArgs;  // for the copy
    } cases[] = {
        {"map.mbtiles", {}, "", {"--warp"}},
        {"map.mbtiles", {"--zoom", "6"}, "6", {"--warp"}},
        {"map.mbtiles", {"--resample", "nearest"}, "", {"--warp", "--resample", "nearest"}},
        {"map.mbtiles", area(), "", area()},
        {"map.gpkg", {}, "", {"--warp"}},
        {"map.gpkg", {"--zoom=1"}, "1", {"--warp"}},
        {"map.gpkg", area(), "", area()},
    };
    // The counter gives each case its own copy and output folders, so no case is compared against
    // files left by another.
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " " + testing::PrintToString(c.args));
        const std::string copy = "copy" + std::to_string(run) + ".tif";
        std::vector<std::string> opens;
        // An empty level adds no open option and the copy reads the deepest level, which is also
        // what the CLI picks without --zoom; "6" becomes "ZOOM_LEVEL=6".
        if (*c.level != '\0') opens.push_back(std::string("ZOOM_LEVEL=") + c.level);
        translate(folder_->path() / c.package, folder_->path() / copy, {"-of", "GTiff"}, opens);
        const std::string outPackage = "package" + std::to_string(run),
                          outCopy = "copy" + std::to_string(run);
        ++run;
        const CliResult fromPackage = cut(c.package, c.args, outPackage);
        ASSERT_EQ(fromPackage.exitCode, 0) << fromPackage.err;
        EXPECT_EQ(fromPackage.err, "");
        const CliResult fromCopy = cut(copy, c.copyArgs, outCopy);
        ASSERT_EQ(fromCopy.exitCode, 0) << fromCopy.err;
        // EXPECT_TRUE on `==` rather than EXPECT_EQ keeps a failure from printing the binary tile
        // bytes.
        EXPECT_TRUE(files(outPackage) == files(outCopy));
    }
}

// The GeoPackage is in latitude and longitude on the GeoTIFF's pixels: cut out, it is the GeoTIFF's cut-out.
TEST_F(PackageTest, GeographicPackageCutOutIsTheGeoTiffsPixels) {
    // Both cuts use the same area; equal files mean the GeoPackage added nothing to the GeoTIFF's
    // pixels.
    ASSERT_EQ(cut("map.gpkg", area(), "gpkg").exitCode, 0);
    ASSERT_EQ(cut("map.tif", area(), "tif").exitCode, 0);
    EXPECT_TRUE(files("gpkg") == files("tif"));
}

// The star marks the level that will be cut: the deepest without --zoom, the named one with it.
// Each level above is half the one below, rounded down: 273 × 220 gives 136 × 110, and 300 × 200
// gives 150 × 100.
TEST_F(PackageTest, DryRunListsTheLevels) {
    const struct {
        const char* package;
        std::vector<std::string> args;
        const char* levels;
    } cases[] = {
        {"map.mbtiles",
         {},
         "zoom levels (width x height):\n"
         "     6     136 x 110\n"
         "  *  7     273 x 220\n"},
        {"map.mbtiles",
         {"--zoom", "6"},
         "zoom levels (width x height):\n"
         "  *  6     136 x 110\n"
         "     7     273 x 220\n"},
        {"map.gpkg", {"--json"}, ""},
        {"map.gpkg",
         {},
         "zoom levels (width x height):\n"
         "     1     150 x 100\n"
         "  *  2     300 x 200\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.package) + " " + testing::PrintToString(c.args));
        std::vector<std::string> args = c.args;
        args.push_back("--dry-run");
        const CliResult result = cut(c.package, args, "dry");
        ASSERT_EQ(result.exitCode, 0) << result.err;
        // An empty `levels` marks the --json case, in which only the opening brace of the JSON
        // object is checked.
        if (*c.levels == '\0') {
            EXPECT_EQ(result.out.rfind("{", 0), 0u) << result.out;
            continue;
        }
        // Only the head of the output is compared; "\npicture " shows that the plan follows the
        // level list.
        EXPECT_EQ(result.out.substr(0, std::string(c.levels).size()), c.levels) << result.out;
        EXPECT_NE(result.out.find("\npicture "), std::string::npos) << result.out;
        // A dry run writes no tile.
        EXPECT_FALSE(fs::exists(folder_->path() / "dry" / "0.bmp"));
    }
}

// Copies whose extension names the wrong kind: tiff.mbtiles holds a GeoTIFF and mbtiles.gpkg an
// MBTiles package.
TEST_F(PackageTest, RefusalsNameTheFileAndWhy) {
    fs::copy_file(folder_->path() / "map.tif", folder_->path() / "tiff.mbtiles",
                  fs::copy_options::overwrite_existing);
    fs::copy_file(folder_->path() / "map.mbtiles", folder_->path() / "mbtiles.gpkg",
                  fs::copy_options::overwrite_existing);
    const struct {
        const char* package;
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {"map.mbtiles", {"--zoom", "8"}, "The tile package map.mbtiles has no zoom level 8 (it has 6, 7)"},
        {"map.gpkg", {"--zoom", "4"}, "The tile package map.gpkg has no zoom level 4 (it has 1, 2)"},
        // Opened only as the kind its name says.
        {"tiff.mbtiles", {}, "Cannot read the file tiff.mbtiles as a picture"},
        {"mbtiles.gpkg", {}, "Cannot read the file mbtiles.gpkg as a picture"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        const CliResult result = cut(c.package, c.args, "refused");
        EXPECT_EQ(result.exitCode, 1);
        // `rfind(error, 0) == 0` asks only that stderr begin with the message, so more text may
        // follow it.
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
        EXPECT_FALSE(fs::exists(folder_->path() / "refused" / "0.bmp"));
    }
}

// A level of which the package holds no tile gives no map of white: it is refused, --strict or not.
TEST_F(PackageTest, LevelWithoutTilesIsRefused) {
    // hollow.mbtiles keeps its level 7 tiles and loses every tile of level 6.
    changedCopy(folder_->path() / "map.mbtiles", folder_->path() / "hollow.mbtiles",
                "DELETE FROM tiles WHERE zoom_level = 6;");
    // The view returns no rows, so the deepest level, 7, which the CLI picks by default, holds no
    // tile.
    changedCopy(folder_->path() / "map.mbtiles", folder_->path() / "empty-view.mbtiles",
                "ALTER TABLE tiles RENAME TO stored; CREATE VIEW tiles AS SELECT * FROM stored WHERE 0;");
    const struct {
        const char* package;
        std::vector<std::string> args;
        const char* error;
    } cases[] = {
        {"hollow.mbtiles", {"--zoom", "6"}, "The tile package hollow.mbtiles holds no tile at zoom level 6"},
        {"hollow.mbtiles",
         {"--zoom", "6", "--strict"},
         "The tile package hollow.mbtiles holds no tile at zoom level 6"},
        {"empty-view.mbtiles", {}, "The tile package empty-view.mbtiles holds no tile at zoom level 7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.package);
        // Every case writes into "hollow", so the final run without --zoom shows that level 7
        // still cuts once level 6 has been refused.
        const CliResult result = cut(c.package, c.args, "hollow");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err.rfind(c.error, 0), 0u) << result.err;
        EXPECT_FALSE(fs::exists(folder_->path() / "hollow" / "0.bmp"));
    }
    // The levels that hold tiles are cut as before.
    EXPECT_EQ(cut("hollow.mbtiles", {}, "hollow").exitCode, 0);
}

// A stop is answered within a second while a package's query runs without end, in a run and a dry run.
TEST_F(PackageTest, StopsWithinASecondWhileAQueryRunsEndlessly) {
    // With this view, reading `tiles` runs a recursive query that never finds an `i` below 0, so
    // it never returns.
    changedCopy(folder_->path() / "map.mbtiles", folder_->path() / "endless.mbtiles", kEndlessView);
    const struct {
        int signal;
        std::vector<std::string> args;
    } cases[] = {{SIGINT, {}}, {SIGTERM, {"--dry-run"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signal);
        fs::create_directories(folder_->path() / "endless");
        std::vector<std::string> args = c.args;
        args.insert(args.end(), {"--out", "endless", "endless.mbtiles"});
        // The CLI is started without waiting for it to exit.
        StartedCli cli(args, folder_->path(), "C");
        // The 1.5-second wait lets the CLI reach the endless query before the signal is sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        const StoppedCli stopped = stopCli(cli, c.signal);
        // 128 plus the signal number is the usual status for a run ended by that signal: 130 for
        // SIGINT, 143 for SIGTERM.
        EXPECT_EQ(stopped.result.exitCode, 128 + c.signal) << stopped.result.err;
        // The time stopCli measured must be under one second.
        EXPECT_LT(stopped.seconds, 1.0);
    }
}

}  // namespace
}  // namespace bmputil
