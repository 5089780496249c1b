/*
 * Checks that planOf predicts a generation run from the request's texts and the picture's size
 * alone: the tile grid, tile depth, bytes per tile and in all, the white padding and the exact
 * mapinfo.dat text. The two helpers build a picture and a request. The central case runs
 * cutPicture into a temporary folder and compares the written files with the plan. The last case
 * checks that planning raises the same exception types and messages as the run.
 */
#include "mapgen/MapPlan.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "common/CutPicture.h"
#include "common/ExpectThrow.h"
#include "common/TempFolder.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Colours vary with x and y so that the picture is a real one; the plan never looks at them.
Picture picture(int width, int height) {
    // Each row is filled over 3 × width bytes, three per pixel; the cast wraps the values into
    // 0–255.
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < 3 * width; ++x) bitmap.row(y)[x] = static_cast<std::uint8_t>(x * 7 + y);
    return Picture(std::move(bitmap));
}

// Only the texts vary between cases; the file name is always map.bmp and bmp defaults to true.
GenerationRequest request(std::string cols, std::string rows, std::string depth, std::string top,
                          std::string left, std::string bottom, std::string right, bool bmp = true) {
    GenerationRequest r;
    r.fileName = "map.bmp";
    r.colText = std::move(cols);
    r.rowText = std::move(rows);
    r.depthText = std::move(depth);
    r.latTop = std::move(top);
    r.lonLeft = std::move(left);
    r.latBottom = std::move(bottom);
    r.lonRight = std::move(right);
    r.bmp = bmp;
    return r;
}

TEST(MapPlan, WorkedExample) {
    // 1000 / 3 rounds up to 334 and 800 / 4 is 200, so the grid is 1002 × 800: 2 white columns at
    // the right and none below. An 8-bit tile is 1078 header and palette bytes plus 200 rows of
    // 336 bytes, which is 334 rounded up to a multiple of 4.
    const MapPlan plan = planOf(request("3", "4", "8", "36", "139", "35", "140"), 1000, 800);
    EXPECT_EQ(plan.pictureWidth, 1000);
    EXPECT_EQ(plan.pictureHeight, 800);
    EXPECT_EQ(plan.grid.cols, 3);
    EXPECT_EQ(plan.grid.rows, 4);
    EXPECT_EQ(plan.grid.tileWidth, 334);
    EXPECT_EQ(plan.grid.tileHeight, 200);
    EXPECT_EQ(plan.tileCount(), 12);
    EXPECT_EQ(plan.depth, TileDepth::Pal8);
    EXPECT_EQ(plan.bytesPerTile, 1078u + 336u * 200u);
    EXPECT_EQ(plan.paddingRight, 2);
    EXPECT_EQ(plan.paddingBottom, 0);
    // The right longitude is stretched over the padding: 1 degree over 1000 pixels, with 2 more
    // pixels, gives 140 + 2 / 1000 = 140.002.
    const std::vector<std::string> lines{"Quorel CE",  "101",       "bmp",        "3",   "4",   "36.000000",
                                         "139.000000", "35.000000", "140.002000", "334", "200", "8"};
    EXPECT_EQ(mapInfoLines(plan.mapInfo), lines);
    EXPECT_EQ(plan.bytesInAll, 12 * plan.bytesPerTile + plan.mapInfo.size());
}

TEST(MapPlan, SplitsLinesAtCarriageReturnAndLineFeed) {
    // Lines end only at "\r\n": a bare "\n" stays inside a line, a final "\r\n" adds no empty
    // line, and an empty text gives no lines.
    EXPECT_EQ(mapInfoLines(""), std::vector<std::string>{});
    EXPECT_EQ(mapInfoLines("a\r\nb\r\n"), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(mapInfoLines("a\r\n\r\nb"), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_EQ(mapInfoLines("a\nb\r\n"), std::vector<std::string>{"a\nb"});
}

// The plan must say what the run writes: the same mapinfo.dat byte for byte and the same number of bytes.
TEST(MapPlan, MatchesWhatTheRunWrites) {
    // The texts include odd inputs ("1e400", "abc", "-", depth "x", no bmp) so that the plan must
    // read them as the run does.
    const struct {
        GenerationRequest request;
        int width, height;
    } cases[] = {
        {request("3", "4", "8", "36", "139", "35", "140"), 100, 80},
        {request("3", "4", "1", "35 42 00", "139 41 00", "35 36 00", "139 48 00"), 100, 75},
        {request("7", "4", "4", "35^40'", "139^40'", "35^30'", "139^50'", false), 10, 6},
        {request("2", "3", "16", "-0", "-", "1e400", "abc"), 9, 7},
        {request("1", "1", "x", "N35.5", "W139", "0", "0"), 5, 5},
        {request("20", "1", "24", "0.6", "0", "0", "1"), 10, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.request.latTop + " " + c.request.colText + "x" + c.request.rowText);
        TempFolder folder;
        const MapPlan plan = planOf(c.request, c.width, c.height);
        cutPicture(c.request, picture(c.width, c.height), folder.path());
        EXPECT_EQ(readFile(folder.path() / "mapinfo.dat"), plan.mapInfo);
        std::uint64_t written = 0;
        std::int64_t files = 0;
        // Every file in the folder counts, so the run must write nothing but the tiles and
        // mapinfo.dat.
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            written += entry.file_size();
            ++files;
        }
        EXPECT_EQ(written, plan.bytesInAll);
        EXPECT_EQ(files, plan.tileCount() + 1);
    }
}

// Rows of "0" divide by zero, a count of -1 is out of range, and a corner of 1e400 is an invalid
// floating point operation.
TEST(MapPlan, RaisesWhatTheRunRaises) {
    const struct {
        GenerationRequest request;
        const std::type_info& type;
        std::string message;
    } cases[] = {
        {request("abc", "4", "8", "0", "0", "0", "0"), typeid(EConvertError),
         factsText(AdvisedFacts{Advised::ColumnsNotANumber, {"abc"}})},
        {request("3", "0", "8", "0", "0", "0", "0"), typeid(EDivByZero), "ゼロによる除算"},
        {request("-1", "4", "8", "0", "0", "0", "0"), typeid(ERangeError),
         "分割数 '-1' は 1 以上でなければなりません"},
        {request("3", "4", "8", "1e400", "0", "0", "0"), typeid(EInvalidOp), "不正な浮動小数点数演算命令"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            planOf(c.request, 10, 6);
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            // Because e is caught by reference to the base class, typeid gives the thrown type,
            // not Exception.
            EXPECT_EQ(typeid(e), c.type);
            EXPECT_EQ(errorText(e), c.message);
        }
    }
}

}  // namespace
}  // namespace bmputil
