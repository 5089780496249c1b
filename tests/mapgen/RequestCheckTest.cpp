/*
 * Checks the warnings a run gives before it starts: checkRequest reads a request's texts against
 * the picture's size and returns warnings, each with a kind, the boxes it is about and a Japanese
 * and an English text. checkCoordinateText applies the same reading to a control point's
 * coordinate. spaceWarning and spaceNeedOf compare the bytes the tiles need with the output
 * folder's free space. The helpers turn a CornerCase into a request, run the check and reduce the
 * warnings to their kinds, so each case compares an ordered list in which duplicates count.
 */
#include "mapgen/RequestCheck.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "common/TempFolder.h"
#include "support/EngineTexts.h"

namespace bmputil {

// Names in failure messages instead of bytes.
void PrintTo(WarningKind kind, std::ostream* out) {
    // The names must follow WarningKind's declared order, because the kind's value is used as the
    // index.
    const char* const names[] = {"HasLetter",  "ReadsAsZero",  "OutOfRange", "TopNotNorth", "LeftNotWest",
                                 "PixelShape", "WhiteColumns", "WhiteRows",  "NoSpace"};
    *out << names[static_cast<int>(kind)];
}

namespace {

namespace fs = std::filesystem;
using enum WarningKind;
using F = RequestField;

struct CornerCase {
    const char* what;
    std::string top, left, bottom, right;
    std::vector<WarningKind> warnings;
    int width = 1000, height = 800;  // the README's sample picture
};

// The warnings a run gives for the texts over a picture of `width` × `height` (with the free space of
// `folder`, when given).
std::vector<RequestWarning> warningsOf(const GenerationRequest& texts, int width, int height) {
    // Without a folder no free space is looked at, so only the texts and the picture size can
    // warn.
    return checkRequest(mapRequestOf(texts), SourceFacts{width, height, std::nullopt});
}
std::vector<RequestWarning> warningsOf(const GenerationRequest& texts, int width, int height,
                                       const fs::path& folder) {
    return checkRequest(mapRequestOf(texts), SourceFacts{width, height, std::nullopt}, folder);
}

// Every corner case uses 3 × 4 tiles unless a count is given; the depth text is left at its
// default.
GenerationRequest requestOf(const CornerCase& c, std::string cols = "3", std::string rows = "4") {
    GenerationRequest request;
    request.fileName = "map.bmp";
    request.colText = std::move(cols);
    request.rowText = std::move(rows);
    request.latTop = c.top;
    request.lonLeft = c.left;
    request.latBottom = c.bottom;
    request.lonRight = c.right;
    return request;
}

std::vector<WarningKind> kindsOf(const std::vector<RequestWarning>& warnings) {
    std::vector<WarningKind> kinds;
    for (const RequestWarning& warning : warnings) kinds.push_back(warning.kind);
    return kinds;
}

// The pixel shape is the degrees of longitude a pixel spans over the degrees of latitude it spans.
// For 36, 139, 35, 142 at 1000 × 800 that is (3 / 1000) / (1 / 800) = 2.40. At 60° a ratio of 2
// (0.2° over 0.1° in 1000 × 1000) passes while 2.6 and 0.7 warn.
TEST(RequestCheck, CornerSetsGiveTheirWarnings) {
    const CornerCase cases[] = {
        {"README sample", "35 42 00", "139 41 00", "35 36 00", "139 48 00", {}},
        {"README sample in decimals", "35.7", "139.683333", "35.6", "139.8", {}},
        {"one degree square", "36", "139", "35", "140", {}},
        {"with a degree sign", "35°42′00″", "139°41′00″", "35°36′00″", "139°48′00″", {}},
        {"southern and western, with '-'", "-33.8", "-70.7", "-33.9", "-70.55", {}},
        {"top and bottom swapped", "35 36 00", "139 41 00", "35 42 00", "139 48 00", {TopNotNorth}},
        {"left and right swapped", "35 42 00", "139 48 00", "35 36 00", "139 41 00", {LeftNotWest}},
        {"top equal to bottom", "35.6", "139.68", "35.6", "139.8", {TopNotNorth}},
        {"every corner left at 0", "0", "0", "0", "0", {TopNotNorth, LeftNotWest}},
        {"direction letter that agrees",
         "N35.7",
         "E139.683333",
         "N35.6",
         "E139.8",
         {HasLetter, HasLetter, HasLetter, HasLetter}},
        {"W where '-' was meant", "37.9", "W122.5", "37.7", "-122.3", {HasLetter, LeftNotWest}},
        {"S where '-' was meant", "-33.8", "-70.7", "S33.9", "-70.55", {HasLetter, TopNotNorth}},
        {"letters only", "abc", "139.683333", "35.6", "139.8", {HasLetter, ReadsAsZero, TopNotNorth}},
        {"a minus sign alone", "35.7", "-", "35.6", "139.8", {ReadsAsZero, PixelShape}},
        {"a number too small for a double",
         "35.7",
         "139.683333",
         "1e-400",
         "139.8",
         {ReadsAsZero, PixelShape}},
        {"a zero in decimals and in dms", "0.1", "0 00 00", "0.000", "0.125", {}},
        {"latitude beyond 90", "135.7", "139.683333", "35.6", "139.8", {OutOfRange}},
        {"longitude beyond 180", "35.7", "-181", "35.6", "179.9", {OutOfRange}},
        {"latitude and longitude swapped",
         "139 41 00",
         "35 42 00",
         "139 48 00",
         "35 36 00",
         {OutOfRange, OutOfRange, TopNotNorth, LeftNotWest}},
        {"infinite", "35.7", "139.683333", "35.6", "1e400", {OutOfRange}},
        {"beyond any map, written with exponents", "1e308", "0", "-1e308", "1", {OutOfRange, OutOfRange}},
        {"exponents within range", "3.57E1", "1.39683333e2", "35.6e0", "139.8", {}},
        {"an exponent without digits", "35.7e", "139.683333", "35.6", "139.8", {HasLetter}},
        {"a mistyped degree", "35 42 00", "139 41 00", "35 36 00", "149 48 00", {PixelShape}},
        {"a mistyped minute", "35 42 00", "139 41 00", "35 06 00", "139 48 00", {PixelShape}},
        {"square on the ground at 60°", "60.1", "10", "60", "10.2", {}, 1000, 1000},
        {"a quarter wider than square", "60.1", "10", "60", "10.26", {PixelShape}, 1000, 1000},
        {"a quarter narrower than the degree grid", "60.1", "10", "60", "10.07", {PixelShape}, 1000, 1000},
    };
    // Each case uses its own picture size: 1000 × 800 unless given.
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(kindsOf(warningsOf(requestOf(c), c.width, c.height)), c.warnings);
    }
}

// The window marks the boxes a warning is about.
TEST(RequestCheck, WarningsNameTheirBoxes) {
    // The top is south of the bottom, and "W139.6" reads as 139.6, which is east of 139.8: one
    // letter warning and two order warnings.
    const CornerCase swapped{"", "35.6", "139.8", "35.7", "W139.6", {}};
    const auto warnings = warningsOf(requestOf(swapped), 1000, 800);
    // Letter warnings come before the order warnings.
    ASSERT_EQ(kindsOf(warnings), (std::vector{HasLetter, TopNotNorth, LeftNotWest}));
    EXPECT_EQ(warnings[0].fields, std::vector{F::LonRight});
    EXPECT_EQ(warnings[1].fields, (std::vector{F::LatTop, F::LatBottom}));
    EXPECT_EQ(warnings[2].fields, (std::vector{F::LonLeft, F::LonRight}));
    const CornerCase mistyped{"", "35.7", "139.7", "35.6", "149.8", {}};
    const auto shape = warningsOf(requestOf(mistyped), 1000, 800);
    ASSERT_EQ(kindsOf(shape), std::vector{PixelShape});
    // A wrong pixel shape cannot be laid on one corner, so all four boxes are named.
    EXPECT_EQ(shape[0].fields, (std::vector{F::LatTop, F::LonLeft, F::LatBottom, F::LonRight}));
}

// Only the first warning's texts are checked; the count guards against extra warnings.
struct TextCase {
    CornerCase corners;
    std::string japanese, english;  // of the first warning
    std::size_t warnings = 1;
};

// For "?" the bottom reads as 0, and the pixel is 0.125 / 1000 wide against 0.1 / 800 high, a
// ratio of 1. So the zero reading is the only warning. Equal latitudes end with "no height", not
// with "swapped?".
TEST(RequestCheck, WarningsSayWhatTheTextReadsAs) {
    const TextCase cases[] = {
        {{"", "37.8", "W122.5", "37.7", "122.6", {}},
         "左上経度 'W122.5' の文字は読み飛ばされ、符号も変わりません: 122.5 と読みます (南緯・西経は - "
         "を付けて入力します)",
         "Upper-left longitude 'W122.5' holds a letter, which is skipped and never changes the sign: it "
         "reads as 122.5 "
         "(south and west are typed with '-')"},
        {{"", "35.7", "139.7", "35 36 00", "139", {}},
         "左上経度 139.7 が右下経度 139 より西にありません (左右が逆では?)",
         "Upper-left longitude 139.7 is not west of lower-right longitude 139: are they swapped?"},
        {{"", "35.6", "139.7", "35.7", "139.8", {}},
         "左上緯度 35.6 が右下緯度 35.7 より北にありません (上下が逆では?)",
         "Upper-left latitude 35.6 is not north of lower-right latitude 35.7: are they swapped?"},
        {{"", "35.6", "139.7", "35.6", "139.8", {}},
         "左上緯度 35.6 が右下緯度 35.6 より北にありません (地図の南北の幅が 0 です)",
         "Upper-left latitude 35.6 is not north of lower-right latitude 35.6: the map has no height"},
        {{"", "0", "0", "0", "0", {}},
         "左上緯度 0 が右下緯度 0 より北にありません (地図の南北の幅が 0 です)",
         "Upper-left latitude 0 is not north of lower-right latitude 0: the map has no height",
         2},
        {{"", "35.7", "139.7", "-95", "139.8", {}},
         "右下緯度 -95 が -90～90 の範囲外です",
         "Lower-right latitude -95 is outside -90 to 90"},
        {{"", "-16.5", "179.87", "-16.6", "180.00005", {}},
         "右下経度 180.00005 が -180～180 の範囲外です (地図が経度 180 度線をまたぐため、経度を 180 "
         "を超えて続けています)",
         "Lower-right longitude 180.00005 is outside -180 to 180: the map crosses the 180th meridian, and "
         "its "
         "longitudes run on past 180 to stay continuous"},
        {{"", "0.1", "-0.125", "?", "0", {}},
         "右下緯度 '?' は 0 と読まれます (35.5 や 35 30 00 のように入力します)",
         "Lower-right latitude '?' reads as 0 (a corner is typed like 35.5 or 35 30 00)"},
        {{"", "36", "139", "35", "142", {}},
         "四隅の値では 1 画素の幅 (経度) が高さ (緯度) の 2.40 倍になります。地図では 1～1.23 倍のはずです: "
         "隅の値の入力誤りや入れ替わりがないか確認してください",
         "The corners make a pixel 2.40 times as wide in longitude as it is high in latitude, where a map "
         "has 1 "
         "to 1.23: a corner may be mistyped or swapped"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.english);
        const auto warnings = warningsOf(requestOf(c.corners), 1000, 800);
        ASSERT_EQ(warnings.size(), c.warnings);
        EXPECT_EQ(warnings[0].text.japanese, c.japanese);
        EXPECT_EQ(warnings[0].text.english, c.english);
    }
}

// A control point's coordinate is checked as a corner's text is, under the point's own name.
TEST(RequestCheck, PointCoordinatesAreCheckedAsCornerTexts) {
    // "N35 47" reads as 35 + 47 / 60 = 35.78333…; a single point has no other corner to be ordered
    // against, so "0" gives no warning.
    const struct {
        const char* text;
        bool latitude;
        std::vector<std::string> english;
    } cases[] = {
        {"35 47 00", true, {}},
        {"0", false, {}},
        {"N35 47",
         true,
         {"Point 3's latitude 'N35 47' holds a letter, which is skipped and never changes the sign: it reads "
          "as 35.78333333333333 (south and west are typed with '-')"}},
        {"?", false, {"Point 3's longitude '?' reads as 0 (a corner is typed like 35.5 or 35 30 00)"}},
        {"139 47", true, {"Point 3's latitude 139.78333333333333 is outside -90 to 90"}},
        {"-181", false, {"Point 3's longitude -181 is outside -180 to 180"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const LocalizedText name =
            engineText(c.latitude ? EngineText::PointLatitude : EngineText::PointLongitude, {"3"});
        std::vector<std::string> english;
        for (const LocalizedText& warning : checkCoordinateText(c.text, c.latitude, name))
            english.push_back(warning.english);
        EXPECT_EQ(english, c.english);
    }
    EXPECT_EQ(checkCoordinateText("?", true, engineText(EngineText::PointLatitude, {"3"}))[0].japanese,
              "点 3 の緯度 '?' は 0 と読まれます (35.5 や 35 30 00 のように入力します)");
}

// Texts are given for the counts, so that counts the run refuses can be tried.
struct GridCase {
    const char* what;
    int width, height;
    std::string cols, rows;
    std::vector<WarningKind> warnings;
};

// At 10 × 6 with 7 columns a tile is 2 wide, so columns start at 0, 2, … 12. Columns 5 and 6 start
// at or past 10 and are all white; with 4 rows of height 2, row 3 starts at 6. Counts that are not
// a number, zero or negative give no grid warning here.
TEST(RequestCheck, WholeColumnsAndRowsOutsideThePictureAreWarnedOf) {
    const GridCase cases[] = {
        {"tiles that fit", 300, 200, "3", "4", {}},
        {"padding inside the last tiles", 257, 153, "3", "4", {}},
        {"the last column starts at the edge", 10, 6, "6", "1", {WhiteColumns}},
        {"two white columns", 10, 6, "7", "1", {WhiteColumns}},
        {"more columns than pixels", 10, 6, "20", "1", {WhiteColumns}},
        {"a white row", 10, 6, "1", "4", {WhiteRows}},
        {"both", 10, 6, "7", "4", {WhiteColumns, WhiteRows}},
        {"a column count the run refuses", 10, 6, "abc", "4", {}},
        {"a count of 0", 10, 6, "0", "40", {}},
        {"a negative count", 10, 6, "-20", "4", {}},
    };
    // Corners with the shape of the pictures' pixels, so that only the grid can warn.
    const CornerCase corners{"", "0.6", "0", "0", "1", {}};
    // The top is height / 10 and the right is width / 10 from corners at 0, so each pixel spans
    // 0.1° both ways and the shape ratio is 1.
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        CornerCase square = corners;
        square.top = std::to_string(c.height / 10.0);
        square.right = std::to_string(c.width / 10.0);
        EXPECT_EQ(kindsOf(warningsOf(requestOf(square, c.cols, c.rows), c.width, c.height)), c.warnings);
    }
    // The first warning concerns the columns and the second the rows, each naming only its own
    // box.
    const auto both = warningsOf(requestOf({"", "0.6", "0", "0", "1", {}}, "7", "4"), 10, 6);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0].fields, std::vector{F::Cols});
    EXPECT_EQ(both[0].text.english,
              "The right 2 of the 7 tile columns lie outside the picture and will be all white");
    EXPECT_EQ(both[0].text.japanese, "タイル 7 列のうち右の 2 列は画像の外にあり、真っ白になります");
    EXPECT_EQ(both[1].fields, std::vector{F::Rows});
    EXPECT_EQ(both[1].text.english,
              "The bottom 1 of the 4 tile rows lie outside the picture and will be all white");
}

