// Files that cannot be created or written, at the tile step and at mapinfo.dat: the run stops with the
// error of the file concerned, every tile written before it is whole, and a file that fails keeps what it
// held before (its new bytes go to a temporary file that is renamed into place only once complete).

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "common/ChildRun.h"
#include "common/CutPicture.h"
#include "common/RunCli.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

const char* const kWriteError = "EWriteError: ストリームへの書き込みエラー";
const char* const kEarlierMapInfo = "earlier run\r\n";

Picture pictureOf(int width, int height) {
    return Picture(mapLikePicture(width, height));
}

GenerationRequest requestFor(const std::string& depth, bool dither = false) {
    GenerationRequest request;
    request.fileName = "map.bmp";
    request.depthText = depth;  // 3 columns and 4 rows
    request.dither = dither;
    request.latTop = "36", request.lonLeft = "139", request.latBottom = "35", request.lonRight = "140";
    return request;
}

std::string tileName(int number) {
    return std::to_string(number) + ".bmp";
}

// A folder holding the files of an undisturbed run, to compare the faulted runs with.
class WriteFaultTest : public testing::Test {
  protected:
    void runUndisturbed(const Picture& picture, const GenerationRequest& request) {
        cutPicture(request, picture, reference_.path());
    }
    std::string expected(const std::string& name) const { return readFile(reference_.path() / name); }
    fs::path at(const std::string& name) const { return folder_.path() / name; }

    TempFolder reference_;
    TempFolder folder_;
};

struct FaultCase {
    const char* name;
    std::function<void(const fs::path& folder)> setUp;
    rlim_t fileSizeLimit;
    std::string error;
};

// A name in the folder that cannot be replaced, even by root.
void makeFolder(const fs::path& path) {
    fs::create_directory(path);
}

// The names in `folder`, sorted: no temporary file may be left behind.
std::vector<std::string> namesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Dithered, the tile fails while the helper thread dithers the next row of tiles.
TEST_F(WriteFaultTest, TileFaultStopsTheRunAtThatTile) {
    const Picture picture = pictureOf(30, 40);
    const std::pair<const char*, bool> cases[] = {{"1", false},  {"4", false}, {"8", false}, {"16", false},
                                                  {"24", false}, {"1", true},  {"4", true},  {"8", true}};
    for (const auto& [depth, dither] : cases) {
        SCOPED_TRACE(std::string("depth ") + depth + (dither ? ", dithered" : ""));
        runUndisturbed(picture, requestFor(depth, dither));
        TempFolder run;
        writeFile(run.path() / "mapinfo.dat", kEarlierMapInfo);
        makeFolder(run.path() / "5.bmp");
        EXPECT_EQ(errorOf([&] { cutPicture(requestFor(depth, dither), picture, run.path()); }),
                  "EFCreateError: ファイル 5.bmp を作成できません (フォルダ " + run.path().string() +
                      ": 同じ名前のフォルダがあります)");
        for (int number = 0; number < 5; ++number)
            EXPECT_EQ(readFile(run.path() / tileName(number)), expected(tileName(number))) << number;
        for (int number = 6; number < 12; ++number) EXPECT_FALSE(fs::exists(run.path() / tileName(number)));
        EXPECT_EQ(readFile(run.path() / "mapinfo.dat"), kEarlierMapInfo);
    }
}

// A symbolic link named like an output file is replaced by the file; what it points at is never written.
TEST_F(WriteFaultTest, LinksNamedLikeAnOutputFileAreReplaced) {
    const Picture picture = pictureOf(30, 40);
    runUndisturbed(picture, requestFor("8"));
    const struct {
        const char* what;
        const char* target;
    } links[] = {
        {"a link to a file outside", "../outside.txt"},
        {"a link to itself", nullptr},
        {"a link into a missing folder", "missing/file"},
        {"a link to a full disk", "/dev/full"},
    };
    for (const char* name : {"5.bmp", "mapinfo.dat"}) {
        for (const auto& link : links) {
            SCOPED_TRACE(std::string(name) + ": " + link.what);
            TempFolder outside;
            const fs::path run = outside.path() / "run";
            fs::create_directory(run);
            writeFile(outside.path() / "outside.txt", "not a tile");
            fs::create_symlink(link.target != nullptr ? fs::path(link.target) : fs::path(name), run / name);
            EXPECT_EQ(errorOf([&] { cutPicture(requestFor("8"), picture, run); }), "");
            EXPECT_FALSE(fs::is_symlink(run / name));
            EXPECT_EQ(readFile(run / name), expected(name));
            EXPECT_EQ(readFile(outside.path() / "outside.txt"), "not a tile");
        }
    }
}

