// bmputil-cli placing a picture by control points: --point, --load-points, --transform, --save-points.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/RunCli.h"
#include "common/TempFolder.h"
#include "common/TestPicture.h"
#include "geo/PointFit.h"
#include "support/NumberText.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// The 200 × 160 picture lies north-up at 0.005° a pixel from 36 N, 139 E; these points say so exactly.
const std::vector<std::string> kNorthUpPoints{"20,20 = 35.9 / 139.1", "180,20 = 35.9 / 139.9",
                                              "180,140 = 35.3 / 139.9", "20,140 = 35.3 / 139.1"};

// Each point is preceded by its own --point.
std::vector<std::string> pointArgs(const std::vector<std::string>& points) {
    std::vector<std::string> args;
    for (const std::string& point : points) args.insert(args.end(), {"--point", point});
    return args;
}

// Each test gets a fresh folder with a 200 × 160 map.bmp; `cut` and `plan` run in the "C" locale,
// so messages are in English.
class PointsCliTest : public testing::Test {
  protected:
    void SetUp() override { writeFile(at("map.bmp"), bmp24File(mapLikePicture(200, 160))); }
    fs::path at(const std::string& name) const { return folder_.path() / name; }

    CliResult cut(std::vector<std::string> args, const std::string& out) {
        fs::create_directories(at(out));
        args.insert(args.end(), {"--cols", "2", "--rows", "2", "--out", out, "map.bmp"});
        return runCli(args, folder_.path(), "C");
    }

    // A dry run on the default grid, which prints the plan on stdout.
    CliResult plan(std::vector<std::string> args) {
        args.insert(args.end(), {"--dry-run", "map.bmp"});
        return runCli(args, folder_.path(), "C");
    }

    std::string files(const std::string& out) const {
        std::string all;
        for (const char* name : {"0.bmp", "1.bmp", "2.bmp", "3.bmp", "mapinfo.dat"})
            all += readFile(at(out) / name) + "|";
        return all;
    }

    TempFolder folder_;
};

// The plan of a dry run without the points' report that follows it.
std::string planPart(const std::string& out) {
    // The cut keeps the newline that ends the plan's last line.
    return out.substr(0, out.find("\nfit          ") + 1);
}

TEST_F(PointsCliTest, NorthUpFitIsCutLikeItsCornersTyped) {
    std::vector<ControlPoint> points;
    for (const std::string& text : kNorthUpPoints) points.push_back(parseControlPoint(text));
    // The four points put 160 pixels, from column 20 to 180, across 0.8°, which is 0.005° a pixel;
    // the edges are those the fit gives the whole 200 × 160 picture.
    const std::optional<Edges> edges = northUpEdges(fitPoints(points, FitKind::NorthUp), 200, 160);
    ASSERT_TRUE(edges);
    const CliResult typed =
        cut({"--top", formatShortest(edges->top), "--left", formatShortest(edges->left), "--bottom",
             formatShortest(edges->bottom), "--right", formatShortest(edges->right)},
            "typed");
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    // Both transforms must see that the fit is north-up and cut the picture unwarped, giving the
    // tiles of the typed corners.
    for (const char* kind : {"north-up", "affine"}) {
        SCOPED_TRACE(kind);
        std::vector<std::string> args = pointArgs(kNorthUpPoints);
        args.insert(args.end(), {"--transform", kind});
        const CliResult placed = cut(args, kind);
        ASSERT_EQ(placed.exitCode, 0) << placed.err;
        EXPECT_NE(placed.err.find("north-up, so the picture is cut as it is"), std::string::npos)
            << placed.err;
        EXPECT_EQ(files(kind), files("typed"));
    }
}

// The area 35.9–35.5 N, 139.2–139.6 E of the north-up picture is its columns 40 to 119, rows 20 to 99.
TEST_F(PointsCliTest, CropCutsTheAreaOutOfThePlacedPicture) {
    const Bitmap whole = mapLikePicture(200, 160);
    Bitmap window(80, 80);
    // 35.9 N lies 0.1° below 36 N, which is 20 rows; 139.2 E lies 0.2° east of 139 E, which is 40
    // columns; 0.4° is 80 pixels. Each pixel takes 3 bytes.
    for (int y = 0; y < 80; ++y) std::copy_n(whole.row(y + 20) + 40 * 3, 80 * 3, window.row(y));
    writeFile(at("window.bmp"), bmp24File(window));
    fs::create_directories(at("typed"));
    const CliResult typed = runCli({"--cols", "2", "--rows", "2", "--out", "typed", "--top", "35.9", "--left",
                                    "139.2", "--bottom", "35.5", "--right", "139.6", "window.bmp"},
                                   folder_.path(), "C");
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    std::vector<std::string> args = pointArgs(kNorthUpPoints);
    // "35 54" is 35° 54′, which is 35.9, typed as degrees and minutes.
    args.insert(args.end(),
                {"--crop", "--top", "35 54", "--left", "139.2", "--bottom", "35.5", "--right", "139.6"});
    const CliResult cropped = cut(args, "cropped");
    ASSERT_EQ(cropped.exitCode, 0) << cropped.err;
    EXPECT_EQ(files("cropped"), files("typed"));

    // Half of 139.0–139.2 E, 36.1–35.9 N lies north of the picture.
    args = pointArgs(kNorthUpPoints);
    args.insert(args.end(),
                {"--crop", "--top", "36.1", "--left", "139", "--bottom", "35.9", "--right", "139.2"});
    const CliResult half = plan(args);
    EXPECT_EQ(half.exitCode, 0) << half.err;
    EXPECT_NE(half.err.find("warning: 50% of the area lies outside the map and is white"), std::string::npos)
        << half.err;
    EXPECT_NE(half.out.find("picture      40 x 40 pixels"), std::string::npos) << half.out;
    args = pointArgs(kNorthUpPoints);
    // 37 to 36.5 N lies wholly north of the picture's 36 N top edge, so the cut is refused.
    args.insert(args.end(),
                {"--crop", "--top", "37", "--left", "139", "--bottom", "36.5", "--right", "139.2"});
    const CliResult off = plan(args);
    EXPECT_EQ(off.exitCode, 1);
    EXPECT_NE(off.err.find("The area to cut out lies wholly outside the map map.bmp"), std::string::npos)
        << off.err;
}

