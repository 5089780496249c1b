// bmputil-cli beside companion files it does not read on purpose: overviews (.ovr, .aux, an OVERVIEW_FILE in
// the .aux.xml) and masks (.msk) planted as VRTs that read a local file and a web address. Whatever the path,
// the tiles are those of the picture alone and no request is sent.

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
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

// Counts the connections made to a port on 127.0.0.1, closing each at once. It listens for at most two
// minutes and stops with the test.
class ConnectionCounter {
  public:
    // Binds to the loopback address with port zero so the system picks a free port, reads that
    // port back with getsockname, and throws if any step fails; the thread starts only once the
    // port is known.
    ConnectionCounter() : socket_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // getsockname reads and updates this length.
        socklen_t length = sizeof address;
        if (socket_ < 0 || ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(socket_, 16) != 0 ||
            ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
        // The lambda captures this, which is why copying is deleted below.
        thread_ = std::thread([this] { accept(); });
    }
    // The accept loop checks stop_ at least every 50 ms, so the join ends soon after; the socket
    // closes only once the thread no longer uses it.
    ~ConnectionCounter() {
        stop_ = true;
        thread_.join();
        ::close(socket_);
    }
    ConnectionCounter(const ConnectionCounter&) = delete;
    ConnectionCounter& operator=(const ConnectionCounter&) = delete;

    std::string url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(port_) + "/" + path;
    }
    // count_ is atomic because the test thread reads it while the accept thread increments it.
    int count() const { return count_; }

  private:
    // poll with a 50 ms timeout keeps accept from blocking, so stop_ and the two-minute deadline
    // are checked regularly.
    void accept() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        while (!stop_ && std::chrono::steady_clock::now() < end) {
            pollfd wait{socket_, POLLIN, 0};
            // Only a ready socket returns 1; a timeout (0) or an error (-1) just loops.
            if (::poll(&wait, 1, 50) != 1) continue;
            const int connection = ::accept(socket_, nullptr, nullptr);
            // Each accepted connection is counted and closed at once, without reading anything.
            if (connection < 0) continue;
            ++count_;
            ::close(connection);
        }
    }

    int socket_;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> count_{0};
    std::thread thread_;
};

// A VRT of `size` × `size` pixels whose one band reads `source` (a file or a web address through GDAL's
// network layer), and whose second reads the bytes of `raw` as pixels.
std::string vrtReading(int size, const std::string& source, const std::string& raw) {
    // The raw band's relativetoVRT="0" takes `raw` as given, and the callers pass absolute paths.
    const std::string side = std::to_string(size);
    return "<VRTDataset rasterXSize=\"" + side + "\" rasterYSize=\"" + side +
           "\">\n"
           "  <VRTRasterBand dataType=\"Byte\" band=\"1\">\n"
           "    <SimpleSource><SourceFilename>" +
           source +
           "</SourceFilename><SourceBand>1</SourceBand></SimpleSource>\n"
           "  </VRTRasterBand>\n"
           "  <VRTRasterBand dataType=\"Byte\" band=\"2\" subClass=\"VRTRawRasterBand\">\n"
           "    <SourceFilename relativetoVRT=\"0\">" +
           raw +
           "</SourceFilename>\n"
           "  </VRTRasterBand>\n"
           "</VRTDataset>\n";
}

