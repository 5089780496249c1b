/*
 * Builds a small Web Mercator tile pyramid and serves it over HTTP for tests. writeSource saves a
 * georeferenced RGB gradient as a GeoTIFF, and writePyramid opens that file, reprojects it to
 * EPSG:3857 over exactly the block of level-z tiles it touches, and cuts that mosaic into
 * 256-pixel PNG files. TileServer runs the Python script as a child process serving a folder,
 * learns its port from the first line the script prints, and offers helpers to fetch paths, inject
 * faults and read the request log.
 */
#pragma once
// A tile server for the tests on 127.0.0.1 (tests/tiles/tile_server.py, whose path the test target gives as
// TILE_SERVER_SCRIPT), and the Web Mercator pyramid it serves, made from a small georeferenced picture.

#include <cpl_http.h>
#include <gdal_utils.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/GdalFixtures.h"

namespace bmputil::tiletest {

namespace fs = std::filesystem;

// mercX maps longitude 180 to this value, so the projected world runs from −kHalfWorld to
// +kHalfWorld on both axes.
constexpr double kHalfWorld = 20037508.342789244;
// The source picture: 600 × 400 pixels over 139.0–139.6 E, 35.0–35.4 N, in smooth gradients so that two
// resamplings of it differ only a little.
constexpr double kLeft = 139.0, kTop = 35.4, kStep = 0.001;
// The source's east edge is 139.0 + 600 × 0.001 = 139.6 and its south edge 35.4 − 400 × 0.001 =
// 35.0.
constexpr int kWidth = 600, kHeight = 400;

// Runs gdalwarp's or gdal_translate's library form with `args`.
inline GDALDatasetH warp(const std::string& to, GDALDatasetH from, std::vector<std::string> args) {
    // Pointers into the by-value copy give GDAL the writable, null-terminated argument list its
    // option parser takes. The caller owns the returned dataset and must close it.
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(pointers.data(), nullptr);
    GDALDatasetH out = GDALWarp(to.c_str(), nullptr, 1, &from, options, nullptr);
    GDALWarpAppOptionsFree(options);
    if (out == nullptr) throw std::runtime_error("gdalwarp failed");
    return out;
}

inline void translate(const std::string& to, GDALDatasetH from, std::vector<std::string> args) {
    std::vector<char*> pointers;
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(pointers.data(), nullptr);
    GDALDatasetH out = GDALTranslate(to.c_str(), from, options, nullptr);
    GDALTranslateOptionsFree(options);
    // The output is closed at once, so each file is complete on disk when this returns.
    if (out == nullptr) throw std::runtime_error("gdal_translate failed");
    GDALClose(out);
}

inline std::string number(double value) {
    char text[40];
    // With 17 significant digits the text converts back to the same double, so gdalwarp gets the
    // tile edges exactly as computed here.
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

inline void writeSource(const fs::path& path) {
    Raster raster = blankRaster(kWidth, kHeight, 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            // Integer division keeps each band in 0–254: for x = 599, 599 × 255 / 600 = 254.
            raster.at(0, x, y) = x * 255 / kWidth;
            raster.at(1, x, y) = y * 255 / kHeight;
            raster.at(2, x, y) = (x + y) * 255 / (kWidth + kHeight);
        }
    writeRaster(path.string(), "GTiff", raster, {}, placedAt(kLeft, kTop, kStep, -kStep, "EPSG:4326"));
}

// The source cut into 256-pixel PNG tiles of level z: root/z/x/y.png.
inline void writePyramid(const fs::path& source, const fs::path& root, int z) {
    // Width of one tile in metres: level 0 is one tile of 2 × kHalfWorld, level 10 has 1024 tiles
    // per side.
    const double span = 2 * kHalfWorld / std::ldexp(1.0, z);
    const auto mercX = [](double lon) { return lon / 180 * kHalfWorld; };
    const auto mercY = [](double lat) {
        return std::log(std::tan(M_PI / 4 + lat * M_PI / 360)) * kHalfWorld / M_PI;
    };
    const int x0 = static_cast<int>(std::floor((mercX(kLeft) + kHalfWorld) / span));
    const int x1 = static_cast<int>(std::ceil((mercX(kLeft + kWidth * kStep) + kHalfWorld) / span)) - 1;
    // Tile rows count down from the northern edge. Subtracting 1 after ceil makes x1 and y1 the
    // last tiles the source reaches into rather than the first beyond it.
    const int y0 = static_cast<int>(std::floor((kHalfWorld - mercY(kTop)) / span));
    const int y1 = static_cast<int>(std::ceil((kHalfWorld - mercY(kTop - kHeight * kStep)) / span)) - 1;
    GDALDatasetH from = GDALOpen(source.c_str(), GA_ReadOnly);
    // The extent is the whole tile block and the size 256 pixels per tile, so every tile is an
    // exact 256 × 256 window of the mosaic; -dstalpha makes pixels outside the source transparent.
    GDALDatasetH mercator = warp("", from,
                                 {"-of", "MEM", "-t_srs", "EPSG:3857", "-te", number(-kHalfWorld + x0 * span),
                                  number(kHalfWorld - (y1 + 1) * span), number(-kHalfWorld + (x1 + 1) * span),
                                  number(kHalfWorld - y0 * span), "-ts", std::to_string((x1 - x0 + 1) * 256),
                                  std::to_string((y1 - y0 + 1) * 256), "-r", "bilinear", "-dstalpha"});
    for (int x = x0; x <= x1; ++x)
        for (int y = y0; y <= y1; ++y) {
            // Tile (x, y) starts at ((x − x0) × 256, (y − y0) × 256) in the mosaic.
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
        // One pipe feeds the child's standard input and the other carries its standard output
        // back; each side closes the ends it does not use.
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
        // No line, or one that atoi cannot read as a positive number, yields port 0 and this
        // error.
        if (port_ <= 0) throw std::runtime_error("the tile server did not start");
    }
    // Standard input is closed before the SIGTERM, and waitpid then reaps the child.
    ~TileServer() {
        ::close(stdin_);
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    TileServer(const TileServer&) = delete;
    TileServer& operator=(const TileServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    // The {z}, {x} and {y} placeholders are left for the program under test to fill in.
    std::string templ() const { return base() + "/tiles/{z}/{x}/{y}.png"; }

    std::string get(const std::string& path) const {
        CPLHTTPResult* result = CPLHTTPFetch((base() + path).c_str(), nullptr);
        // A failed fetch with no data gives an empty body.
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
        // Only lines ending in a newline are kept; a final unterminated piece is dropped.
        for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            lines.push_back(text.substr(start, end - start));
        return lines;
    }

  private:
    pid_t pid_ = 0;
    int stdin_ = -1;
    int port_ = 0;
};

}  // namespace bmputil::tiletest
