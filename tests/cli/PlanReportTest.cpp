#include "cli/PlanReport.h"

#include <gtest/gtest.h>

#include <string>

#include "cli/JsonText.h"
#include "common/CutPicture.h"

namespace bmputil {
namespace {

// One input string and the exact JSON text expected for it.
struct JsonCase {
    std::string text, json;
};

TEST(JsonText, EscapesWhatJsonRequiresAndPassesUtf8Through) {
    const JsonCase cases[] = {
        {"", R"("")"},
        {"plain", R"("plain")"},
        {"say \"hi\"", R"("say \"hi\"")"},
        {R"(C:\maps)", R"("C:\\maps")"},
        {"a/b", R"("a/b")"},
        {"tab\there\nline\rcr\bb\ff", R"("tab\there\nline\rcr\bb\ff")"},
        {std::string("nul\0x", 5), R"("nul\u0000x")"},
        {"\x01\x1f\x7f", "\"\\u0001\\u001f\x7f\""},
        {"左上緯度 35°42′00″", "\"左上緯度 35°42′00″\""},
        {"\xF0\x9F\x97\xBA map", "\"\xF0\x9F\x97\xBA map\""},             // a four-byte character
        {"bad \xFF byte", R"("bad \ufffd byte")"},                        // never valid in UTF-8
        {"cut \xE5\xB7", R"("cut \ufffd\ufffd")"},                        // a character cut short
        {"over \xC0\xAF", R"("over \ufffd\ufffd")"},                      // an overlong "/"
        {"surrogate \xED\xA0\x80", R"("surrogate \ufffd\ufffd\ufffd")"},  // not a character
        {"lone \x80", R"("lone \ufffd")"},
    };
    for (const JsonCase& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(jsonString(c.text), c.json);
    }
    // An empty list still gives its brackets.
    EXPECT_EQ(jsonList({}), "[]");
    EXPECT_EQ(jsonList({"a", "b\"c"}), R"(["a", "b\"c"])");
}

// A 1000 × 800 picture at 8 bits a pixel between 36 N, 139 E and 35 N, 140 E, on the default grid
// of 3 columns and 4 rows.
MapPlan workedExample() {
    GenerationRequest request;
    request.fileName = "map.bmp";
    request.depthText = "8";
    request.latTop = "36";
    request.lonLeft = "139";
    request.latBottom = "35";
    request.lonRight = "140";
    return planOf(request, 1000, 800);
}

// A tile is ceil(1000 / 3) = 334 pixels wide, and 3 × 334 = 1002 leaves 2 white columns; 800 / 4 =
// 200 leaves none. At 0.001° a pixel the right edge moves to 140.002. A tile row of 334 bytes is
// padded to 336, and 336 × 200 + 54 header bytes + a 1024-byte palette makes 68278. Twelve tiles
// make 819336 bytes; mapinfo.dat's 62 characters plus 12 CR LF pairs add 86, for 819422.
TEST(PlanReport, TextShowsTheGridTheBytesAndMapInfo) {
    EXPECT_EQ(planText(workedExample(), "tiles"),
              "picture      1000 x 800 pixels\n"
              "grid         3 columns x 4 rows, 12 tiles: 0.bmp to 11.bmp\n"
              "tile         334 x 200 pixels, 8 bits per pixel\n"
              "bytes        68278 per tile, 819422 in all with mapinfo.dat\n"
              "padding      2 white pixel columns at the right, 0 white pixel rows at the bottom\n"
              "folder       tiles\n"
              "mapinfo.dat  12 lines\n"
              "  Quorel CE\n  101\n  bmp\n  3\n  4\n  36.000000\n  139.000000\n  35.000000\n  140.002000\n"
              "  334\n  200\n  8\n");
}

// The folder name's quotes are escaped, and the warnings keep their order and their UTF-8.
TEST(PlanReport, JsonHoldsThePlanTheWarningsAndTheOutcome) {
    EXPECT_EQ(planJson(workedExample(), "my \"tiles\"", {"first", "二つ目"}, true),
              "{\n"
              "  \"picture\": {\"width\": 1000, \"height\": 800},\n"
              "  \"columns\": 3,\n"
              "  \"rows\": 4,\n"
              "  \"tiles\": 12,\n"
              "  \"tileWidth\": 334,\n"
              "  \"tileHeight\": 200,\n"
              "  \"depth\": 8,\n"
              "  \"bytesPerTile\": 68278,\n"
              "  \"bytesInAll\": 819422,\n"
              "  \"padding\": {\"right\": 2, \"bottom\": 0},\n"
              "  \"folder\": \"my \\\"tiles\\\"\",\n"
              "  \"mapinfo\": [\"Quorel CE\", \"101\", \"bmp\", \"3\", \"4\", \"36.000000\", \"139.000000\", "
              "\"35.000000\", \"140.002000\", \"334\", \"200\", \"8\"],\n"
              "  \"warnings\": [\"first\", \"二つ目\"],\n"
              "  \"written\": true\n"
              "}\n");
}

}  // namespace
}  // namespace bmputil