TEST_F(PointsCliTest, MistypedPointIsNamedAndStrictRefusesIt) {
    std::vector<std::string> points = kNorthUpPoints;
    // Point 5 fits: column 100 is 139.5 E and row 80 is 35.6 N. Point 6 is 0.05° east of where
    // column 60 lies, which is 10 pixels.
    points.insert(points.end(), {"100,80 = 35.6 / 139.5", "60,120 = 35.4 / 139.35"});  // 139.3 is right
    const CliResult warned = plan(pointArgs(points));
    EXPECT_EQ(warned.exitCode, 0) << warned.err;
    EXPECT_NE(warned.err.find("warning: point 6 (35.4 / 139.35) lies "), std::string::npos) << warned.err;
    EXPECT_NE(warned.err.find(" px from where the others put it: mistyped?"), std::string::npos)
        << warned.err;
    std::vector<std::string> strict = pointArgs(points);
    strict.push_back("--strict");
    // Under --strict the same warning refuses the run, and no plan is printed.
    const CliResult refused = plan(strict);
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_EQ(refused.out, "");
}

TEST_F(PointsCliTest, TwoPointsOnOneRowAreRefused) {
    // Both points are on row 50, so they say nothing of the north–south scale.
    const CliResult refused = cut(pointArgs({"20,50 = 35.75 / 139.1", "180,50 = 35.75 / 139.9"}), "out");
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("lie on one row of the picture"), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(at("out") / "0.bmp"));
}

// Points that are not north-up (the picture is warped), kept and read back.
TEST_F(PointsCliTest, SavedPointsReadBackToTheSameTiles) {
    // Columns 180 at row 24 and 176 at row 140 put two points off a north-up grid, so the fit
    // warps the picture and reports an RMSE.
    std::vector<std::string> args = pointArgs(
        {"20,20 = 35.9 / 139.1", "180,24 = 35.9 / 139.9", "176,140 = 35.3 / 139.9", "20,140 = 35.3 / 139.1"});
    args.insert(args.end(), {"--save-points", "kept.points"});
    const CliResult typed = cut(args, "typed");
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    EXPECT_NE(typed.err.find("the picture is warped to latitude and longitude"), std::string::npos)
        << typed.err;
    EXPECT_NE(typed.out.find("RMSE         "), std::string::npos) << typed.out;
    // Only the saved file places the picture this time, so equal tiles mean it held the fit.
    const CliResult read = cut({"--load-points", "kept.points"}, "read");
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(files("read"), files("typed"));
}

// A world file of a north-up fit places the picture as the points did.
TEST_F(PointsCliTest, WorldFileOfTheFitGivesTheSameMap) {
    std::vector<std::string> args = pointArgs(kNorthUpPoints);
    // The world file and .prj are written beside map.bmp and then read back by
    // --corners-from-picture.
    args.push_back("--save-world-file");
    const CliResult placed = cut(args, "placed");
    ASSERT_EQ(placed.exitCode, 0) << placed.err;
    EXPECT_TRUE(fs::exists(at("map.bpw")));
    EXPECT_TRUE(fs::exists(at("map.prj")));
    const CliResult read = cut({"--corners-from-picture"}, "read");
    ASSERT_EQ(read.exitCode, 0) << read.err;
    EXPECT_EQ(files("read"), files("placed"));
}

// mapinfo.dat's four corners in a dry run's plan: top, left, bottom, right.
std::vector<double> plannedCorners(const std::string& out) {
    std::vector<double> corners;
    // `plan` leaves the grid at its default of 4 rows, so "  4" marks the rows line; the next four
    // lines, each indented two spaces, hold the corners.
    std::size_t at = out.find("  4\n", out.find("mapinfo.dat  ")) + 4;  // after the row count
    for (int i = 0; i < 4; ++i) {
        const std::size_t end = out.find('\n', at);
        corners.push_back(std::stod(out.substr(at + 2, end - at - 2)));
        at = end + 1;
    }
    return corners;
}

