#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "common/RunCli.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

const char* const kHint = "Try 'bmputil-cli --help' for more information.\n";

class CliTest : public testing::Test {
  protected:
    void SetUp() override { writeFile(at("map.bmp"), bmp24File(mapLikePicture(30, 20))); }
    fs::path at(const std::string& name) const { return folder_.path() / name; }
    CliResult run(const std::vector<std::string>& args) const { return runCli(args, folder_.path()); }

    TempFolder folder_;
};

TEST_F(CliTest, VersionAndHelpGoToStandardOutput) {
    const CliResult version = run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "bmputil-cli (bmputil) 0.23.0\n");
    EXPECT_EQ(version.err, "");

    const CliResult help = run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: bmputil-cli [OPTION]... PICTURE\n", 0), 0u) << help.out;
    for (const char* option :
         {"--cols", "--rows", "--depth", "--2bp", "--top", "--left", "--bottom", "--right", "--out",
          "--quiet", "--strict", "--dry-run", "--json", "--to-degrees", "--help", "--version"})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    EXPECT_EQ(help.err, "");
}

TEST_F(CliTest, UsageErrorsExitWithTwo) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--bogus", "map.bmp"}, "bmputil-cli: unrecognized option '--bogus'\n"},
        {{}, "bmputil-cli: missing PICTURE operand\n"},
        {{"map.bmp", "--cols"}, "bmputil-cli: option '--cols' requires an argument\n"},
        {{"--to-degrees", "35", "other.bmp"}, "bmputil-cli: extra operand 'other.bmp'\n"},
    };
    for (const auto& [args, line] : cases) {
        SCOPED_TRACE(line);
        const CliResult result = run(args);
        EXPECT_EQ(result.exitCode, 2);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, line + kHint);
    }
    EXPECT_FALSE(fs::exists(at("0.bmp")));
}

TEST_F(CliTest, ToDegreesPrintsTheShortestNumber) {
    const std::pair<const char*, const char*> cases[] = {{"35^30'", "35.5\n"}, {"-35.25", "-35.25\n"}};
    for (const auto& [text, printed] : cases) {
        SCOPED_TRACE(text);
        const CliResult result = run({"--to-degrees", text});
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.out, printed);
        EXPECT_EQ(result.err, "");
    }
}

TEST_F(CliTest, FailuresPrintTheErrorBoxText) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--cols", "abc", "map.bmp"}, "'abc' は整数ではありません.\n"},
        {{"--rows=0", "map.bmp"}, "ゼロによる除算.\n"},
        {{"--cols", "-2", "map.bmp"}, "分割数 '-2' は 1 以上でなければなりません.\n"},
        // Corners that give no warning, so that the error is all that is printed.
        {{"--out", "no-such-folder", "--top", "1", "--right", "1.5", "map.bmp"},
         "出力先フォルダ no-such-folder がありません.\n"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const CliResult result = run(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, message);
    }
    EXPECT_FALSE(fs::exists(at("0.bmp")));
}

