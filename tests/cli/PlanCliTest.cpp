// Warnings, --strict, --dry-run and --json of the built bmputil-cli.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/RunCli.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Corners whose pixels are square on the degree grid for the 30 × 20 picture: no warning.
const std::vector<std::string> kGoodCorners{"--top",    "36", "--left",  "139",
                                            "--bottom", "35", "--right", "140.5"};

// The left vector is taken by value, copied and extended, so that calls chain as `{"--quiet",
// "map.bmp"} + kGoodCorners + more`; an option repeated later, such as a second --left, is the
// value the tests expect to be read.
std::vector<std::string> operator+(std::vector<std::string> args, const std::vector<std::string>& more) {
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// The lines after "mapinfo.dat  12 lines" of the dry run's plan, without their indent.
std::vector<std::string> planLines(const std::string& out) {
    // The plan's header line is "mapinfo.dat  12 lines"; the lines after it are indented by two
    // spaces, which `at + 2` skips, so "  36.000000" becomes "36.000000".
    std::vector<std::string> lines;
    const std::size_t start = out.find("mapinfo.dat  ");
    // No plan gives an empty list, which the line count check then rejects.
    if (start == std::string::npos) return lines;
    std::size_t at = out.find('\n', start) + 1;
    while (at < out.size()) {
        const std::size_t end = out.find('\n', at);
        lines.push_back(out.substr(at + 2, end - at - 2));
        at = end + 1;
    }
    return lines;
}

// mapinfo.dat's lines end in CR LF; each line is taken without it.
std::vector<std::string> fileLines(const std::string& file) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < file.size();) {
        const std::size_t end = file.find("\r\n", at);
        lines.push_back(file.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// Builds `["a", "b"]` with ", " between items, the layout of the CLI's JSON; the lines are quoted
// but not escaped, so they match only while they hold no quote, backslash or control character.
// `list.size() > 1` tells whether an item already follows the "[".
std::string jsonListOf(const std::vector<std::string>& lines) {
    std::string list = "[";
    for (const std::string& line : lines) list += (list.size() > 1 ? ", \"" : "\"") + line + "\"";
    return list + "]";
}

// Each test gets a fresh folder holding a 30 × 20 map.bmp; `run` defaults to the Japanese locale,
// so the messages checked below are in Japanese.
class PlanCliTest : public testing::Test {
  protected:
    void SetUp() override { writeFile(at("map.bmp"), bmp24File(mapLikePicture(30, 20))); }
    fs::path at(const std::string& name) const { return folder_.path() / name; }
    CliResult run(const std::vector<std::string>& args, const char* locale = "ja_JP.UTF-8") const {
        return runCli(args, folder_.path(), locale);
    }
    // Sorted, so comparisons do not depend on the order in which the directory lists its entries.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder_.path()))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder folder_;
};

// With the default 3 columns and 8 rows there are 24 tiles, 0.bmp to 23.bmp. A tile is ceil(20 /
// 8) = 3 pixels high, so the eighth row starts at pixel 21, below the 20-pixel picture, and is all
// white.
TEST_F(PlanCliTest, WarningsGoToStandardErrorAndTheRunGoesOn) {
    const CliResult result = run(std::vector<std::string>{"--quiet", "map.bmp"} + kGoodCorners +
                                 std::vector<std::string>{"--left", "E139", "--rows", "8"});
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(
        result.err,
        "warning: 左上経度 'E139' の文字は読み飛ばされ、符号も変わりません: 139 と読みます (南緯・西経は - "
        "を付けて入力します)\n"
        "warning: タイル 8 行のうち下の 1 行は画像の外にあり、真っ白になります\n");
    EXPECT_TRUE(fs::exists(at("23.bmp")));
    EXPECT_TRUE(fs::exists(at("mapinfo.dat")));
}

TEST_F(PlanCliTest, WarningsFollowTheLocale) {
    const auto args = std::vector<std::string>{"--dry-run", "map.bmp", "--top", "35", "--bottom", "36"};
    const std::pair<const char*, std::string> cases[] = {
        {"ja_JP.UTF-8", "warning: 左上緯度 35 が右下緯度 36 より北にありません (上下が逆では?)\n"},
        {"C.UTF-8",
         "warning: Upper-left latitude 35 is not north of lower-right latitude 36: are they swapped?\n"},
    };
    for (const auto& [locale, first] : cases) {
        SCOPED_TRACE(locale);
        const CliResult result = run(args, locale);
        EXPECT_EQ(result.exitCode, 0);
        EXPECT_EQ(result.err.substr(0, first.size()), first);
    }
}

// A request the run refuses gets its error alone, without warnings about it.
TEST_F(PlanCliTest, ErrorsBeforeTheFirstTileComeWithoutWarnings) {
    // --cols 0 and an unreadable --top give only the division error, with no warning about W1.
    const CliResult result = run({"--cols", "0", "--top", "W1", "map.bmp"});
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "ゼロによる除算.\n");
}

TEST_F(PlanCliTest, StrictRefusesARequestWithWarningsAndWritesNothing) {
    // A mapinfo.dat already there must be left as it is by every refused run.
    writeFile(at("mapinfo.dat"), "earlier");
    const std::vector<std::string> slips[] = {
        {"--top", "N36"},                // a letter
        {"--top", "34"},                 // top south of bottom
        {"--right", "-140.5"},           // left east of right
        {"--cols", "31"},                // a white column
        {"--right", "150"},              // a mistyped degree
        {"--out", "tiles", "--json"},    // also when a plan would be printed
        {"--dry-run", "--bottom", "x"},  // and on a dry run
    };
    // The output folder of the --out case must also stay empty.
    fs::create_directory(at("tiles"));
    for (const auto& slip : slips) {
        SCOPED_TRACE(slip[1]);
        // The --out case leaves out kGoodCorners, so its warning comes from the default corners.
        const bool defaultCorners = slip[0] == "--out";
        const auto args = std::vector<std::string>{"--strict", "map.bmp"} +
                          (defaultCorners ? std::vector<std::string>{} : kGoodCorners) + slip;
        const CliResult result = run(args);
        EXPECT_EQ(result.exitCode, 1);
        EXPECT_EQ(result.out, "");
        EXPECT_NE(result.err.find("warning: "), std::string::npos);
        const std::string refusal = "警告があるため、何も書き込まずに中止しました.\n";
        ASSERT_GE(result.err.size(), refusal.size());
        EXPECT_EQ(result.err.substr(result.err.size() - refusal.size()), refusal);
        EXPECT_EQ(files(), (std::vector<std::string>{"map.bmp", "mapinfo.dat", "tiles"}));
        EXPECT_TRUE(fs::is_empty(at("tiles")));
        EXPECT_EQ(readFile(at("mapinfo.dat")), "earlier");
    }
    // The same strict request without the slip writes its 12 tiles, 0.bmp to 11.bmp, with no
    // warning.
    const CliResult clean = run(std::vector<std::string>{"--strict", "map.bmp"} + kGoodCorners);
    EXPECT_EQ(clean.exitCode, 0) << clean.err;
    EXPECT_EQ(clean.err, "");
    EXPECT_TRUE(fs::exists(at("11.bmp")));
}

// The dry run writes nothing, and the lines it shows are those the real run then writes.
TEST_F(PlanCliTest, DryRunShowsTheLinesTheRunWrites) {
    const std::vector<std::string> requests[] = {
        kGoodCorners,
        {"--cols", "7", "--rows", "3", "--2bp", "--top", "35^40'", "--left", "139^40'", "--bottom", "35^30'",
         "--right", "139^50'"},
        {"--depth", "4", "--top", "-0", "--left", "-", "--bottom", "1e400", "--right", "W1"},
        {},
    };
    for (const auto& request : requests) {
        // `request[1]` is the first option's value, which tells the cases apart.
        SCOPED_TRACE(request.empty() ? "defaults" : request[1]);
        const CliResult dry = run(std::vector<std::string>{"--dry-run", "map.bmp"} + request);
        EXPECT_EQ(dry.exitCode, 0) << dry.err;
        EXPECT_EQ(files(), std::vector<std::string>{"map.bmp"});
        const std::vector<std::string> shown = planLines(dry.out);
        // Twelve lines, as every mapinfo.dat has.
        EXPECT_EQ(shown.size(), 12u);

        const CliResult json = run(std::vector<std::string>{"--dry-run", "--json", "map.bmp"} + request);
        EXPECT_EQ(json.exitCode, 0) << json.err;
        EXPECT_EQ(files(), std::vector<std::string>{"map.bmp"});
        // The JSON's "mapinfo" must list the same lines that the text plan showed.
        EXPECT_NE(json.out.find("\"mapinfo\": " + jsonListOf(shown) + ",\n"), std::string::npos) << json.out;
        EXPECT_NE(json.out.find("\"written\": false\n"), std::string::npos) << json.out;

        const CliResult real = run(std::vector<std::string>{"--quiet", "map.bmp"} + request);
        EXPECT_EQ(real.exitCode, 0) << real.err;
        EXPECT_EQ(fileLines(readFile(at("mapinfo.dat"))), shown);
        EXPECT_EQ(real.err, dry.err);  // the same warnings
        // The outputs are removed so the next request's dry run again finds map.bmp alone.
        for (const auto& name : files())
            if (name != "map.bmp") fs::remove(at(name));
    }
}

TEST_F(PlanCliTest, JsonAfterARealRunTellsWhatWasWritten) {
    // With the default 3 × 4 grid, the 30 × 20 picture gives 12 tiles of ceil(30 / 3) = 10 by 20 /
    // 4 = 5 pixels.
    const CliResult result = run(std::vector<std::string>{"--json", "--depth", "24", "map.bmp"} +
                                 kGoodCorners + std::vector<std::string>{"--left", "E139"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(at("11.bmp")));
    for (const char* field : {"\"tiles\": 12,\n", "\"tileWidth\": 10,\n", "\"tileHeight\": 5,\n",
                              "\"depth\": 24,\n", "\"written\": true\n",
                              "\"warnings\": [\"左上経度 'E139' の文字は読み飛ばされ、符号も変わりません: "
                              "139 と読みます (南緯・西経は - "
                              "を付けて入力します)\"],\n"})
        EXPECT_NE(result.out.find(field), std::string::npos) << field;
    // Stdout begins with "{" and ends with "}\n": the JSON object is the only thing printed.
    EXPECT_EQ(result.out.front(), '{');
    EXPECT_EQ(result.out.substr(result.out.size() - 2), "}\n");
}

}  // namespace
}  // namespace bmputil
