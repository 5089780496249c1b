// bmputil-cli --tiles against a tile server the test starts on 127.0.0.1 (tile_server.py), serving a Web
// Mercator pyramid made here from a small georeferenced picture.

#include <cpl_http.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/resource.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/GdalFixtures.h"
#include "common/RunCli.h"
#include "common/StopCli.h"
#include "common/TempFolder.h"
#include "common/TileServer.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;
using namespace tiletest;

// The area the tests cut, inside the picture.
const std::vector<std::string> kArea = {"--top",    "35.35", "--left",  "139.05",
                                        "--bottom", "35.05", "--right", "139.55"};

// The blue, green, red bytes of a picture GDAL reads, band after band.
std::vector<std::uint8_t> pixelsOf(GDALDatasetH dataset) {
    const int width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
    if (GDALDatasetRasterIO(dataset, GF_Read, 0, 0, width, height, pixels.data(), width, height, GDT_Byte, 3,
                            nullptr, 0, 0, 0) != CE_None)
        throw std::runtime_error("cannot read the pixels");
    return pixels;
}

class TileServiceTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        GDALAllRegister();
        shared_ = new TempFolder;
        writeSource(shared_->path() / "source.tif");
        writePyramid(shared_->path() / "source.tif", shared_->path() / "pyramid", 11);
    }
    static void TearDownTestSuite() { delete shared_; }

    fs::path cache() const { return work_.path() / "cache"; }
    fs::path out() const { return work_.path() / "out"; }

    // A whole-area, one-tile, 24-bit run from `service` at level 11.
    CliResult run(const std::string& service, std::vector<std::string> more = {},
                  const std::function<void()>& inChild = {}) {
        fs::create_directories(out());
        std::vector<std::string> args{"--tiles",        service,  "--zoom", "11",          "--cache",
                                      cache().string(), "--cols", "1",      "--rows",      "1",
                                      "--depth",        "24",     "--out",  out().string()};
        args.insert(args.end(), kArea.begin(), kArea.end());
        args.insert(args.end(), more.begin(), more.end());
        return runCli(args, work_.path(), "C", inChild);
    }

    static TempFolder* shared_;
    TempFolder work_;
    TileServer server_{shared_->path() / "pyramid"};
};

TempFolder* TileServiceTest::shared_ = nullptr;

TEST_F(TileServiceTest, AreaMatchesTheSourcePictureAndNamesItsCorners) {
    const CliResult result = run(server_.templ());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::string info = readFile(out() / "mapinfo.dat");
    EXPECT_NE(info.find("35.350000\r\n139.050000\r\n35.050000\r\n139.550000"), std::string::npos) << info;

    GDALDatasetH tile = GDALOpen((out() / "0.bmp").c_str(), GA_ReadOnly);
    ASSERT_NE(tile, nullptr);
    const int width = GDALGetRasterXSize(tile), height = GDALGetRasterYSize(tile);
    GDALDatasetH source = GDALOpen((shared_->path() / "source.tif").c_str(), GA_ReadOnly);
    GDALDatasetH expected = warp("", source,
                                 {"-of", "MEM", "-te", "139.05", "35.05", "139.55", "35.35", "-ts",
                                  std::to_string(width), std::to_string(height), "-r", "bilinear"});
    const std::vector<std::uint8_t> got = pixelsOf(tile), want = pixelsOf(expected);
    GDALClose(expected);
    GDALClose(source);
    GDALClose(tile);
    int worst = 0;
    for (std::size_t i = 0; i < got.size(); ++i) worst = std::max(worst, std::abs(got[i] - want[i]));
    EXPECT_LE(worst, 1);

    const std::vector<std::string> log = server_.log();
    ASSERT_FALSE(log.empty());
    for (const std::string& line : log) EXPECT_NE(line.find("\tbmputil/"), std::string::npos) << line;
}

TEST_F(TileServiceTest, SecondRunComesFromTheCacheAndOfflineNeedsIt) {
    ASSERT_EQ(run(server_.templ()).exitCode, 0);
    const std::string first = readFile(out() / "0.bmp");
    const std::size_t requests = server_.log().size();
    ASSERT_EQ(run(server_.templ()).exitCode, 0);
    ASSERT_EQ(run(server_.templ(), {"--offline"}).exitCode, 0);
    EXPECT_EQ(server_.log().size(), requests);
    EXPECT_EQ(readFile(out() / "0.bmp"), first);

    fs::remove_all(cache());
    const CliResult offline = run(server_.templ(), {"--offline"});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_NE(offline.err.find("9 of the area's 9 tiles are not in the cache"), std::string::npos)
        << offline.err;
    EXPECT_EQ(server_.log().size(), requests);
}

