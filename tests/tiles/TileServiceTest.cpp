// bmputil-cli --tiles against a tile server the test starts on 127.0.0.1 (tile_server.py), serving a Web
// Mercator pyramid made here from a small georeferenced picture.

#include <cpl_http.h>
#include <gdal_utils.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "common/GdalFixtures.h"
#include "common/RunCli.h"
#include "common/TempFolder.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

constexpr double kHalfWorld = 20037508.342789244;
// The source picture: 600 × 400 pixels over 139.0–139.6 E, 35.0–35.4 N, in smooth gradients so that two
// resamplings of it differ only a little.
constexpr double kLeft = 139.0, kTop = 35.4, kStep = 0.001;
constexpr int kWidth = 600, kHeight = 400;
// The area the tests cut, inside the picture.
const std::vector<std::string> kArea = {"--top",    "35.35", "--left",  "139.05",
                                        "--bottom", "35.05", "--right", "139.55"};

// Runs gdalwarp's or gdal_translate's library form with `args`.
GDALDatasetH warp(const std::string& to, GDALDatasetH from, std::vector<std::string> args) {
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(pointers.data(), nullptr);
    GDALDatasetH out = GDALWarp(to.c_str(), nullptr, 1, &from, options, nullptr);
    GDALWarpAppOptionsFree(options);
    if (out == nullptr) throw std::runtime_error("gdalwarp failed");
    return out;
}

void translate(const std::string& to, GDALDatasetH from, std::vector<std::string> args) {
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(pointers.data(), nullptr);
    GDALDatasetH out = GDALTranslate(to.c_str(), from, options, nullptr);
    GDALTranslateOptionsFree(options);
    if (out == nullptr) throw std::runtime_error("gdal_translate failed");
    GDALClose(out);
}

std::string number(double value) {
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

void writeSource(const fs::path& path) {
    Raster raster = blankRaster(kWidth, kHeight, 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            raster.at(0, x, y) = x * 255 / kWidth;
            raster.at(1, x, y) = y * 255 / kHeight;
            raster.at(2, x, y) = (x + y) * 255 / (kWidth + kHeight);
        }
    writeRaster(path.string(), "GTiff", raster, {}, placedAt(kLeft, kTop, kStep, -kStep, "EPSG:4326"));
}

// The source cut into 256-pixel PNG tiles of level z: root/z/x/y.png.
void writePyramid(const fs::path& source, const fs::path& root, int z) {
    const double span = 2 * kHalfWorld / std::ldexp(1.0, z);
    const auto mercX = [](double lon) { return lon / 180 * kHalfWorld; };
    const auto mercY = [](double lat) {
        return std::log(std::tan(M_PI / 4 + lat * M_PI / 360)) * kHalfWorld / M_PI;
    };
    const int x0 = static_cast<int>(std::floor((mercX(kLeft) + kHalfWorld) / span));
    const int x1 = static_cast<int>(std::ceil((mercX(kLeft + kWidth * kStep) + kHalfWorld) / span)) - 1;
    const int y0 = static_cast<int>(std::floor((kHalfWorld - mercY(kTop)) / span));
    const int y1 = static_cast<int>(std::ceil((kHalfWorld - mercY(kTop - kHeight * kStep)) / span)) - 1;
    GDALDatasetH from = GDALOpen(source.c_str(), GA_ReadOnly);
    GDALDatasetH mercator = warp("", from,
                                 {"-of", "MEM", "-t_srs", "EPSG:3857", "-te", number(-kHalfWorld + x0 * span),
                                  number(kHalfWorld - (y1 + 1) * span), number(-kHalfWorld + (x1 + 1) * span),
                                  number(kHalfWorld - y0 * span), "-ts", std::to_string((x1 - x0 + 1) * 256),
                                  std::to_string((y1 - y0 + 1) * 256), "-r", "bilinear", "-dstalpha"});
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            const fs::path folder = root / std::to_string(z) / std::to_string(x);
            fs::create_directories(folder);
            translate((folder / (std::to_string(y) + ".png")).string(), mercator,
                      {"-of", "PNG", "-srcwin", std::to_string((x - x0) * 256),
                       std::to_string((y - y0) * 256), "256", "256"});
        }
    GDALClose(mercator);
    GDALClose(from);
}

// tile_server.py on 127.0.0.1, stopped (its standard input closed, then killed) when the test ends. It
// answers at most 2000 requests and lives at most 120 seconds.
class TileServer {
  public:
    explicit TileServer(const fs::path& root) {
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            ::execlp("python3", "python3", TILE_SERVER_SCRIPT, root.c_str(), "2000", "120", nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        stdin_ = in[1];
        pollfd wait{out[0], POLLIN, 0};
        std::string line;
        char c = 0;
        while (::poll(&wait, 1, 10000) == 1 && ::read(out[0], &c, 1) == 1 && c != '\n') line += c;
        ::close(out[0]);
        port_ = std::atoi(line.c_str());
        if (port_ <= 0) throw std::runtime_error("the tile server did not start");
    }
    ~TileServer() {
        ::close(stdin_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    TileServer(const TileServer&) = delete;
    TileServer& operator=(const TileServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    std::string templ() const { return base() + "/tiles/{z}/{x}/{y}.png"; }

    std::string get(const std::string& path) const {
        CPLHTTPResult* result = CPLHTTPFetch((base() + path).c_str(), nullptr);
        std::string body = result != nullptr && result->pabyData != nullptr
                               ? std::string(reinterpret_cast<char*>(result->pabyData),
                                             static_cast<std::size_t>(result->nDataLen))
                               : std::string();
        CPLHTTPDestroyResult(result);
        return body;
    }
    void fault(const std::string& kind, int count, double seconds = 1) const {
        get("/control?fault=" + kind + "&count=" + std::to_string(count) + "&seconds=" + number(seconds));
    }
    std::vector<std::string> log() const {
        std::vector<std::string> lines;
        const std::string text = get("/log");
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

  private:
    pid_t pid_ = 0;
    int stdin_ = -1;
    int port_ = 0;
};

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

}  // namespace
}  // namespace bmputil
