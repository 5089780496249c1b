// bmputil-cli under what a user's machine can do to it: a signal in the middle of a run, too little memory.
// Each run is a child process; whatever happens, the program reports in words and ends with an exit status,
// never with an abort, and leaves only whole tiles behind.

#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "common/BmpFixtures.h"
#include "common/RunCli.h"
#include "common/Sanitizer.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

std::uint32_t u32At(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<std::uint8_t>(bytes[at + i]);
    return value;
}

// The number of tile files in `folder`, after checking that they are 0.bmp up to the last without a gap
// and that each is as long as its header says.
int wholeTiles(const fs::path& folder) {
    int count = 0;
    for (; fs::exists(folder / (std::to_string(count) + ".bmp")); ++count) {
        const std::string tile = readFile(folder / (std::to_string(count) + ".bmp"));
        EXPECT_GE(tile.size(), 14u) << count << ".bmp";
        if (tile.size() >= 14) {
            EXPECT_EQ(u32At(tile, 2), tile.size()) << count << ".bmp is cut short";
        }
    }
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) files += entry.path().extension() == ".bmp";
    EXPECT_EQ(files, count + 1) << "tile numbers with a gap";  // + the picture itself
    return count;
}

bool waitFor(const fs::path& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fs::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

TEST(CliFaultTest, ASignalStopsTheRunAfterTheTileInHand) {
    const struct Case {
        int signal;
        int exitCode;
    } cases[] = {{SIGINT, 130}, {SIGTERM, 143}, {SIGHUP, 129}};
    constexpr int kSide = 200, kTiles = kSide * kSide;
    for (const Case& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        TempFolder folder;
        writeFile(folder.path() / "map.bmp", bmp24File(mapLikePicture(800, 800)));
        const std::string side = std::to_string(kSide);
        // Corners that give no warning, so that the stop is all that is printed.
        StartedCli run({"--cols", side, "--rows", side, "--top", "1", "--right", "1", "map.bmp"},
                       folder.path());
        ASSERT_TRUE(waitFor(folder.path() / "10.bmp"));
        ::kill(run.pid(), c.signal);
        const CliResult result = run.wait();

        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_TRUE(result.endedBySignal) << "a calling script would not see the signal";
        EXPECT_EQ(result.err, "処理を中断しました.\n");
        EXPECT_FALSE(fs::exists(folder.path() / "mapinfo.dat"));
        const int tiles = wholeTiles(folder.path());
        EXPECT_GT(tiles, 10);
        EXPECT_LT(tiles, kTiles) << "the run was not stopped";
    }
}

// SIGKILL and SIGQUIT cannot be answered: whenever they come, every tile on disk is whole, as each is
// written under a temporary name and renamed into place once complete. The temporary file a killed run
// leaves is removed by the next run, which leaves none of its own.
TEST(CliFaultTest, SigkillLeavesNoHalfTile) {
    TempFolder folder;
    writeFile(folder.path() / "map.bmp", bmp24File(mapLikePicture(2400, 2400)));  // tiles of 1.7 MB
    const std::vector<std::string> args{"--quiet", "--depth", "24", "--cols",  "4", "--rows",
                                        "4",       "--top",   "1",  "--right", "1", "map.bmp"};
    const auto temporaries = [&] {
        int count = 0;
        for (const auto& entry : fs::directory_iterator(folder.path()))
            count += entry.path().extension() == ".part";
        return count;
    };
    for (int attempt = 0; attempt < 8; ++attempt) {
        SCOPED_TRACE(attempt);
        StartedCli run(args, folder.path(), "ja_JP.UTF-8", [] {
            const rlimit noCore{0, 0};  // SIGQUIT dumps no core into the folder
            ::setrlimit(RLIMIT_CORE, &noCore);
        });
        ASSERT_TRUE(waitFor(folder.path() / (std::to_string(attempt % 4 + 1) + ".bmp")));
        ::kill(run.pid(), attempt % 2 == 0 ? SIGKILL : SIGQUIT);
        run.wait();
        wholeTiles(folder.path());
        for (int n = 0; n < 16; ++n) fs::remove(folder.path() / (std::to_string(n) + ".bmp"));
    }
    // A killed run's temporary file, should the kills above have left none.
    writeFile(folder.path() / ".3.bmp.2147483646-1.part", "left over");
    EXPECT_EQ(runCli(args, folder.path()).exitCode, 0);
    EXPECT_EQ(temporaries(), 0);
    EXPECT_EQ(wholeTiles(folder.path()), 16);
}

// A signal that comes while the picture is still being opened stops the run as one during the tiles does:
// with the message and the signal's exit status, nothing written.
// Whether process `pid` catches `signal` (its handler installed), waiting up to ten seconds for it.
bool waitUntilCatching(pid_t pid, int signal) {
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    for (int tries = 0; tries < 10000; ++tries) {
        std::ifstream in(status);
        for (std::string line; std::getline(in, line);)
            if (line.rfind("SigCgt:", 0) == 0 &&
                (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1) & 1u) != 0)
                return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

TEST(CliFaultTest, ASignalWhileThePictureOpensStopsTheRunWithItsMessage) {
    TempFolder folder;
    writeFile(folder.path() / "map.bmp", bmp24File(mapLikePicture(3000, 3000)));
    for (int attempt = 0; attempt < 3; ++attempt) {
        StartedCli run({"--cols", "100", "--rows", "100", "--top", "1", "--right", "1", "--palette",
                        "adaptive", "--depth", "8", "map.bmp"},
                       folder.path());
        // The signal goes as soon as the program has its handler, while the picture is still being opened;
        // one sent before would end it by the default action, with no message.
        ASSERT_TRUE(waitUntilCatching(run.pid(), SIGTERM));
        ::kill(run.pid(), SIGTERM);
        const CliResult result = run.wait();
        EXPECT_EQ(result.exitCode, 143);
        EXPECT_TRUE(result.endedBySignal);
        EXPECT_EQ(result.err, "処理を中断しました.\n");
        EXPECT_FALSE(fs::exists(folder.path() / "mapinfo.dat"));
    }
}

// A standard output whose reader has gone is a write error: exit status 1, not death by SIGPIPE.
TEST(CliFaultTest, ClosedStandardOutputIsAWriteError) {
    TempFolder folder;
    writeFile(folder.path() / "map.bmp", bmp24File(mapLikePicture(30, 40)));
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    ::close(ends[0]);  // nobody will read
    const auto toClosedPipe = [&ends] { ::dup2(ends[1], STDOUT_FILENO); };
    const CliResult result = runCli({"--dry-run", "--top", "1", "--right", "0.75", "map.bmp"}, folder.path(),
                                    "C.UTF-8", toClosedPipe);
    ::close(ends[1]);
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.endedBySignal);
    EXPECT_EQ(result.err, "bmputil-cli: write error\n");
}

TEST(CliFaultTest, RunningOutOfMemoryIsReportedNotAnAbort) {
#ifdef BMPUTIL_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap allows";
#endif
    TempFolder folder;
    writeFile(folder.path() / "map.bmp", bmp24File(mapLikePicture(4000, 3000)));
    // One tile of the whole 36 MB picture cannot be made in 48 MB of address space.
    const auto capAddressSpace = [] {
        const rlimit limit{48u << 20, 48u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    const struct Case {
        const char* locale;
        const char* message;
    } cases[] = {{"ja_JP.UTF-8", "メモリが不足しています.\n"}, {"C.UTF-8", "Out of memory.\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const CliResult result =
            runCli({"--cols", "1", "--rows", "1", "--top", "1", "--right", "1.34", "map.bmp"}, folder.path(),
                   c.locale, capAddressSpace);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_FALSE(result.endedBySignal);
        EXPECT_EQ(result.err, c.message);
    }
}

TEST(CliFaultTest, PictureCutShortDuringTheRunGivesTheReadError) {
    TempFolder folder;
    const fs::path picture = folder.path() / "map.bmp";
    writeFile(picture, bmp24File(mapLikePicture(1600, 1600)));
    // Corners that give no warning, so that the read error is all that is printed.
    StartedCli run({"--cols", "160", "--rows", "160", "--top", "1", "--right", "1", "map.bmp"},
                   folder.path());
    ASSERT_TRUE(waitFor(folder.path() / "10.bmp"));
    // The top rows lie at the end of a bottom-up file: the rows of the tiles still to come are gone.
    fs::resize_file(picture, fs::file_size(picture) / 4);
    const CliResult result = run.wait();

    EXPECT_EQ(result.exitCode, 1);
    EXPECT_FALSE(result.endedBySignal);
    EXPECT_EQ(result.err, "ストリームからの読み込みエラー.\n");
    EXPECT_FALSE(fs::exists(folder.path() / "mapinfo.dat"));
    EXPECT_GT(wholeTiles(folder.path()), 10);
}

// Headers that claim gigabytes, under an address-space cap of 4 GiB: the program reads only what it
// needs to refuse them, so it reports the reader's error rather than running out of memory.
TEST(CliFaultTest, HugeHeaderClaimsAreRefusedWithoutReadingThem) {
#ifdef BMPUTIL_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap allows";
#endif
    TempFolder folder;
    // The 40-byte header of a 4 × 4 24-bit picture whose header size field says 4 GiB − 16.
    std::string header = bmp24File(mapLikePicture(4, 4));
    header[14] = '\xF0', header[15] = header[16] = header[17] = '\xFF';
    writeFile(folder.path() / "claim.bmp", header);
    writeFile(folder.path() / "sparse.bmp", header);
    fs::resize_file(folder.path() / "sparse.bmp", std::uintmax_t{4} << 30);  // sparse: no disk used
    const auto capAddressSpace = [] {
        const rlimit limit{std::uint64_t{4} << 30, std::uint64_t{4} << 30};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    const struct Case {
        const char* file;
        const char* message;
    } cases[] = {
        {"claim.bmp", "ストリームからの読み込みエラー.\n"},
        {"sparse.bmp", "ビットマップイメージが不正です.\n"},  // the pixels cannot start inside the header
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const CliResult result = runCli({c.file}, folder.path(), "ja_JP.UTF-8", capAddressSpace);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.message);
    }
}

// An 8-bit top-down picture whose indices vary with row and column, and a palette of distinct colours.
std::string indexedPicture(int width, int height) {
    test::BmpFixture f;
    f.bits = 8;
    f.width = width;
    f.height = -height;
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        f.table.insert(f.table.end(),
                       {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v * 7), 0});
    }
    f.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    for (std::size_t i = 0; i < f.pixels.size(); ++i)
        f.pixels[i] = static_cast<std::uint8_t>(i % 251 + i / 6000);
    const std::vector<std::byte> bytes = test::bmpBytes(f);
    return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// A picture larger than the address space left to the program cannot be mapped: it is read band by band
// instead, into the same tiles.
TEST(CliFaultTest, PictureThatCannotBeMappedIsReadBandByBand) {
#ifdef BMPUTIL_ASAN
    GTEST_SKIP() << "AddressSanitizer reserves more address space than the cap allows";
#endif
    const struct Case {
        const char* name;
        std::string file;
    } cases[] = {
        {"24 bits, bottom-up, 36 MB", bmp24File(mapLikePicture(4000, 3000))},
        {"8 bits, top-down, 36 MB", indexedPicture(6000, 6000)},
    };
    const auto capAddressSpace = [] {
        const rlimit limit{32u << 20, 32u << 20};
        ::setrlimit(RLIMIT_AS, &limit);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder folder;
        writeFile(folder.path() / "map.bmp", c.file);
        fs::create_directory(folder.path() / "mapped");
        fs::create_directory(folder.path() / "capped");
        // Bands of 150 or 300 rows: a few megabytes each, well within the cap.
        const auto withOut = [](const char* out) {
            return std::vector<std::string>{"--depth", "24",    "--cols", "7",      "--rows",
                                            "20",      "--out", out,      "map.bmp"};
        };
        ASSERT_EQ(runCli(withOut("mapped"), folder.path()).exitCode, 0);
        const CliResult capped = runCli(withOut("capped"), folder.path(), "ja_JP.UTF-8", capAddressSpace);
        EXPECT_EQ(capped.exitCode, 0) << capped.err;
        for (const auto& entry : fs::directory_iterator(folder.path() / "mapped")) {
            const fs::path name = entry.path().filename();
            EXPECT_TRUE(readFile(entry.path()) == readFile(folder.path() / "capped" / name)) << name;
        }
    }
}

}  // namespace
}  // namespace bmputil