// A write that falls short leaves no part of the tile: the earlier file of that name stays as it was, no
// later tile is made, and no temporary file is left.
TEST_F(WriteFaultTest, ShortTileWriteLeavesTheEarlierTile) {
    const Picture picture = pictureOf(30, 40);  // tiles of 10 × 10
    for (const char* depth : {"1", "8", "24"}) {
        SCOPED_TRACE(std::string("depth ") + depth);
        runUndisturbed(picture, requestFor(depth));
        const std::string firstTile = expected("0.bmp");
        for (const rlim_t limit : {rlim_t{0}, rlim_t{10}, rlim_t{54}, firstTile.size() - 1}) {
            SCOPED_TRACE(limit);
            TempFolder run;
            writeFile(run.path() / "mapinfo.dat", kEarlierMapInfo);  // written before the limit applies
            writeFile(run.path() / "0.bmp", "earlier tile");
            EXPECT_EQ(errorInChild([&] { cutPicture(requestFor(depth), picture, run.path()); }, RLIMIT_FSIZE,
                                   limit),
                      kWriteError);
            EXPECT_EQ(readFile(run.path() / "0.bmp"), "earlier tile");
            EXPECT_EQ(readFile(run.path() / "mapinfo.dat"), kEarlierMapInfo);
            EXPECT_EQ(namesIn(run.path()), (std::vector<std::string>{"0.bmp", "mapinfo.dat"}));
        }
    }
}

TEST_F(WriteFaultTest, MapInfoFaultLeavesEveryTile) {
    // Tiles of 1 × 1 pixel at 1 bit are 66 bytes: they fit under a limit that mapinfo.dat passes.
    const Picture picture = pictureOf(3, 4);
    const GenerationRequest request = requestFor("1");
    runUndisturbed(picture, request);
    const std::string mapInfo = expected("mapinfo.dat");
    ASSERT_GT(mapInfo.size(), 70u);
    const FaultCase cases[] = {
        {"a folder named mapinfo.dat", [](const fs::path& f) { makeFolder(f / "mapinfo.dat"); }, kNoLimit,
         "EFCreateError: ファイル mapinfo.dat を作成できません"},
        {"mapinfo.dat passes the file size limit",
         [](const fs::path& f) { writeFile(f / "mapinfo.dat", kEarlierMapInfo); }, 70, kWriteError},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder run;
        c.setUp(run.path());
        EXPECT_EQ(
            errorInChild([&] { cutPicture(request, picture, run.path()); }, RLIMIT_FSIZE, c.fileSizeLimit),
            c.error + (c.fileSizeLimit == kNoLimit
                           ? " (フォルダ " + run.path().string() + ": 同じ名前のフォルダがあります)"
                           : std::string()));
        for (int number = 0; number < 12; ++number)
            EXPECT_EQ(readFile(run.path() / tileName(number)), expected(tileName(number))) << number;
        if (c.fileSizeLimit != kNoLimit) {  // the earlier file stays whole, and nothing else is left
            EXPECT_EQ(readFile(run.path() / "mapinfo.dat"), kEarlierMapInfo);
            EXPECT_EQ(namesIn(run.path()).size(), 13u);
        }
    }
}

// The command-line program reports a full disk, here a file past the size limit, with the error box text,
// the English one naming the file and the reason, and stops with the earlier files as they were and no
// temporary file left.
TEST_F(WriteFaultTest, CommandLineReportsAFullDisk) {
    writeFile(at("map.bmp"), bmp24File(mapLikePicture(30, 40)));
    // SIGXFSZ as a shell leaves it: the program itself must keep it from ending the run.
    const auto limitFiles = [] {
        const rlimit limit{1000, 1000};  // below a tile of 10 × 10 at 8 bits
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::signal(SIGXFSZ, SIG_DFL);
    };
    const std::pair<const char*, const char*> cases[] = {
        {"ja_JP.UTF-8", "ストリームへの書き込みエラー.\n"},
        {"C.UTF-8", "Error while writing the file 0.bmp: File too large.\n"},
    };
    for (const auto& [locale, message] : cases) {
        SCOPED_TRACE(locale);
        writeFile(at("mapinfo.dat"), kEarlierMapInfo);
        // Corners that give no warning, so that the error is all that is printed.
        const CliResult result =
            runCli({"--quiet", "--depth", "8", "--top", "1", "--right", "0.75", "map.bmp"}, folder_.path(),
                   locale, limitFiles);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, message);
        EXPECT_EQ(namesIn(folder_.path()), (std::vector<std::string>{"map.bmp", "mapinfo.dat"}));
        EXPECT_EQ(readFile(at("mapinfo.dat")), kEarlierMapInfo);
    }
}

}  // namespace
}  // namespace bmputil