struct SpaceCase {
    std::uint64_t need, available;
    bool warns;
};

// spaceWarning takes the bytes per tile, the tile count and the bytes needed. It warns only when
// the need is greater than the free space; an equal amount fits.
TEST(RequestCheck, WarnsWhenTheFilesNeedMoreThanIsFree) {
    const SpaceCase cases[] = {
        {0, 0, false},           {4096, 4096, false},      {4097, 4096, true},
        {40960, 1 << 20, false}, {1 << 21, 1 << 20, true},
    };
    for (const SpaceCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.need << " of " << c.available);
        EXPECT_EQ(spaceWarning({4096, 10, c.need}, c.available).has_value(), c.warns);
    }
    // 20000 free over 8192 a tile is 2.44, which the text gives as about 2 of the 12 tiles.
    const auto warning = spaceWarning({8192, 12, 102400}, 20000);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->fields, std::vector{F::Folder});
    EXPECT_EQ(
        warning->text.english,
        "The output folder has 20000 bytes free, but the tiles and mapinfo.dat need 102400: only about 2 of "
        "the 12 tiles will fit");
    EXPECT_EQ(warning->text.japanese,
              "出力先フォルダの空きは 20000 バイトですが、タイルと mapinfo.dat に 102400 バイト必要です "
              "(タイル 12 枚のうち入るのは約 2 枚)");
}