// Messages follow the locale: Japanese under a Japanese one, English under any other; the full-stop rule
// holds in both.
TEST_F(CliTest, MessagesFollowTheLocale) {
    struct Case {
        const char* locale;
        std::string message;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", "'abc' は整数ではありません.\n"},
        {"ja", "'abc' は整数ではありません.\n"},
        {"C.UTF-8", "Column count: 'abc' is not a whole number.\n"},
        {"en_GB.UTF-8", "Column count: 'abc' is not a whole number.\n"},
        {"", "Column count: 'abc' is not a whole number.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        const CliResult result = runCli({"--cols", "abc", "map.bmp"}, folder_.path(), c.locale);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, c.message);
    }
}

TEST_F(CliTest, PictureThatCannotBeLoadedFails) {
    const CliResult result = run({"missing.bmp"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.out, "");
    // The reason follows the fixed text in parentheses, after which the error box rule adds no full stop.
    EXPECT_EQ(result.err, "ファイル missing.bmp は開けません (ファイルがありません)\n");
}

// Names that are no picture file say what is wrong with them, and nothing is read from a device or a pipe;
// a name without an extension says whether it is missing, a folder or a file that lacks the extension.
TEST_F(CliTest, PictureNamesThatAreNoFileSayWhy) {
    fs::create_symlink("/dev/zero", at("zero.bmp"));
    fs::create_directory(at("maps"));
    std::ofstream(at("sample")) << "BM";
    ASSERT_EQ(::mkfifo(at("fifo.bmp").c_str(), 0600), 0);
    const std::pair<std::string, std::string> cases[] = {
        {"", "The picture's file name is empty.\n"},
        {"/dev/zero", "Cannot open the file /dev/zero: it is not a regular file.\n"},
        {"zero.bmp", "Cannot open the file zero.bmp: it is not a regular file.\n"},
        {"fifo.bmp", "Cannot open the file fifo.bmp: it is not a regular file.\n"},
        {"8", "The file 8 does not exist.\n"},
        {"maps", "maps is a folder, not a picture file.\n"},
        {"sample",
         "The file name sample has no extension to tell its kind of picture (.bmp, .png, .tif, ...)\n"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        const CliResult result = runCli({"--quiet", name}, folder_.path(), "C.UTF-8");
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.err, message);
        EXPECT_FALSE(fs::exists(at("0.bmp")));
    }
}

// The picture is read band by band during the run, but a broken file is still refused before any tile.
TEST_F(CliTest, BrokenPictureFailsBeforeAnyTile) {
    const std::string whole = readFile(at("map.bmp"));
    const std::pair<std::string, std::string> cases[] = {
        // One byte short of its rows, then a header that is all zeros.
        {whole.substr(0, whole.size() - 1), "ストリームからの読み込みエラー.\n"},
        {"BM" + std::string(60, '\0'), "ビットマップイメージが不正です.\n"},
    };
    for (const auto& [bytes, message] : cases) {
        SCOPED_TRACE(message);
        writeFile(at("broken.bmp"), bytes);
        const CliResult result = run({"--quiet", "broken.bmp"});
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, message);
        EXPECT_FALSE(fs::exists(at("0.bmp")));
    }
}

TEST_F(CliTest, SuccessfulRunIsSilent) {
    fs::create_directory(at("tiles"));
    // Without --quiet: standard error is no terminal here, so no progress is drawn either.
    const CliResult result =
        run({"--top", "-35", "--left=139", "--bottom", "-36", "--right", "140.5", "--cols", "2", "--rows",
             "3", "--depth", "8", "--2bp", "--out", "tiles", "map.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "");
    for (int number = 0; number < 6; ++number)
        EXPECT_TRUE(fs::exists(at("tiles/" + std::to_string(number) + ".bmp")));
    EXPECT_FALSE(fs::exists(at("tiles/6.bmp")));
    EXPECT_EQ(readFile(at("tiles/mapinfo.dat")),
              "Quorel CE\r\n101\r\n2bp\r\n2\r\n3\r\n-35.000000\r\n139.000000\r\n-36.050000\r\n140.500000\r\n"
              "15\r\n7\r\n2\r\n");
}

TEST_F(CliTest, WritesIntoTheCurrentFolderByDefault) {
    const CliResult result = run({"--quiet", "map.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(at("11.bmp")));
    EXPECT_TRUE(fs::exists(at("mapinfo.dat")));
}

// UTM zone 54N's false origin, 500 km east on the equator, is 0°N 141°E; the typed northing and easting are
// converted as points and written like typed degrees.
TEST_F(CliTest, CornersCrsConvertsTheTypedCorners) {
    const CliResult result =
        run({"--quiet", "--corners-crs", "EPSG:32654", "--top", "0", "--left", "500000", "--bottom", "0",
             "--right=500000", "--cols", "2", "--rows", "2", "map.bmp"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(readFile(at("mapinfo.dat")),
              "Quorel CE\r\n101\r\nbmp\r\n2\r\n2\r\n0.000000\r\n141.000000\r\n0.000000\r\n141.000000\r\n"
              "15\r\n10\r\n8\r\n");
}

TEST_F(CliTest, WarpAndCornersCrsFailBeforeAnyTile) {
    const std::pair<std::vector<std::string>, std::string> cases[] = {
        {{"--corners-crs", "EPSG:999999", "map.bmp"}, "座標系 'EPSG:999999' は不明です.\n"},
        {{"--warp", "map.bmp"}, "map.bmp には座標系の情報がないため、緯度・経度に変換できません.\n"},
    };
    for (const auto& [args, message] : cases) {
        SCOPED_TRACE(message);
        const CliResult result = run(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err, message);
        EXPECT_FALSE(fs::exists(at("0.bmp")));
        EXPECT_FALSE(fs::exists(at("mapinfo.dat")));
    }
}

}  // namespace
}  // namespace bmputil