// The area's picture is kept in the cache and read by the next cut of the same area, which gives the bytes
// a cut from the tiles gives; a tile fetched anew or a damaged picture sends the cut back to the tiles.
TEST_F(TileServiceTest, AreaCutAgainReadsItsKeptPicture) {
    ASSERT_EQ(run(server_.templ()).exitCode, 0);
    const std::string fromTiles = readFile(out() / "0.bmp");
    const auto kept = [&] {
        std::vector<fs::path> pictures;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cache()))
            if (entry.path().parent_path().filename() == "areas" && entry.path().extension() == ".bmp")
                pictures.push_back(entry.path());
        return pictures;
    };
    ASSERT_EQ(kept().size(), 1u);
    const fs::path picture = kept()[0];
    const std::string pictureBytes = readFile(picture);

    // Another depth from the kept picture, and from the tiles once it is gone: the same tiles.
    ASSERT_EQ(run(server_.templ(), {"--offline", "--depth", "8"}).exitCode, 0);
    const std::string eightFromKept = readFile(out() / "0.bmp");
    fs::remove(picture);
    ASSERT_EQ(run(server_.templ(), {"--offline", "--depth", "8"}).exitCode, 0);
    EXPECT_EQ(readFile(out() / "0.bmp"), eightFromKept);
    ASSERT_EQ(readFile(picture), pictureBytes);

    // The kept picture is what is read: with a tile damaged inside (its size, time and ends unchanged, so
    // that only decoding it finds the damage), the cut still gives the tiles' bytes.
    fs::path tile;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cache()))
        if (entry.path().extension() == ".png") tile = entry.path();
    const std::string tileBytes = readFile(tile);
    const fs::file_time_type tileTime = fs::last_write_time(tile);
    std::string damaged = tileBytes;
    std::fill(damaged.begin() + 60, damaged.end() - 20, '\x55');
    writeFile(tile, damaged);
    fs::last_write_time(tile, tileTime);
    const CliResult fromKept = run(server_.templ(), {"--offline"});
    ASSERT_EQ(fromKept.exitCode, 0) << fromKept.err;
    EXPECT_EQ(readFile(out() / "0.bmp"), fromTiles);
    writeFile(tile, tileBytes);
    fs::last_write_time(tile, tileTime);

    // Pixels that do not match the checksum kept beside them send the cut back to the tiles.
    std::string black = pictureBytes;
    std::fill(black.begin() + 54, black.end(), '\0');
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"a tile fetched anew",
         [&] {
             for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cache()))
                 if (entry.path().extension() == ".png") {
                     fs::last_write_time(entry.path(),
                                         fs::last_write_time(entry.path()) + std::chrono::seconds(1));
                     break;
                 }
         }},
        {"a picture cut short", [&] { fs::resize_file(picture, 100); }},
        {"pixels that are not the ones kept", [] {}},
        {"no checksum", [&] { fs::remove(fs::path(picture).replace_extension(".sum")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(picture, black);
        c.change();
        const CliResult again = run(server_.templ(), {"--offline"});
        ASSERT_EQ(again.exitCode, 0) << again.err;
        EXPECT_EQ(readFile(out() / "0.bmp"), fromTiles);
    }
}

// Each area cut keeps its picture; past four, the one used longest ago goes.
TEST_F(TileServiceTest, KeepsTheLastFourAreas) {
    const auto keptNames = [&] {
        std::set<std::string> names;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cache()))
            if (entry.path().parent_path().filename() == "areas" && entry.path().extension() == ".bmp")
                names.insert(entry.path().filename());
        return names;
    };
    std::vector<std::set<std::string>> after;
    for (const char* bottom : {"35.05", "35.06", "35.07", "35.08", "35.05", "35.09"}) {
        ASSERT_EQ(run(server_.templ(), {"--bottom", bottom}).exitCode, 0);
        after.push_back(keptNames());
    }
    EXPECT_EQ(after[3].size(), 4u);
    EXPECT_EQ(after[4], after[3]);  // the first area again: read, and now the newest
    std::set<std::string> gone;
    std::set_difference(after[4].begin(), after[4].end(), after[5].begin(), after[5].end(),
                        std::inserter(gone, gone.end()));
    std::set<std::string> second;
    std::set_difference(after[1].begin(), after[1].end(), after[0].begin(), after[0].end(),
                        std::inserter(second, second.end()));
    EXPECT_EQ(after[5].size(), 4u);
    EXPECT_EQ(gone, second);  // the second area's, used longest ago
}