// Files the run would replace give their room back; others in the folder do not.
TEST(RequestCheck, CountsTheRoomOfFilesTheRunReplaces) {
    TempFolder folder;
    const auto put = [&](const std::string& name, std::size_t bytes) {
        writeFile(folder.path() / name, std::string(bytes, 'x'));
    };
    // 5000 bytes a tile round up to two 4096-byte blocks, 8192, and mapinfo.dat takes one block
    // more.
    const SpaceNeed empty = spaceNeedOf(5000, 12, folder.path());
    EXPECT_EQ(empty.bytesPerTile, 8192u);
    EXPECT_EQ(empty.bytes, 12u * 8192 + 4096);
    put("0.bmp", 5000);      // replaced: two blocks
    put("11.bmp", 100);      // replaced: one block
    put("mapinfo.dat", 90);  // replaced: one block
    // Tiles 0 to 11 are written, so 12.bmp is not replaced.
    put("12.bmp", 5000);     // beyond the run's tiles
    put("01.bmp", 5000);     // not a name the run writes
    put("map.bmp", 5000);
    // A folder named like a tile is not a file and gives back no room.
    fs::create_directory(folder.path() / "3.bmp");
    // 0.bmp gives back two blocks, 11.bmp and mapinfo.dat one each: four blocks in all.
    EXPECT_EQ(spaceNeedOf(5000, 12, folder.path()).bytes, 12u * 8192 + 4096 - 4 * 4096);
}

TEST(RequestCheck, LooksAtTheFreeSpaceOfTheOutputFolder) {
    TempFolder folder;
    const CornerCase sample{"", "35.7", "139.683333", "35.6", "139.8", {}};
    EXPECT_EQ(kindsOf(warningsOf(requestOf(sample), 1000, 800, folder.path())), std::vector<WarningKind>{});
    // A million tiles of 12 MB each are more than any test machine has free; the picture is never read.
    GenerationRequest huge = requestOf({"", "35.7", "139.683333", "35.6", "139.8", {}}, "1000", "1000");
    huge.depthText = "24";
    const auto warnings = warningsOf(huge, 2'000'000, 1'600'000, folder.path());
    EXPECT_EQ(kindsOf(warnings), std::vector{NoSpace});
    // A folder that does not exist gives no NoSpace warning.
    EXPECT_EQ(kindsOf(warningsOf(huge, 2'000'000, 1'600'000, folder.path() / "missing")),
              std::vector<WarningKind>{});
}

}  // namespace
}  // namespace bmputil
