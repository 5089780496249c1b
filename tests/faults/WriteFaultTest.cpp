// Files that cannot be created or written, at the tile step and at mapinfo.dat: the run stops with the
// error of the file concerned, every tile written before it is whole, and a mapinfo.dat of an earlier run
// survives a failure that comes before its creation.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "common/ChildRun.h"
#include "common/RunCli.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"
#include "mapgen/CreateMap.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

const char* const kWriteError = "EWriteError: ストリームへの書き込みエラー";
const char* const kEarlierMapInfo = "earlier run\r\n";

Picture pictureOf(int width, int height) {
    return Picture(mapLikePicture(width, height));
}

GenerationRequest requestFor(const std::string& depth) {
    GenerationRequest request;
    request.fileName = "map.bmp";
    request.depthText = depth;  // 3 columns and 4 rows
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
        createMap(request, picture, reference_.path());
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

// Ways to make one name in the folder impossible to create, or to write, even for root.
void makeFolder(const fs::path& path) {
    fs::create_directory(path);
}
void makeLoop(const fs::path& path) {
    fs::create_symlink(path.filename(), path);
}
void linkIntoMissingFolder(const fs::path& path) {
    fs::create_symlink("missing/file", path);
}
void linkToFullDisk(const fs::path& path) {
    fs::create_symlink("/dev/full", path);  // every write fails with "no space left"
}

TEST_F(WriteFaultTest, TileFaultStopsTheRunAtThatTile) {
    const std::string cannotCreate = "EFCreateError: ファイル 5.bmp を作成できません";
    const FaultCase cases[] = {
        {"a folder named 5.bmp", [](const fs::path& f) { makeFolder(f / "5.bmp"); }, kNoLimit, cannotCreate},
        {"5.bmp links to itself", [](const fs::path& f) { makeLoop(f / "5.bmp"); }, kNoLimit, cannotCreate},
        {"5.bmp leads into a missing folder", [](const fs::path& f) { linkIntoMissingFolder(f / "5.bmp"); },
         kNoLimit, cannotCreate},
        {"the disk is full at 5.bmp", [](const fs::path& f) { linkToFullDisk(f / "5.bmp"); }, kNoLimit,
         kWriteError},
    };
    const Picture picture = pictureOf(30, 40);
    for (const char* depth : {"1", "4", "8", "16", "24"}) {
        runUndisturbed(picture, requestFor(depth));
        for (const FaultCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + ", depth " + depth);
            TempFolder run;
            writeFile(run.path() / "mapinfo.dat", kEarlierMapInfo);
            c.setUp(run.path());
            EXPECT_EQ(errorInChild([&] { createMap(requestFor(depth), picture, run.path()); }, RLIMIT_FSIZE,
                                   c.fileSizeLimit),
                      c.error);
            for (int number = 0; number < 5; ++number)
                EXPECT_EQ(readFile(run.path() / tileName(number)), expected(tileName(number))) << number;
            for (int number = 6; number < 12; ++number)
                EXPECT_FALSE(fs::exists(run.path() / tileName(number)));
            EXPECT_EQ(readFile(run.path() / "mapinfo.dat"), kEarlierMapInfo);
        }
    }
}

// A write that falls short leaves the file with the bytes that fitted, and makes no later tile.
TEST_F(WriteFaultTest, ShortTileWriteKeepsWhatWasWritten) {
    const Picture picture = pictureOf(30, 40);  // tiles of 10 × 10
    for (const char* depth : {"1", "8", "24"}) {
        SCOPED_TRACE(std::string("depth ") + depth);
        runUndisturbed(picture, requestFor(depth));
        const std::string firstTile = expected("0.bmp");
        for (const rlim_t limit : {rlim_t{0}, rlim_t{10}, rlim_t{54}, firstTile.size() - 1}) {
            SCOPED_TRACE(limit);
            TempFolder run;
            writeFile(run.path() / "mapinfo.dat", kEarlierMapInfo);  // written before the limit applies
            EXPECT_EQ(
                errorInChild([&] { createMap(requestFor(depth), picture, run.path()); }, RLIMIT_FSIZE, limit),
                kWriteError);
            EXPECT_EQ(readFile(run.path() / "0.bmp"), firstTile.substr(0, limit));
            EXPECT_FALSE(fs::exists(run.path() / "1.bmp"));
            EXPECT_EQ(readFile(run.path() / "mapinfo.dat"), kEarlierMapInfo);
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
    const std::string cannotCreate = "EFCreateError: ファイル mapinfo.dat を作成できません";
    const FaultCase cases[] = {
        {"a folder named mapinfo.dat", [](const fs::path& f) { makeFolder(f / "mapinfo.dat"); }, kNoLimit,
         cannotCreate},
        {"mapinfo.dat links to itself", [](const fs::path& f) { makeLoop(f / "mapinfo.dat"); }, kNoLimit,
         cannotCreate},
        {"mapinfo.dat leads into a missing folder",
         [](const fs::path& f) { linkIntoMissingFolder(f / "mapinfo.dat"); }, kNoLimit, cannotCreate},
        {"the disk is full at mapinfo.dat", [](const fs::path& f) { linkToFullDisk(f / "mapinfo.dat"); },
         kNoLimit, kWriteError},
        {"mapinfo.dat passes the file size limit",
         [](const fs::path& f) { writeFile(f / "mapinfo.dat", kEarlierMapInfo); }, 70, kWriteError},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempFolder run;
        c.setUp(run.path());
        EXPECT_EQ(
            errorInChild([&] { createMap(request, picture, run.path()); }, RLIMIT_FSIZE, c.fileSizeLimit),
            c.error);
        for (int number = 0; number < 12; ++number)
            EXPECT_EQ(readFile(run.path() / tileName(number)), expected(tileName(number))) << number;
        if (c.fileSizeLimit != kNoLimit) {  // the earlier file was replaced; the bytes that fitted are there
            EXPECT_EQ(readFile(run.path() / "mapinfo.dat"), mapInfo.substr(0, c.fileSizeLimit));
        }
    }
}

// The command-line program reports a full disk with the error box text and stops.
TEST_F(WriteFaultTest, CommandLineReportsAFullDisk) {
    writeFile(at("map.bmp"), bmp24File(mapLikePicture(30, 40)));
    writeFile(at("mapinfo.dat"), kEarlierMapInfo);
    linkToFullDisk(at("2.bmp"));
    // Corners that give no warning, so that the error is all that is printed.
    const CliResult result =
        runCli({"--quiet", "--depth", "8", "--top", "1", "--right", "0.75", "map.bmp"}, folder_.path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "ストリームへの書き込みエラー.\n");
    EXPECT_TRUE(fs::is_regular_file(at("1.bmp")));
    EXPECT_FALSE(fs::exists(at("3.bmp")));
    EXPECT_EQ(readFile(at("mapinfo.dat")), kEarlierMapInfo);
}

}  // namespace
}  // namespace bmputil