TEST_F(TileServiceTest, CapRefusesBeforeAnyRequestAndDryRunCounts) {
    const CliResult capped = run(server_.templ(), {"--max-tiles", "8"});
    EXPECT_EQ(capped.exitCode, 1);
    EXPECT_NE(capped.err.find("9 tiles to fetch (0 more are cached) is more than the cap of 8"),
              std::string::npos)
        << capped.err;
    EXPECT_TRUE(server_.log().empty());
    EXPECT_FALSE(fs::exists(out() / "0.bmp"));

    const CliResult dry = run(server_.templ(), {"--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("\n  * 11     728 x 535             9 tiles          0 cached\n"),
              std::string::npos)
        << dry.out;
    EXPECT_NE(dry.out.find("zoom 11: 9 tiles to fetch\n"), std::string::npos) << dry.out;
    EXPECT_TRUE(server_.log().empty());
}

TEST_F(TileServiceTest, ServerFaults) {
    struct Case {
        const char* fault;
        int count;       // requests that get it; 0 for all
        double seconds;  // Retry-After, or the slow answer's wait
        int exitCode;
        const char* text;  // in standard error
    };
    const Case cases[] = {
        {"404", 2, 0, 0, "warning: 2 tiles the service does not have (404 or 204) are white"},
        {"204", 1, 0, 0, "warning: 1 tile the service does not have (404 or 204) is white"},
        {"404", 0, 0, 1, "The service has none of the area's 9 tiles at zoom level 11 (404 or 204)"},
        {"429", 2, 1, 0, ""},
        {"500", 1, 0, 0, ""},
        {"500", 0, 0, 1, "(HTTP 500, 4 tries)"},
        {"429", 0, 1, 1, "(HTTP 429, 4 tries)"},
        {"garbage", 1, 0, 1, "not a picture"},
        {"short", 1, 0, 1, "not a picture"},
        {"slow", 0, 3, 1, "tries)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + " x" + std::to_string(c.count));
        fs::remove_all(cache());
        fs::remove_all(out());
        server_.fault(c.fault, c.count, c.seconds);
        const CliResult result = run(server_.templ(), {}, [] { ::setenv("GDAL_HTTP_TIMEOUT", "1", 1); });
        server_.fault("none", 0);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
        // A failed fetch writes nothing.
        EXPECT_EQ(fs::exists(out() / "mapinfo.dat"), c.exitCode == 0);
        EXPECT_EQ(fs::exists(out() / "0.bmp"), c.exitCode == 0);
    }
}

TEST_F(TileServiceTest, HonoursRetryAfter) {
    server_.fault("429", 2, 2);
    const auto start = std::chrono::steady_clock::now();
    const CliResult result = run(server_.templ(), {"--connections", "1"});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_GE(seconds, 4.0);
    EXPECT_EQ(server_.log().size(), 11u);  // 9 tiles, the first asked three times
}

TEST_F(TileServiceTest, StopsWithinASecondOnSigint) {
    server_.fault("slow", 0, 30);
    fs::create_directories(out());
    std::vector<std::string> args{"--tiles", server_.templ(),  "--zoom", "11",
                                  "--cache", cache().string(), "--out",  out().string()};
    args.insert(args.end(), kArea.begin(), kArea.end());
    StartedCli cli(args, work_.path(), "C");
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    const auto start = std::chrono::steady_clock::now();
    ::kill(cli.pid(), SIGINT);
    const CliResult result = cli.wait();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    server_.fault("none", 0);
    EXPECT_EQ(result.exitCode, 130) << result.err;
    EXPECT_LT(seconds, 1.0);
    EXPECT_FALSE(fs::exists(out() / "mapinfo.dat"));
}

// The shared map source files and GDAL's service description give the same map as the template.
TEST_F(TileServiceTest, MapSourceFilesOfEachKind) {
    ASSERT_EQ(run(server_.templ()).exitCode, 0);
    const std::string expected = readFile(out() / "0.bmp");
    const std::string base = server_.base();
    const struct {
        const char* name;
        std::string xml;
    } files[] = {
        {"custom.xml",
         "<?xml version=\"1.0\"?>\n<customMapSource><name>Test map</name><minZoom>10</minZoom>"
         "<maxZoom>12</maxZoom><tileType>png</tileType><url>" +
             base +
             "/tiles/{$z}/{$x}/{$y}.png</url><backgroundColor>#FFFFFF</backgroundColor>"
             "</customMapSource>\n"},
        {"wms.xml", "<customWmsMapSource><name>Test WMS</name><url>" + base +
                        "/wms?</url><layers>all</layers><version>1.1.1</version>"
                        "<coordinatesystem>EPSG:3857</coordinatesystem><maxZoom>12</maxZoom>"
                        "</customWmsMapSource>\n"},
        {"gdal.xml",
         "<GDAL_WMS><Service name=\"TMS\"><ServerUrl>" + base +
             "/tiles/${z}/${x}/${y}.png</ServerUrl></Service><DataWindow><TileLevel>12</TileLevel>"
             "<YOrigin>top</YOrigin></DataWindow></GDAL_WMS>\n"},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        writeFile(work_.path() / file.name, file.xml);
        fs::remove(out() / "0.bmp");
        const CliResult result = run((work_.path() / file.name).string());
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(out() / "0.bmp"), expected);
    }
    const std::vector<std::string> log = server_.log();
    EXPECT_EQ(
        std::count_if(
            log.begin(), log.end(),
            [](const std::string& line) {
                return line.find(
                           "/wms?SERVICE=WMS&REQUEST=GetMap&VERSION=1.1.1&LAYERS=all&STYLES=&SRS=EPSG:3857"
                           "&BBOX=") == 0;
            }),
        9);
}

// A <GDAL_WMTS> file naming the test server's capabilities (or `capabilities`), with `choice` inside.
std::string wmtsFile(const TempFolder& folder, const TileServer& server, const std::string& choice,
                     const std::string& capabilities = "") {
    const fs::path path = folder.path() / "wmts.xml";
    writeFile(path, "<GDAL_WMTS><GetCapabilitiesUrl>" +
                        (capabilities.empty() ? server.base() + "/wmts/capabilities.xml" : capabilities) +
                        "</GetCapabilitiesUrl>" + choice + "</GDAL_WMTS>\n");
    return path.string();
}

std::int64_t requestsOf(const std::vector<std::string>& log, const std::string& start) {
    return std::count_if(log.begin(), log.end(),
                         [&](const std::string& line) { return line.find(start) == 0; });
}

// A WMTS service, RESTful or KVP, gives the map its template gives, each level asked for under the
// identifier its matrix set gives it.
TEST_F(TileServiceTest, WmtsServicesGiveTheTemplatesMap) {
    ASSERT_EQ(run(server_.templ()).exitCode, 0);
    const std::string expected = readFile(out() / "0.bmp");
    const struct {
        const char* what;
        const char* choice;
        const char* request;  // how a tile of level 11 is asked for
    } cases[] = {
        {"RESTful, the first layer", "", "/wmts/default/GoogleMapsCompatible/11/"},
        {"KVP", "<Layer>kvp</Layer>",
         "/wmts?SERVICE=WMTS&REQUEST=GetTile&VERSION=1.0.0&LAYER=kvp&STYLE=default"
         "&TILEMATRIXSET=GoogleMapsCompatible&TILEMATRIX=11&TILEROW="},
        {"identifiers that are not levels", "<Layer>rest</Layer><TileMatrixSet>EPSG:3857</TileMatrixSet>",
         "/wmts/default/EPSG:3857/EPSG:3857:11/"},
        {"a dimension, fields in lower case", "<Layer>dims</Layer>", "/wmts/2020/GoogleMapsCompatible/11/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(out() / "0.bmp");
        const CliResult result = run(wmtsFile(work_, server_, c.choice));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(out() / "0.bmp"), expected);
        EXPECT_EQ(requestsOf(server_.log(), c.request), 9);
    }
    EXPECT_EQ(requestsOf(server_.log(), "/wmts/capabilities.xml"), 1);
    // The layer's link limits the matrix set to the pyramid's one level.
    const CliResult dry = run(wmtsFile(work_, server_, ""), {"--dry-run"});
    EXPECT_NE(dry.out.find("cached):\n  * 11 "), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find(" cached\nzoom 11:"), std::string::npos) << dry.out;
}

// The capabilities are fetched once a day: a second run, a dry run and an offline run read the kept copy.
TEST_F(TileServiceTest, WmtsCapabilitiesAreKept) {
    const std::string service = wmtsFile(work_, server_, "<TileMatrixSet>EPSG:3857</TileMatrixSet>");
    const auto capabilityRequests = [&] { return requestsOf(server_.log(), "/wmts/capabilities.xml"); };
    ASSERT_EQ(run(service).exitCode, 0);
    ASSERT_EQ(capabilityRequests(), 1);
    EXPECT_EQ(run(service).exitCode, 0);
    const CliResult dry = run(service, {"--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_EQ(capabilityRequests(), 1);
    // The levels are the matrix set's, 5 to 18.
    EXPECT_NE(dry.out.find("cached):\n     5 "), std::string::npos) << dry.out;
    EXPECT_NE(dry.out.find("\n    18 "), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find("\n    19 "), std::string::npos) << dry.out;

    // A copy older than a day does offline, and is fetched again otherwise.
    std::vector<fs::path> kept;
    for (const fs::directory_entry& entry : fs::directory_iterator(cache() / "capabilities"))
        kept.push_back(entry.path());
    ASSERT_EQ(kept.size(), 1u);
    fs::last_write_time(kept[0], fs::last_write_time(kept[0]) - std::chrono::hours(25));
    EXPECT_EQ(run(service, {"--offline"}).exitCode, 0);
    EXPECT_EQ(capabilityRequests(), 1);
    EXPECT_EQ(run(service).exitCode, 0);
    EXPECT_EQ(capabilityRequests(), 2);

    fs::remove_all(cache());
    const std::size_t requests = server_.log().size();
    const CliResult offline = run(service, {"--offline"});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_NE(offline.err.find("The WMTS capabilities " + server_.base() +
                               "/wmts/capabilities.xml are not in "
                               "the cache " +
                               (cache() / "capabilities").string() + ", and --offline fetches none"),
              std::string::npos)
        << offline.err;
    EXPECT_EQ(server_.log().size(), requests);
}

// WMTS services and capabilities that cannot be used are refused before any tile is asked for.
TEST_F(TileServiceTest, RefusesUnusableWmtsServices) {
    const std::string base = server_.base();
    const struct {
        const char* what;
        std::string choice, capabilities, text;
    } cases[] = {
        {"no such layer", "<Layer>roads</Layer>", "",
         "The WMTS capabilities " + base + "/wmts/capabilities.xml list no layer 'roads'"},
        {"not Web Mercator", "<TileMatrixSet>WGS84</TileMatrixSet>", "",
         "the tile matrix set 'WGS84' is in urn:ogc:def:crs:OGC:1.3:CRS84, not Web Mercator (EPSG:3857)"},
        {"512-pixel tiles", "<TileMatrixSet>WebMercator512</TileMatrixSet>", "",
         "the tile matrix set 'WebMercator512' has no level of 256-pixel tiles on the Web Mercator grid"},
        {"a matrix set the layer does not use", "<TileMatrixSet>Other</TileMatrixSet>", "",
         "the layer 'rest' does not use the tile matrix set 'Other'"},
        {"tiles from a file", "<Layer>local</Layer>", "", "the address must begin with http:// or https://"},
        {"not XML", "", base + "/wmts/broken.xml",
         "The answer from " + base + "/wmts/broken.xml is not a WMTS capabilities document (XML)"},
        {"HTTP 404", "", base + "/wmts/missing.xml",
         "Cannot fetch the WMTS capabilities " + base + "/wmts/missing.xml (HTTP 404)"},
        {"capabilities from a file", "", "file:///etc/hosts",
         "the address must begin with http:// or https://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const CliResult result = run(wmtsFile(work_, server_, c.choice, c.capabilities));
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
    }
    for (const std::string& line : server_.log()) EXPECT_EQ(line.find("/wmts/default/"), std::string::npos);
    EXPECT_EQ(requestsOf(server_.log(), "/wmts?"), 0);
}

// Addresses that would reach anything but an http(s) server are refused before any request.
TEST_F(TileServiceTest, RefusesOtherAddresses) {
    writeFile(work_.path() / "file.xml",
              "<customMapSource><url>file:///etc/{$z}/{$x}/{$y}</url></customMapSource>");
    const struct {
        std::string service;
        const char* text;
    } cases[] = {
        {"file:///tmp/{z}/{x}/{y}.png", "neither an http(s) address nor a map source file"},
        {"/vsicurl/http://127.0.0.1/{z}/{x}/{y}.png", "neither an http(s) address nor a map source file"},
        {"ftp://127.0.0.1/{z}/{x}/{y}.png", "neither an http(s) address nor a map source file"},
        {server_.base() + "/tiles/{z}/{x}.png", "the address needs {z}, {x} and {y} (or {-y}), or {q}"},
        {(work_.path() / "file.xml").string(), "the address must begin with http:// or https://"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.service);
        const CliResult result = run(c.service);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
    }
    EXPECT_TRUE(server_.log().empty());
}

// Answers a hostile or broken server may give: each fails the run at its first tile, with no try after
// the first answer (five for a redirect loop on the server itself), no request beyond the server named, and
// nothing written. A redirect on the same server is followed.
TEST_F(TileServiceTest, HostileAnswersFailAtOnceAndReachNoFurther) {
    const std::string elsewhere = "http://localhost:" + server_.base().substr(server_.base().rfind(':') + 1);
    const struct {
        const char* fault;
        double seconds;
        int exitCode;
        std::string text;
        std::size_t requests;
    } cases[] = {
        {"redirect-host", 0, 1, "the server sends it on to " + elsewhere + "/elsewhere/tiles/11/", 1},
        {"redirect-file", 0, 1, "the server sends it on to file:///etc/hosts, which is not followed", 1},
        {"redirect-loop", 0, 1, "which is not followed: only up to 5 redirects on the same server are", 5},
        {"429", 100000, 1, "the server asks to wait 100000 seconds, more than the 60 seconds a run waits", 1},
        {"gzip-bomb", 0, 1, "not a picture", 1},
        {"endless", 0, 1, "(it is larger than 4 MB)", 1},
        {"huge-png", 0, 1, "(it is 30000 x 30000 pixels, more than 1024 x 1024)", 1},
        {"redirect-same", 0, 0, "", 18},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        fs::remove_all(cache());
        fs::remove_all(out());
        const std::size_t before = server_.log().size();
        server_.fault(c.fault, 0, c.seconds);
        const CliResult result = run(server_.templ(), {"--connections", "1"});
        server_.fault("none", 0);
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
        EXPECT_EQ(server_.log().size() - before, c.requests);
        for (const std::string& line : server_.log()) EXPECT_EQ(line.find("/elsewhere/"), std::string::npos);
        EXPECT_EQ(fs::exists(out() / "0.bmp"), c.exitCode == 0);
    }
    // The gzip bomb was taken as the bytes that came, never unpacked: no run came near its 256 MiB.
    rusage usage{};
    ::getrusage(RUSAGE_CHILDREN, &usage);
    EXPECT_LT(usage.ru_maxrss, 200 * 1024);
}

// The folder of the one service the cache holds.
fs::path serviceFolder(const fs::path& cache) {
    for (const fs::directory_entry& entry : fs::directory_iterator(cache))
        if (entry.is_directory() && entry.path().filename() != "capabilities") return entry.path();
    throw std::runtime_error("no service folder");
}

// Links planted in the cache are never followed: a link at a tile's name is no tile (it is fetched and
// replaced), and links at a level, column or areas/ folder are replaced by real folders, so that nothing
// is read from or written to where they point.
TEST_F(TileServiceTest, CacheLinksAreNeitherReadNorWrittenThrough) {
    ASSERT_EQ(run(server_.templ()).exitCode, 0);
    const std::string expected = readFile(out() / "0.bmp");
    const fs::path service = serviceFolder(cache());
    const fs::path decoy = work_.path() / "decoy.png";
    writeRaster(decoy.string(), "PNG", blankRaster(256, 256, 3), {});
    const std::string decoyBytes = readFile(decoy);
    const fs::path elsewhere = work_.path() / "elsewhere";
    fs::path column;
    for (const fs::directory_entry& entry : fs::directory_iterator(service / "11")) column = entry.path();
    const struct {
        const char* what;
        fs::path link;
        fs::path target;
    } cases[] = {
        {"a tile", column / (fs::directory_iterator(column)->path().filename()), decoy},
        {"a level folder", service / "11", elsewhere},
        {"a column folder", column, elsewhere},
        {"areas/", service / "areas", elsewhere},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(elsewhere);
        fs::create_directories(elsewhere);
        fs::remove_all(c.link);
        fs::create_symlink(c.target, c.link);
        if (std::string(c.what) == "areas/") fs::remove_all(out());
        const CliResult result = run(server_.templ());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(out() / "0.bmp"), expected);
        EXPECT_FALSE(fs::is_symlink(c.link));
        EXPECT_TRUE(fs::is_empty(elsewhere));
        EXPECT_EQ(readFile(decoy), decoyBytes);
    }
}

// A cache in which no file can be written is found before any tile is asked for.
TEST_F(TileServiceTest, CacheThatCannotBeWrittenIsFoundBeforeAnyRequest) {
    const CliResult dry = run(server_.templ(), {"--dry-run"});
    const std::size_t at = dry.out.find("cache: ");
    ASSERT_NE(at, std::string::npos) << dry.out;
    const fs::path service = dry.out.substr(at + 7, dry.out.find('\n', at) - at - 7);
    fs::create_directories(service.parent_path());
    writeFile(service, "a file where the service's folder goes");
    const CliResult result = run(server_.templ());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_NE(result.err.find("Cannot write to the cache " + service.string() + ", so no tile is fetched"),
              std::string::npos)
        << result.err;
    EXPECT_TRUE(server_.log().empty());
}

// A cached tile cut short is fetched again; with --offline it is named, with what to do.
TEST_F(TileServiceTest, DamagedCachedTileIsFetchedAgainOrNamedOffline) {
    ASSERT_EQ(run(server_.templ()).exitCode, 0);
    const std::string expected = readFile(out() / "0.bmp");
    fs::path tile;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(cache()))
        if (entry.path().extension() == ".png") tile = entry.path();
    const std::string bytes = readFile(tile);
    writeFile(tile, bytes.substr(0, bytes.size() / 2));
    fs::remove_all(serviceFolder(cache()) / "areas");

    const CliResult offline = run(server_.templ(), {"--offline"});
    EXPECT_EQ(offline.exitCode, 1);
    EXPECT_NE(offline.err.find("Cannot read the cached tile " + tile.string() +
                               " (cut short, or not a picture); delete the file and the next run fetches it "
                               "again"),
              std::string::npos)
        << offline.err;

    const std::size_t before = server_.log().size();
    const CliResult again = run(server_.templ());
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(server_.log().size() - before, 1u);
    EXPECT_EQ(readFile(out() / "0.bmp"), expected);
    EXPECT_EQ(readFile(tile), bytes);
}

// An API key in the address stays out of the messages; the tile's own numbers stay in.
TEST_F(TileServiceTest, MessagesHideQueryValues) {
    server_.fault("500", 0);
    const CliResult result = run(server_.templ() + "?key=SECRET123&x={x}&user=me", {"--connections", "1"},
                                 [] { ::setenv("GDAL_HTTP_TIMEOUT", "1", 1); });
    server_.fault("none", 0);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err.find("SECRET123"), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("=me"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find(".png?key=***&x=18"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("&user=***"), std::string::npos) << result.err;
}

// A stop is answered within a second while a WMTS service's capabilities are awaited.
TEST_F(TileServiceTest, StopsWithinASecondWhileCapabilitiesAreAwaited) {
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        const std::string service =
            wmtsFile(work_, server_, "", server_.base() + "/wmts/capabilities.xml?delay=10");
        std::vector<std::string> args{"--tiles",        service, "--cache",
                                      cache().string(), "--out", work_.path().string()};
        args.insert(args.end(), kArea.begin(), kArea.end());
        StartedCli cli(args, work_.path(), "C");
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        const StoppedCli stopped = stopCli(cli, signal);
        EXPECT_EQ(stopped.result.exitCode, 128 + signal) << stopped.result.err;
        EXPECT_LT(stopped.seconds, 1.0);
    }
}

// A deep level over a large area is refused by the cap from its count, at once, before any tile is listed
// (the area's 1.3 billion tiles would take hours to list), and a stop is answered meanwhile.
TEST_F(TileServiceTest, DeepLevelOverALargeAreaIsCappedAtOnce) {
    const std::vector<std::string> large{"--tiles",  server_.templ(),
                                         "--zoom",   "19",
                                         "--cache",  cache().string(),
                                         "--top",    "60",
                                         "--left",   "0",
                                         "--bottom", "40",
                                         "--right",  "20",
                                         "--out",    work_.path().string()};
    const auto start = std::chrono::steady_clock::now();
    const CliResult capped = runCli(large, work_.path(), "C");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(capped.exitCode, 1);
    EXPECT_NE(capped.err.find(" tiles to fetch (0 more are cached) is more than the cap of 2500"),
              std::string::npos)
        << capped.err;
    EXPECT_LT(seconds, 5.0);
    EXPECT_TRUE(server_.log().empty());
}

// Levels to 30 are reckoned in 64 bits: the sizes of the deep levels are right, and the default level is
// the deepest within 10000 pixels, not the deepest of all.
TEST_F(TileServiceTest, DeepLevelsAreReckonedIn64Bits) {
    writeFile(work_.path() / "deep.xml",
              "<customMapSource><name>Deep</name><minZoom>10</minZoom><maxZoom>30"
              "</maxZoom><url>" +
                  server_.base() + "/tiles/{$z}/{$x}/{$y}.png</url></customMapSource>");
    std::vector<std::string> args{"--tiles", (work_.path() / "deep.xml").string(), "--cache",
                                  cache().string(), "--dry-run"};
    args.insert(args.end(), kArea.begin(), kArea.end());
    const CliResult dry = runCli(args, work_.path(), "C");
    ASSERT_EQ(dry.exitCode, 0) << dry.err;
    EXPECT_NE(dry.out.find("  * 14  "), std::string::npos) << dry.out;
    // 0.5 degrees of longitude at level 30: 0.5 / 360 * 2^38 pixels.
    EXPECT_NE(dry.out.find("\n    30  381774871 x "), std::string::npos) << dry.out;
    EXPECT_EQ(dry.out.find(" 1 x 1 "), std::string::npos) << dry.out;
}

// A <GDAL_WMS> file whose grid is not Web Mercator's is refused naming the element; MOBAC's rows from the
// south are honoured.
TEST_F(TileServiceTest, GdalWmsGridMustBeWebMercator) {
    const std::string service = "<Service name=\"TMS\"><ServerUrl>" + server_.base() +
                                "/tiles/${z}/${x}/${y}.png</ServerUrl></Service>";
    const struct {
        const char* what;
        std::string inside;
        const char* text;
    } cases[] = {
        {"EPSG:4326", "<Projection>EPSG:4326</Projection>", "<Projection> EPSG:4326 is not Web Mercator"},
        {"degrees", "<DataWindow><UpperLeftX>-180</UpperLeftX><UpperLeftY>90</UpperLeftY></DataWindow>",
         "<DataWindow.UpperLeftX> -180 is not the edge of the Web Mercator world"},
        {"two top tiles", "<DataWindow><TileCountX>2</TileCountX></DataWindow>",
         "<DataWindow.TileCountX> 2: only one tile at the top level is read"},
        {"512-pixel tiles", "<BlockSizeX>512</BlockSizeX>",
         "<BlockSizeX> 512: only 256-pixel tiles are read"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(work_.path() / "gdal.xml", "<GDAL_WMS>" + service + c.inside + "</GDAL_WMS>");
        const CliResult result = run((work_.path() / "gdal.xml").string());
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_NE(result.err.find(c.text), std::string::npos) << result.err;
    }
    EXPECT_TRUE(server_.log().empty());

    ASSERT_EQ(run(server_.templ()).exitCode, 0);
    const std::string expected = readFile(out() / "0.bmp");
    const std::string declared =
        "<GDAL_WMS>" + service +
        "<DataWindow><UpperLeftX>-20037508.34</UpperLeftX><UpperLeftY>20037508.34</UpperLeftY>"
        "<LowerRightX>20037508.34</LowerRightX><LowerRightY>-20037508.34</LowerRightY><TileLevel>18</"
        "TileLevel>"
        "<TileCountX>1</TileCountX><TileCountY>1</TileCountY><YOrigin>top</YOrigin></DataWindow>"
        "<Projection>EPSG:3857</Projection><BlockSizeX>256</BlockSizeX><BlockSizeY>256</BlockSizeY></"
        "GDAL_WMS>";
    const std::string mobac = "<customMapSource><name>South</name><url>" + server_.base() +
                              "/tms/{$z}/{$x}/{$y}.png</url><invertYCoordinate>true</invertYCoordinate>"
                              "</customMapSource>";
    for (const auto& [name, text] : {std::pair{"declared.xml", declared}, {"mobac.xml", mobac}}) {
        SCOPED_TRACE(name);
        writeFile(work_.path() / name, text);
        fs::remove(out() / "0.bmp");
        const CliResult result = run((work_.path() / name).string());
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(readFile(out() / "0.bmp"), expected);
    }
}

}  // namespace
}  // namespace bmputil
