// The command line's words for the errors the engine raises with their facts only.

#include "cli/ErrorWords.h"

#include <gtest/gtest.h>

#include "support/UserMessage.h"

namespace bmputil {
namespace {

// Each case gives an Advised kind with its facts in order and the two texts they must become; the
// facts land in the words in that order, as 3000, 12 and 2500 become the tiles to fetch, the
// cached ones and the cap.
TEST(CommandLineWords, NameTheOptionsThatChangeTheRun) {
    // Every fact is a string, numbers included, so the words show it exactly as given, such as 1.5
    // pixels.
    const struct {
        AdvisedFacts facts;
        // For the column and row counts the English names which count failed while the Japanese
        // gives only the quoted word.
        const char* japanese;
        const char* english;
    } cases[] = {
        {{Advised::NotNorthUp, {"map.png"}},
         "ファイル map.png の位置情報は北が上ではありません (回転・傾斜・反転)。--warp "
         "を使うと緯度・経度に変換して切り分けます",
         "The georeference of map.png is not north-up: the picture is rotated, sheared or mirrored; --warp "
         "reprojects it to latitude and longitude"},
        {{Advised::PointsOffNorthUp, {"sheet.map", "1.5"}},
         "sheet.map の基準点は北が上の配置から最大 1.5 ピクセル離れています "
         "(回転しているか、ずれた点があります)。--warp を使うと基準点に合わせて緯度・経度に変換します",
         "The control points of sheet.map lie up to 1.5 pixels off any north-up placement (the picture is "
         "rotated, or a point is off); --warp places it by its control points"},
        {{Advised::Projected, {"utm.png"}},
         "ファイル utm.png は投影座標系で位置付けられています (緯度・経度にするには --warp を使います)",
         "utm.png is placed in a projected coordinate system; use --warp to turn it into latitude and "
         "longitude"},
        {{Advised::NoSystem, {"plain.png"}},
         "plain.png には座標系の情報がないため、緯度・経度に変換できません",
         "plain.png carries no coordinate system, so it cannot be warped to latitude and longitude"},
        {{Advised::TooManyTiles, {"3000", "12", "2500"}},
         "取得するタイル 3000 枚 (キャッシュ済み 12 枚) が上限 2500 枚を超えます。--max-tiles "
         "で上限を上げられます",
         "3000 tiles to fetch (12 more are cached) is more than the cap of 2500; --max-tiles raises it"},
        {{Advised::TilesNotCached, {"7", "9", "/c/t"}},
         "範囲のタイル 9 枚のうち 7 枚がキャッシュ /c/t にありません (--offline のため取得しません)",
         "7 of the area's 9 tiles are not in the cache /c/t, and --offline fetches none"},
        {{Advised::NoTilesThere, {"9", "11"}},
         "配信元には範囲のタイル 9 枚がズームレベル 11 で 1 枚もありません (404 または 204)。--zoom "
         "でより浅いレベルを選べます",
         "The service has none of the area's 9 tiles at zoom level 11 (404 or 204); --zoom can choose a "
         "shallower level"},
        {{Advised::CapabilitiesNotCached, {"http://127.0.0.1:9/wmts", "/c/capabilities"}},
         "WMTS のサービス情報 http://127.0.0.1:9/wmts がキャッシュ /c/capabilities にありません (--offline "
         "のため取得しません)",
         "The WMTS capabilities http://127.0.0.1:9/wmts are not in the cache /c/capabilities, and "
         "--offline "
         "fetches none"},
        {{Advised::ColumnsNotANumber, {"abc"}},
         "'abc' は整数ではありません",
         "Column count: 'abc' is not a whole number"},
        {{Advised::RowsNotANumber, {"4x"}},
         "'4x' は整数ではありません",
         "Row count: '4x' is not a whole number"},
    };
    for (const auto& c : cases) {
        // The English text tells the failing case apart, as it differs in every case.
        SCOPED_TRACE(c.english);
        // LocalizedText is compared whole, so a wrong word in either language fails the case.
        EXPECT_EQ(commandLineWords(c.facts), (LocalizedText{c.japanese, c.english}));
    }
}

// The engine's errors reach the program's one catch with their facts, which its words turn into the message.
TEST(CommandLineWords, AreWhatTheUserReadsOfTheEnginesError) {
    // The error is thrown and caught as a plain std::exception, so userMessage has to find its
    // facts from the exception itself to reach the NoTilesThere words.
    try {
        throw ETiles::noneThere("9", "11");
    } catch (const std::exception& error) {
        // The English words here equal those the table above gives for the same facts 9 and 11.
        EXPECT_EQ(
            userMessage(error, Language::English, commandLineWords),
            "The service has none of the area's 9 tiles at zoom level 11 (404 or 204); --zoom can choose "
            "a shallower level");
    }
}

}  // namespace
}  // namespace bmputil