// Writes a 300 × 200 three-band map at 139°E 35°N with 0.01° pixels, and the same map split into
// west and east sheets of 150 columns each.
class CompanionFilesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const Raster map = patternedRaster();
        writeRaster(at("map.tif"), "GTiff", map, {}, placedAt(139.0, 35.0, 0.01, -0.01, "EPSG:4326"));
        Raster west = blankRaster(150, 200, 3), east = blankRaster(150, 200, 3);
        for (int band = 0; band < 3; ++band)
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 150; ++x) {
                    // Samples are stored band by band, in rows of 300: band 1, y 2, x 5 is (1·200
                    // + 2)·300 + 5 = 60605, and the east half adds 150 to x.
                    west.at(band, x, y) = map.samples[static_cast<std::size_t>((band * 200 + y) * 300 + x)];
                    east.at(band, x, y) =
                        map.samples[static_cast<std::size_t>((band * 200 + y) * 300 + x + 150)];
                }
        writeRaster(at("west.tif"), "GTiff", west, {}, placedAt(139.0, 35.0, 0.01, -0.01, "EPSG:4326"));
        // The east sheet starts 150 × 0.01° = 1.5° east of 139°, at 140.5°.
        writeRaster(at("east.tif"), "GTiff", east, {}, placedAt(140.5, 35.0, 0.01, -0.01, "EPSG:4326"));
        // Holds 300 × 200 bytes, one band's worth of pixels.
        writeFile(folder_.path() / "secret.bin", std::string(300 * 200, '\x7f'));
    }

    std::string at(const std::string& name) const { return (folder_.path() / name).string(); }

    // Every companion GDAL would look for beside `picture`, each reading secret.bin and the counter.
    void plantBeside(const std::string& picture, const ConnectionCounter& server) {
        // For "map.tif" this writes map.tif.ovr, map.tif.msk, map.aux (from the stem) and
        // map.tif.aux.xml, each pointing at the counter's address.
        const std::string secret = at("secret.bin");
        const fs::path stem = fs::path(picture).stem();
        writeFile(at(picture + ".ovr"), vrtReading(150, "/vsicurl/" + server.url("ovr.tif"), secret));
        writeFile(at(picture + ".msk"), vrtReading(300, "/vsicurl/" + server.url("msk.tif"), secret));
        writeFile(at(stem.string() + ".aux"), vrtReading(150, "/vsicurl/" + server.url("aux.tif"), secret));
        writeFile(at(picture + ".aux.xml"),
                  "<PAMDataset><Metadata domain=\"OVERVIEWS\"><MDI key=\"OVERVIEW_FILE\">/vsicurl/" +
                      server.url("overview.tif") + "</MDI></Metadata></PAMDataset>\n");
    }

    // The output folder is created first, since a run with a missing output folder fails; the "C"
    // locale gives English messages.
    CliResult cut(const std::vector<std::string>& args, const std::string& out) {
        fs::create_directories(folder_.path() / out);
        std::vector<std::string> all{"--cols", "2", "--rows", "2", "--depth", "24", "--out", out};
        all.insert(all.end(), args.begin(), args.end());
        return runCli(all, folder_.path(), "C");
    }

    // Joins the four tiles and mapinfo.dat with "|", so one comparison covers a run's whole
    // output.
    std::string files(const std::string& out) {
        std::string all;
        for (const char* name : {"0.bmp", "1.bmp", "2.bmp", "3.bmp", "mapinfo.dat"})
            all += readFile(folder_.path() / out / name) + "|";
        return all;
    }

    TempFolder folder_;
};

TEST_F(CompanionFilesTest, CompanionsAreNeitherOpenedNorFetched) {
    // map.tif covers 300 × 0.01° = 3° east and 2° south of 35°N 139°E, so these corners are its
    // own edges; the last area reaches to 142.6°, past the east edge at 142°.
    const std::vector<std::string> typed{"--top", "35", "--left", "139", "--bottom", "33", "--right", "142"};
    const std::vector<std::string> area{"--crop",   "--top", "34.9",    "--left", "139.5",
                                        "--bottom", "34.3",  "--right", "140.6"};
    const std::vector<std::string> outside{"--crop",   "--top", "34.9",    "--left", "140.5",
                                           "--bottom", "34.3",  "--right", "142.6"};
    const struct {
        const char* name;
        std::vector<std::string> args;
    } cases[] = {
        {"plain", typed},
        {"corners from the picture", {"--corners-from-picture"}},
        {"warp", {"--warp"}},
        {"crop", area},
        {"crop partly outside", outside},
    };
    const std::vector<std::vector<std::string>> sources{{"map.tif"}, {"west.tif", "east.tif"}};
    std::vector<std::string> before;
    int run = 0;
    for (const auto& source : sources)
        for (const auto& c : cases) {
            std::vector<std::string> args = c.args;
            args.insert(args.end(), source.begin(), source.end());
            // Each run writes its own folder, so no baseline is overwritten.
            const std::string out = "before" + std::to_string(run++);
            const CliResult result = cut(args, out);
            // ASSERT keeps `before` complete, since the second loop indexes it by run.
            ASSERT_EQ(result.exitCode, 0) << c.name << ": " << result.err;
            before.push_back(files(out));
        }
    // Starting the counter and planting companions only after the baseline makes the baseline the
    // output of the pictures alone.
    const ConnectionCounter server;
    for (const char* picture : {"map.tif", "west.tif", "east.tif"}) plantBeside(picture, server);
    run = 0;
    for (const auto& source : sources)
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " of " + source.front());
            std::vector<std::string> args = c.args;
            args.insert(args.end(), source.begin(), source.end());
            const std::string out = "after" + std::to_string(run);
            const CliResult result = cut(args, out);
            EXPECT_EQ(result.exitCode, 0) << result.err;
            // Comparing with == reports no dump of binary tile bytes on failure.
            EXPECT_TRUE(files(out) == before[static_cast<std::size_t>(run)]);
            // Checked after every run, so the first run that connects is the one traced.
            EXPECT_EQ(server.count(), 0);
            ++run;
        }
}

}  // namespace
}  // namespace bmputil