// --corners-crs names the points' system: WGS84 by its code changes nothing, the Tokyo datum moves the map
// about 0.0032° north and 0.0032° west near Tokyo.
TEST_F(PointsCliTest, CornersCrsIsThePointsSystem) {
    const CliResult wgs84 = plan(pointArgs(kNorthUpPoints));
    ASSERT_EQ(wgs84.exitCode, 0) << wgs84.err;
    std::vector<std::string> args = pointArgs(kNorthUpPoints);
    args.insert(args.end(), {"--corners-crs", "EPSG:4326"});
    const CliResult named = plan(args);
    ASSERT_EQ(named.exitCode, 0) << named.err;
    // Naming EPSG:4326 must leave the plan exactly as it is without --corners-crs.
    EXPECT_EQ(planPart(named.out), planPart(wgs84.out));
    args = pointArgs(kNorthUpPoints);
    args.insert(args.end(), {"--corners-crs", "EPSG:4301"});
    const CliResult tokyo = plan(args);
    ASSERT_EQ(tokyo.exitCode, 0) << tokyo.err;
    const std::vector<double> from = plannedCorners(wgs84.out), to = plannedCorners(tokyo.out);
    ASSERT_EQ(to.size(), 4U) << tokyo.out;
    // Indexes 0 and 2 are the latitudes, which move north; 1 and 3 are the longitudes, which move
    // west.
    for (const int latitude : {0, 2}) EXPECT_NEAR(to[latitude] - from[latitude], 0.0032, 0.0004);
    for (const int longitude : {1, 3}) EXPECT_NEAR(to[longitude] - from[longitude], -0.0032, 0.0004);
}

TEST_F(PointsCliTest, PointFilesGiveTheFitOfTypedPoints) {
    // Longitude and latitude come first, then the pixel with its row negated, so "20,-20" is pixel
    // 20,20; the fifth point's enable flag is 0, so it is left out of the fit.
    writeFile(at("hand.points"),
              "mapX,mapY,sourceX,sourceY,enable,dX,dY,residual\n"
              "139.1,35.9,20,-20,1,0,0,0\n"
              "139.9,35.9,180,-20,1,0,0,0\n"
              "139.9,35.3,180,-140,1,0,0,0\n"
              "139.1,35.3,20,-140,1,0,0,0\n"
              "140.5,36.5,100,-100,0,0,0,0\n");  // left out
    const std::string mapHead =
        "OziExplorer Map Data File Version 2.2\nmap\nmap.bmp\n1 ,Map Code,\nWGS 84,WGS 84,0,0,WGS 84\n";
    // The same four points in degrees and minutes: 54′ is 0.9°, 18′ is 0.3° and 6′ is 0.1°.
    // Point05 has no pixel and no position.
    writeFile(at("hand.map"),
              mapHead +
                  "Point01,xy,   20,   20,in, deg,  35, 54.0000,N, 139,  6.0000,E, grid,   ,     ,     ,N\n"
                  "Point02,xy,  180,   20,in, deg,  35, 54.0000,N, 139, 54.0000,E, grid,   ,     ,     ,N\n"
                  "Point03,xy,  180,  140,in, deg,  35, 18.0000,N, 139, 54.0000,E, grid,   ,     ,     ,N\n"
                  "Point04,xy,   20,  140,in, deg,  35, 18.0000,N, 139,  6.0000,E, grid,   ,     ,     ,N\n"
                  "Point05,xy,     ,     ,in, deg,    ,        ,N,    ,        ,E, grid,   ,     ,     ,N\n");
    const CliResult typed = plan(pointArgs(kNorthUpPoints));
    ASSERT_EQ(typed.exitCode, 0) << typed.err;
    // Four typed points get the default affine fit.
    EXPECT_NE(typed.out.find("fit          affine: three or more points: an affine fit\n"), std::string::npos)
        << typed.out;
    for (const char* file : {"hand.points", "hand.map"}) {
        SCOPED_TRACE(file);
        const CliResult read = plan({"--load-points", file});
        ASSERT_EQ(read.exitCode, 0) << read.err;
        // Each file must give the plan of the typed points.
        EXPECT_EQ(planPart(read.out), planPart(typed.out));
    }
}

TEST_F(PointsCliTest, JsonGivesEachPointsResidualAndTheFit) {
    std::vector<std::string> args = pointArgs(kNorthUpPoints);
    args.push_back("--json");
    const CliResult json = plan(args);
    ASSERT_EQ(json.exitCode, 0) << json.err;
    // The fourth point's entry must show its number, its pixel, its typed position and that it is
    // in the fit.
    for (const char* member :
         {"\"controlPoints\": {\"fit\": \"affine\", \"reason\": \"three or more points: an affine fit\"",
          "\"rmsePixels\": ",
          "{\"number\": 4, \"pixel\": [20, 140], \"where\": \"35.3 / 139.1\", "
          "\"enabled\": true, \"residualPixels\": ",
          "\"leftOutPixels\": ", "\"warnings\": []"})
        EXPECT_NE(json.out.find(member), std::string::npos) << member << "\n" << json.out;
}

}  // namespace
}  // namespace bmputil
