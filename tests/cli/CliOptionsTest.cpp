/*
 * Tests the command-line parser, which turns a list of argument strings into one CliCommand
 * variant: a RunCommand carrying a GenerationRequest and run settings, a HelpCommand, a
 * VersionCommand, a ToDegreesCommand or a UsageError with its reason. The parse cases pin down the
 * behaviour: values are kept as typed text, a later option overrides an earlier one, "--" ends the
 * options, and each error gives an exact reason. RunCommand::mapRequest() then sorts a run into a
 * source (single picture, sheets or tile package) and a placement (typed corners, control points,
 * warp or cut-out area). The last tests read helpText() and bashCompletion() back, so that both
 * stay in step with the parser's option table.
 */
#include "cli/CliOptions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

namespace bmputil {
namespace {

// Parses args and expects a RunCommand; a UsageError's reason is reported so the failure says why,
// and any other variant fails the expectation below.
RunCommand runOf(const std::vector<std::string>& args) {
    const CliCommand command = parseCommandLine(args);
    if (const auto* usage = std::get_if<UsageError>(&command)) ADD_FAILURE() << usage->reason;
    EXPECT_TRUE(std::holds_alternative<RunCommand>(command));
    // Returning a default RunCommand instead of calling std::get lets a failed parse end in field
    // mismatches rather than a thrown std::bad_variant_access.
    return std::holds_alternative<RunCommand>(command) ? std::get<RunCommand>(command) : RunCommand{};
}

// With only the picture operand, every field keeps its default; the numbers stay text such as "3",
// because they are converted later and not by the parser.
TEST(CliOptionsTest, DefaultsAreThoseOfTheWindow) {
    const RunCommand run = runOf({"map.bmp"});
    EXPECT_EQ(run.request.fileName, "map.bmp");
    EXPECT_EQ(run.request.colText, "3");
    EXPECT_EQ(run.request.rowText, "4");
    EXPECT_EQ(run.request.depthText, "1");
    EXPECT_EQ(run.request.latTop, "0");
    EXPECT_EQ(run.request.lonRight, "0");
    EXPECT_TRUE(run.request.bmp);
    EXPECT_EQ(run.outDir, ".");
    EXPECT_FALSE(run.quiet);
    EXPECT_EQ(run.request.palette, PaletteKind::Standard);
    EXPECT_FALSE(run.request.dither);
}

// The cases show that an option may come before or after the operand, in either the "--palette
// adaptive" or the "--palette=adaptive" form, and that --dither is a flag independent of the
// palette.
TEST(CliOptionsTest, PaletteAndDither) {
    struct Case {
        std::vector<std::string> args;
        PaletteKind palette;
        bool dither;
    };
    // In the last case two --palette options are given; the later "standard" wins.
    const Case cases[] = {
        {{"--palette", "adaptive", "m.bmp"}, PaletteKind::Adaptive, false},
        {{"--palette=standard", "--dither", "m.bmp"}, PaletteKind::Standard, true},
        {{"m.bmp", "--dither", "--palette=adaptive"}, PaletteKind::Adaptive, true},
        {{"--palette", "adaptive", "--palette", "standard", "m.bmp"}, PaletteKind::Standard, false},
    };
    for (const Case& c : cases) {
        // Prints the argument list so a failing case can be told apart from the others.
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunCommand run = runOf(c.args);
        EXPECT_EQ(run.request.palette, c.palette);
        EXPECT_EQ(run.request.dither, c.dither);
    }
}

// The help text must name the same defaults as a default-constructed GenerationRequest, so a
// default changed in one place only makes this fail.
TEST(CliOptionsTest, HelpNamesTheDefaultsARunTakes) {
    const GenerationRequest defaults;
    const std::string help = helpText();
    const struct {
        const char* line;  // the option's line up to its default
        // The expected default, which is read from the request rather than written out, so the
        // test follows the request's default.
        std::string value;
    } cases[] = {
        {"  --cols TEXT        tile columns (default ", defaults.colText},
        {"  --rows TEXT        tile rows (default ", defaults.rowText},
        {"  --depth TEXT       bits per pixel: 1, 4, 8, 16 or 24 (default ", defaults.depthText},
        {"  --2bp              write tile format 2BP into mapinfo.dat (default ",
         defaults.bmp ? "BMP" : "2BP"},
        {"  --top TEXT         latitude of the top edge (default ", defaults.latTop},
        {"  --left TEXT        longitude of the left edge (default ", defaults.lonLeft},
        {"  --bottom TEXT      latitude of the bottom edge (default ", defaults.latBottom},
        {"  --right TEXT       longitude of the right edge (default ", defaults.lonRight},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // The leading "\n" and the closing ")" make the search match a whole line from its start
        // to the default, e.g. "\n  --cols TEXT        tile columns (default 3)"; the padding must
        // match exactly, and the full help is printed on failure.
        EXPECT_NE(help.find(std::string("\n") + c.line + c.value + ")"), std::string::npos) << help;
    }
}

// Values reach the request verbatim: a leading space, a "$", an empty string, a leading "-" and a
// word that looks like an option are all kept, and options after the operand still count.
TEST(CliOptionsTest, ValuesAreTakenAsTyped) {
    const RunCommand run =
        runOf({"--cols", " 5", "--rows=$10", "--depth", "", "--top", "-35", "--left=-139^30'", "--bottom",
               "--x", "--right==1", "map.bmp", "--out", "tiles", "--2bp", "--quiet"});
    EXPECT_EQ(run.request.colText, " 5");
    EXPECT_EQ(run.request.rowText, "$10");
    EXPECT_EQ(run.request.depthText, "");
    EXPECT_EQ(run.request.latTop, "-35");
    EXPECT_EQ(run.request.lonLeft, "-139^30'");
    EXPECT_EQ(run.request.latBottom, "--x");  // an option's value even when it looks like an option
    // Only the first "=" splits "--right==1", so the value keeps the second one.
    EXPECT_EQ(run.request.lonRight, "=1");
    EXPECT_EQ(run.request.fileName, "map.bmp");
    EXPECT_EQ(run.outDir, "tiles");
    // --2bp clears bmp, switching the tile format from BMP to 2BP.
    EXPECT_FALSE(run.request.bmp);
    EXPECT_TRUE(run.quiet);
}

// After "--" even "--map.bmp" is an operand, a lone "-" is always one, and options given before
// "--" still apply.
TEST(CliOptionsTest, OperandsThatLookLikeOptions) {
    EXPECT_EQ(runOf({"--", "--map.bmp"}).request.fileName, "--map.bmp");
    EXPECT_EQ(runOf({"-"}).request.fileName, "-");
    EXPECT_EQ(runOf({"--cols", "2", "--", "-1.bmp"}).request.colText, "2");
}

TEST(CliOptionsTest, LaterOptionWins) {
    // Both forms set the same field, and the later "7" replaces "2".
    EXPECT_EQ(runOf({"--cols", "2", "--cols=7", "m.bmp"}).request.colText, "7");
}

// --to-degrees takes the next word as its value even when it starts with "-", and needs no picture
// operand.
TEST(CliOptionsTest, ToDegreesTakesItsText) {
    const CliCommand command = parseCommandLine({"--to-degrees", "-35^30'"});
    ASSERT_TRUE(std::holds_alternative<ToDegreesCommand>(command));
    EXPECT_EQ(std::get<ToDegreesCommand>(command).text, "-35^30'");
}

// Arguments are scanned left to right: --help wins even after two operands, but an unknown option
// met before it is an error first.
TEST(CliOptionsTest, HelpAndVersionWinWhenMetFirst) {
    EXPECT_TRUE(std::holds_alternative<HelpCommand>(parseCommandLine({"--help", "--bogus"})));
    EXPECT_TRUE(std::holds_alternative<HelpCommand>(parseCommandLine({"a.bmp", "b.bmp", "--help"})));
    EXPECT_TRUE(std::holds_alternative<VersionCommand>(parseCommandLine({"--version"})));
    EXPECT_TRUE(std::holds_alternative<UsageError>(parseCommandLine({"--bogus", "--help"})));
}

// One parse that must fail, with the exact reason text expected.
struct UsageCase {
    std::vector<std::string> args;
    std::string reason;
};

// Reasons use getopt-style wording; names must be spelled out in full ("--col" is not taken for
// "--cols"), a word starting with one "-" is reported by its first letter (so "-35" fails on '3'),
// "--frob=1" is reported without its value, and an empty "--palette=" is an invalid value rather
// than a missing one.
TEST(CliOptionsTest, UsageErrorsSayWhatIsWrong) {
    const UsageCase cases[] = {
        {{}, "missing PICTURE operand"},
        {{"--cols", "5"}, "missing PICTURE operand"},
        {{"--tiles", "http://127.0.0.1/{z}/{x}/{y}.png", "a.bmp", "b.bmp"}, "extra operand 'a.bmp'"},
        {{"--to-degrees", "35", "a.bmp"}, "extra operand 'a.bmp'"},
        {{"--frobnicate", "a.bmp"}, "unrecognized option '--frobnicate'"},
        {{"--frob=1", "a.bmp"}, "unrecognized option '--frob'"},
        {{"--col", "3", "a.bmp"}, "unrecognized option '--col'"},  // no abbreviations
        {{"-x", "a.bmp"}, "invalid option -- 'x'"},
        {{"-35", "a.bmp"}, "invalid option -- '3'"},
        {{"a.bmp", "--cols"}, "option '--cols' requires an argument"},
        {{"--to-degrees"}, "option '--to-degrees' requires an argument"},
        {{"--quiet=yes", "a.bmp"}, "option '--quiet' doesn't allow an argument"},
        {{"--dither=1", "a.bmp"}, "option '--dither' doesn't allow an argument"},
        {{"--palette", "Adaptive", "a.bmp"},
         "invalid argument 'Adaptive' for '--palette' (standard or adaptive)"},
        {{"--palette=", "a.bmp"}, "invalid argument '' for '--palette' (standard or adaptive)"},
        {{"a.bmp", "--palette"}, "option '--palette' requires an argument"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliCommand command = parseCommandLine(c.args);
        // ASSERT ends the whole test at the first case that does not fail, before std::get could
        // throw.
        ASSERT_TRUE(std::holds_alternative<UsageError>(command));
        EXPECT_EQ(std::get<UsageError>(command).reason, c.reason);
    }
}

// The wording belongs to the pair of options, not to the order given: --warp with --top and
// --right with --warp both read "option '--warp' cannot be given with ...". --resample alone needs
// --warp or --crop, and its values are case-sensitive.
TEST(CliOptionsTest, WarpOptionsUsageErrors) {
    const UsageCase cases[] = {
        {{"--warp", "--top", "35", "a.tif"}, "option '--warp' cannot be given with '--top'"},
        {{"--right=140", "a.tif", "--warp"}, "option '--warp' cannot be given with '--right'"},
        {{"--warp", "--corners-crs", "EPSG:4301", "a.tif"},
         "option '--corners-crs' cannot be given with '--warp'"},
        {{"--corners-from-picture", "--corners-crs=EPSG:4301", "a.tif"},
         "option '--corners-crs' cannot be given with '--corners-from-picture'"},
        {{"--resample", "cubic", "a.tif"}, "option '--resample' needs '--warp' or '--crop'"},
        {{"--warp", "--resample", "Cubic", "a.tif"},
         "invalid argument 'Cubic' for '--resample' (nearest, bilinear, cubic or lanczos)"},
        {{"--warp", "--resample=", "a.tif"},
         "invalid argument '' for '--resample' (nearest, bilinear, cubic or lanczos)"},
        {{"--warp=yes", "a.tif"}, "option '--warp' doesn't allow an argument"},
        {{"a.tif", "--corners-crs"}, "option '--corners-crs' requires an argument"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliCommand command = parseCommandLine(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(command));
        EXPECT_EQ(std::get<UsageError>(command).reason, c.reason);
    }
}

TEST(CliOptionsTest, ControlPointUsageErrors) {
    // Control points written as "pixel x,y = latitude / longitude".
    const std::string p1 = "1,1 = 35 / 139", p2 = "9,7 = 34 / 140", p3 = "1,7 = 34 / 139";
    // Too few points are counted in the message: north-up needs 2 and projective 4. --transform,
    // --save-points and --save-world-file each need points, and a world file only comes from a
    // north-up or affine fit.
    const UsageCase cases[] = {
        {{"--point", p1, "--point", p2, "--warp", "a.tif"}, "option '--point' cannot be given with '--warp'"},
        {{"--corners-from-picture", "--load-points", "a.points", "a.tif"},
         "option '--load-points' cannot be given with '--corners-from-picture'"},
        {{"--point", p1, "--point", p2, "--left", "139", "a.tif"},
         "option '--point' cannot be given with '--left' (the corners of an area to cut out need '--crop')"},
        {{"--point", p1, "--point", p2, "--load-points", "a.points", "a.tif"},
         "option '--point' cannot be given with '--load-points'"},
        {{"--tiles", "http://127.0.0.1/{z}/{x}/{y}.png", "--load-points", "a.points"},
         "option '--load-points' cannot be given with '--tiles'"},
        {{"--load-points", "a.points", "a.tif", "b.tif"},
         "option '--load-points' needs a single picture, not sheets or a tile package"},
        {{"--load-points", "a.points", "a.mbtiles"},
         "option '--load-points' needs a single picture, not sheets or a tile package"},
        {{"--point", p1, "a.tif"}, "a north-up fit needs at least 2 points, and 1 '--point' given"},
        {{"--point", p1, "--point", p2, "--point", p3, "--transform", "projective", "a.tif"},
         "a projective fit needs at least 4 points, and 3 '--point' given"},
        {{"--load-points", "a.points", "--transform", "Affine", "a.tif"},
         "invalid argument 'Affine' for '--transform' (north-up, affine, projective, polynomial or spline)"},
        {{"--transform", "affine", "a.tif"}, "option '--transform' needs '--point' or '--load-points'"},
        {{"--save-points", "k.points", "a.tif"}, "option '--save-points' needs '--point' or '--load-points'"},
        {{"--save-world-file", "a.tif"}, "option '--save-world-file' needs '--point' or '--load-points'"},
        {{"--load-points", "a.points", "--transform", "spline", "--save-world-file", "a.tif"},
         "option '--save-world-file' needs a north-up or affine fit"},
        {{"--save-world-file=yes", "--load-points", "a.points", "a.tif"},
         "option '--save-world-file' doesn't allow an argument"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliCommand command = parseCommandLine(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(command));
        EXPECT_EQ(std::get<UsageError>(command).reason, c.reason);
    }
}

// With --corners-crs the point coordinates belong to that system, so "3950000 / 380000" is taken
// as a northing and easting rather than rejected as a latitude out of range.
TEST(CliOptionsTest, ControlPointsTakeTheirFitResamplingAndSystem) {
    const RunCommand run =
        runOf({"--point", "412.5,318 = 35 42 00 / 139 41 00", "--point", "10,20 = 3950000 / 380000",
               "--transform", "north-up", "--resample", "cubic", "--corners-crs", "EPSG:32654", "a.bmp"});
    // mapRequest() turns the points, the fit, the resampling and the system into a ControlPoints
    // placement.
    const MapRequest request = run.mapRequest();
    const auto* placed = std::get_if<ControlPoints>(&request.placement);
    ASSERT_NE(placed, nullptr);
    EXPECT_EQ(placed->fit, FitKind::NorthUp);
    EXPECT_EQ(placed->resampling, Resampling::Cubic);
    EXPECT_EQ(placed->points.crs, "EPSG:32654");
    ASSERT_EQ(placed->points.points.size(), 2U);
    EXPECT_EQ(placed->points.points[0].pixelX, 412.5);
    EXPECT_EQ(placed->points.points[1].y, 3950000.0);  // a northing: no latitude range in a named system
    // worldFileOf builds the name from the extension's first and last letters plus "w" ("bmp"
    // gives "bpw"); a name with no extension gets ".wld", and the dot in "dir.v2" is not taken as
    // one.
    EXPECT_EQ(worldFileOf("scan.bmp"), "scan.bpw");
    EXPECT_EQ(worldFileOf("dir.v2/scan"), "dir.v2/scan.wld");
}

// --warp alone resamples bilinearly; --resample may come before --warp, the last one given wins,
// and the typed corners keep their default "0".
TEST(CliOptionsTest, WarpTakesItsResamplingAndKeepsTheCornerTexts) {
    const struct {
        std::vector<std::string> args;
        Resampling resampling;
    } cases[] = {
        {{"--warp", "a.tif"}, Resampling::Bilinear},
        {{"--warp", "--resample", "nearest", "a.tif"}, Resampling::Nearest},
        {{"--resample=lanczos", "--corners-from-picture", "--warp", "a.tif"}, Resampling::Lanczos},
        {{"--warp", "--resample", "cubic", "--resample", "bilinear", "a.tif"}, Resampling::Bilinear},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const RunCommand run = runOf(c.args);
        EXPECT_TRUE(run.warp);
        EXPECT_EQ(run.resampling, c.resampling);
        EXPECT_FALSE(run.cornersCrs.has_value());
        EXPECT_EQ(run.request.latTop, "0");
    }
}

TEST(CliOptionsTest, CornersCrsKeepsItsTextAndTheTypedCorners) {
    // The system's text, spaces included, is one argument and is kept whole beside the corner
    // text.
    const RunCommand run = runOf({"--corners-crs", "+proj=longlat +datum=tokyo", "--top", "35^40'", "a.bmp"});
    EXPECT_EQ(run.cornersCrs, "+proj=longlat +datum=tokyo");
    EXPECT_EQ(run.request.latTop, "35^40'");
    EXPECT_FALSE(run.warp);
}

// Two or more pictures are the sheets of one map, and so is a .vrt file; the first is the file the request
// names.
TEST(CliOptionsTest, SeveralPicturesAreSheets) {
    // A single .vrt is treated as sheets of one file, and --crop between two operands still leaves
    // both as sheets.
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> sheets;  // none: a picture file
    } cases[] = {
        {{"a.tif"}, {}},
        {{"a.vrt"}, {"a.vrt"}},
        {{"a.tif", "--crop", "b.png"}, {"a.tif", "b.png"}},
        {{"--corners-from-picture", "a.tif", "b.tif", "--", "-c.tif"}, {"a.tif", "b.tif", "-c.tif"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const MapRequest request = runOf(c.args).mapRequest();
        const auto* sheets = std::get_if<Sheets>(&request.source);
        // A run with no Sheets source is compared against the empty list.
        EXPECT_EQ(sheets != nullptr ? sheets->files : std::vector<std::string>{}, c.sheets);
        EXPECT_EQ(sheets == nullptr, std::holds_alternative<SinglePicture>(request.source));
        // The request names the first operand, which is the first argument except where the case
        // starts with an option.
        EXPECT_EQ(fileOf(request.source), c.args[0] == "--corners-from-picture" ? "a.tif" : c.args[0]);
    }
}

// A tile package is cut whole unless --crop is given, so typed corners or --corners-crs need
// --crop; --zoom takes only 0 to 30, and --cache needs --tiles.
TEST(CliOptionsTest, TilePackageUsageErrors) {
    const UsageCase cases[] = {
        {{"--top", "35", "a.mbtiles"},
         "option '--top' needs '--crop' with a tile package, which is otherwise cut whole"},
        {{"--corners-crs", "EPSG:4301", "a.gpkg"},
         "option '--corners-crs' needs '--crop' with a tile package, which is otherwise cut whole"},
        {{"--zoom", "3", "a.tif"}, "option '--zoom' needs '--tiles' or a tile package (.mbtiles, .gpkg)"},
        {{"--zoom", "31", "a.mbtiles"}, "invalid argument '31' for '--zoom' (a whole number from 0 to 30)"},
        {{"--zoom", "3", "--cache", "c", "a.mbtiles"}, "option '--cache' needs '--tiles'"},
        {{"--crop", "--warp", "a.gpkg"}, "option '--crop' cannot be given with '--warp'"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const CliCommand command = parseCommandLine(c.args);
        ASSERT_TRUE(std::holds_alternative<UsageError>(command));
        EXPECT_EQ(std::get<UsageError>(command).reason, c.reason);
    }
}

// A package is reprojected whole (as --warp does) unless --crop cuts an area out of it.
TEST(CliOptionsTest, TilePackageIsWarpedWholeOrCropped) {
    // The extension is matched regardless of case ("A.MBTILES"), --corners-from-picture still
    // warps a package whole, and --zoom 0 is a zoom that was given, distinct from none.
    const struct {
        std::vector<std::string> args;
        std::optional<int> zoom;
        bool crop;
        Resampling resampling;
    } cases[] = {
        {{"a.mbtiles"}, std::nullopt, false, Resampling::Bilinear},
        {{"--zoom=12", "A.MBTILES", "--resample", "nearest"}, 12, false, Resampling::Nearest},
        {{"--corners-from-picture", "a.gpkg"}, std::nullopt, false, Resampling::Bilinear},
        {{"--crop", "--top", "35", "--zoom", "0", "a.gpkg", "--resample", "cubic"},
         0,
         true,
         Resampling::Cubic},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.args));
        const MapRequest request = runOf(c.args).mapRequest();
        ASSERT_TRUE(std::holds_alternative<TilePackage>(request.source));
        EXPECT_EQ(std::get<TilePackage>(request.source).zoom, c.zoom);
        EXPECT_EQ(std::holds_alternative<CutOutArea>(request.placement), c.crop);
        if (c.crop) {
            const auto& cut = std::get<CutOutArea>(request.placement);
            EXPECT_EQ(cut.resampling, c.resampling);
            // The first of the cut-out area's texts holds the --top value.
            EXPECT_EQ(std::get<TypedCorners>(cut.area).texts[0], "35");
        } else {
            ASSERT_TRUE(std::holds_alternative<Warped>(request.placement));
            EXPECT_EQ(std::get<Warped>(request.placement).resampling, c.resampling);
        }
    }
}

// The options --help lists, each with whether it takes a value ("  --out DIR  ...").
std::vector<std::pair<std::string, bool>> helpOptions() {
    // For each line that starts with "  --", the name runs from column 2 up to the next space; a
    // value placeholder follows after one space while a description follows after padding, so a
    // second space means no value: "  --out DIR ..." gives ("--out", true).
    std::vector<std::pair<std::string, bool>> options;
    std::istringstream help(helpText());
    for (std::string line; std::getline(help, line);) {
        if (!line.starts_with("  --")) continue;
        const std::size_t end = line.find(' ', 2);
        // A line with no space at all yields the rest of the line as the name and takes no value.
        options.emplace_back(line.substr(2, end - 2), end != std::string::npos && line[end + 1] != ' ');
    }
    return options;
}

// The words of `text` between `from` and `to`, without the shell's "|", "\\" and ")".
std::vector<std::string> wordsBetween(const std::string& text, const std::string& from,
                                      const std::string& to) {
    // Takes the text from just after the first `from` up to the next `to`, and splits it on
    // whitespace.
    const std::size_t begin = text.find(from) + from.size();
    std::istringstream part(text.substr(begin, text.find(to, begin) - begin));
    std::vector<std::string> words;
    for (std::string word; part >> word;) {
        // A case pattern such as "--out)" becomes "--out", so arms compare against the help's
        // option names.
        if (word.ends_with(")")) word.pop_back();
        words.push_back(word);
    }
    return words;
}

// The completion is made from the option table: it offers every option, and the word after an option that
// takes a value is completed as that value (one arm of the case each), never as the picture.
TEST(CliOptionsTest, CompletionNamesEveryOption) {
    // Each option in the help must appear once in the offered list, and as a case arm exactly when
    // it takes a value.
    const std::string completion = bashCompletion();
    const std::vector<std::string> offered = wordsBetween(completion, "local options='", "'");
    const std::vector<std::string> arms = wordsBetween(completion, "case $prev in", "esac");
    const auto options = helpOptions();
    // An empty list would make the loop pass vacuously, e.g. if the help's line format changed.
    ASSERT_FALSE(options.empty());
    for (const auto& [option, takesValue] : options) {
        SCOPED_TRACE(option);
        EXPECT_EQ(std::count(offered.begin(), offered.end(), option), 1);
        EXPECT_EQ(std::count(arms.begin(), arms.end(), option), takesValue ? 1 : 0);
    }
    // Equal sizes mean the completion offers nothing the help does not list.
    EXPECT_EQ(offered.size(), options.size());
}

}  // namespace
}  // namespace bmputil
