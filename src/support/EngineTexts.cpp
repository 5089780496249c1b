/*
 * Builds each engine message in Japanese and English from one table of patterns. engineText picks
 * a message's row in kTexts by its enumerator's number. It then fills the row's two patterns,
 * putting each TextValue's Japanese form into the Japanese pattern and its English form into the
 * English one. The table must list its rows in the enumeration's order, and a compile-time check
 * holds it there, so a new enumerator needs its row at the same place.
 */
#include "support/EngineTexts.h"

#include <array>
#include <string_view>
#include <vector>

namespace bmputil {
namespace {

// One message in both languages; `text` must equal the row's index in kTexts.
struct Row {
    EngineText text;
    const char* japanese;
    const char* english;
};

// In the order of the enumeration.
constexpr std::array kTexts{
    Row{EngineText::UpperLeftLatitude, "左上緯度", "upper-left latitude"},
    Row{EngineText::UpperLeftLongitude, "左上経度", "upper-left longitude"},
    Row{EngineText::LowerRightLatitude, "右下緯度", "lower-right latitude"},
    Row{EngineText::LowerRightLongitude, "右下経度", "lower-right longitude"},
    Row{EngineText::HasLetter,
        "%1 %2 の文字は読み飛ばされ、符号も変わりません: %3 と読みます (南緯・西経は - を付けて入力します)",
        "%1 %2 holds a letter, which is skipped and never changes the sign: it reads as %3 (south and west "
        "are typed with '-')"},
    Row{EngineText::ReadsAsZero, "%1 %2 は 0 と読まれます (35.5 や 35 30 00 のように入力します)",
        "%1 %2 reads as 0 (a corner is typed like 35.5 or 35 30 00)"},
    Row{EngineText::OutOfRange, "%1 %2 が -%3～%3 の範囲外です", "%1 %2 is outside -%3 to %3"},
    Row{EngineText::OutOfRangePast180,
        "%1 %2 が -180～180 の範囲外です (地図が経度 180 度線をまたぐため、経度を 180 を超えて続けています)",
        "%1 %2 is outside -180 to 180: the map crosses the 180th meridian, and its longitudes run on past "
        "180 to stay continuous"},
    Row{EngineText::TopNotNorth, "%1 %2 が%3 %4 より北にありません (上下が逆では?)",
        "%1 %2 is not north of %3 %4: are they swapped?"},
    Row{EngineText::TopIsBottom, "%1 %2 が%3 %4 より北にありません (地図の南北の幅が 0 です)",
        "%1 %2 is not north of %3 %4: the map has no height"},
    Row{EngineText::LeftNotWest, "%1 %2 が%3 %4 より西にありません (左右が逆では?)",
        "%1 %2 is not west of %3 %4: are they swapped?"},
    Row{EngineText::LeftIsRight, "%1 %2 が%3 %4 より西にありません (地図の東西の幅が 0 です)",
        "%1 %2 is not west of %3 %4: the map has no width"},
    Row{EngineText::PixelShape,
        "四隅の値では 1 画素の幅 (経度) が高さ (緯度) の %1 倍になります。地図では 1～%2 倍のはずです: "
        "隅の値の入力誤りや入れ替わりがないか確認してください",
        "The corners make a pixel %1 times as wide in longitude as it is high in latitude, where a map has 1 "
        "to %2: a corner may be mistyped or swapped"},
    Row{EngineText::WhiteColumns, "タイル %1 列のうち右の %2 列は画像の外にあり、真っ白になります",
        "The right %2 of the %1 tile columns lie outside the picture and will be all white"},
    Row{EngineText::WhiteRows, "タイル %1 行のうち下の %2 行は画像の外にあり、真っ白になります",
        "The bottom %2 of the %1 tile rows lie outside the picture and will be all white"},
    Row{EngineText::NoSpace,
        "出力先フォルダの空きは %1 バイトですが、タイルと mapinfo.dat に %2 バイト必要です "
        "(タイル %3 枚のうち入るのは約 %4 枚)",
        "The output folder has %1 bytes free, but the tiles and mapinfo.dat need %2: only about %4 of the %3 "
        "tiles will fit"},
    Row{EngineText::AreaOutsideMap, "範囲は地図の外にあります (すべて白になります)",
        "The area misses the map; it is all white"},
    Row{EngineText::AreaPartOutsideMap, "範囲の %1% は地図の外にあり、白になります",
        "%1% of the area lies outside the map and is white"},
    Row{EngineText::MissingTile, "配信元にないタイル 1 枚は白で埋めました",
        "1 tile the service does not have (404 or 204) is white"},
    Row{EngineText::MissingTiles, "配信元にないタイル %1 枚は白で埋めました",
        "%1 tiles the service does not have (404 or 204) are white"},
    Row{EngineText::AssumedWgs84, "%1 には座標系の指定がないため、WGS84 の緯度・経度とみなしました",
        "%1 names no coordinate system: its coordinates were taken as WGS84 latitude and longitude"},
    Row{EngineText::ControlPointsTaken,
        "%1 の基準点は北が上の配置から最大 %2 ピクセルの範囲にあるため、その配置とみなしました",
        "The control points of %1 lie within %2 pixels of a north-up placement, which was taken"},
    Row{EngineText::LeanTaken,
        "%1 の位置情報の回転・傾斜はごくわずか (四隅で最大 %2 ピクセル) のため、北が上とみなしました",
        "The georeference of %1 leans by no more than %2 pixels at a corner: it was taken as north-up"},
    Row{EngineText::LastBandLeftOut,
        "%1 の最後のバンド (第 %2 バンド) は透明度 (アルファ) ではないため、使わずに変換しました",
        "The last band of %1 (band %2) is not alpha (transparency), so it was left out"},
    Row{EngineText::PointLatitude, "点 %1 の緯度", "point %1's latitude"},
    Row{EngineText::PointLongitude, "点 %1 の経度", "point %1's longitude"},
};

// Evaluated at compile time: each row's enumerator, as a number, must equal its index, so
// engineText can index the table directly; a row moved or listed twice fails the build.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (static_cast<std::size_t>(kTexts[i].text) != i) return false;
    return true;
}
static_assert(inOrder(), "kTexts follows the order of EngineText");

// `pattern` with the value of each "%n" (n from 1 to 9) that `values` holds put in its place.
std::string filled(std::string_view pattern, const std::vector<std::string_view>& values) {
    std::string text;
    for (std::size_t at = 0; at < pattern.size(); ++at) {
        // '\0' past the end, so a trailing % has no digit after it and is copied unchanged.
        const char next = at + 1 < pattern.size() ? pattern[at + 1] : '\0';
        // Zero-based value index, so "%2" gives 1; any character other than 1 to 9 gives
        // values.size(), which matches no value.
        const std::size_t n =
            next >= '1' && next <= '9' ? static_cast<std::size_t>(next - '1') : values.size();
        // A % with no value to take, as in "%3" with two values, is copied, and its digit follows
        // on the next turn. Thus "%1% of the area" with "12" gives "12% of the area", since the
        // second % is followed by a space.
        if (pattern[at] == '%' && n < values.size()) {
            text += values[n];
            // Skips the digit whose placeholder was just replaced.
            ++at;
        } else {
            text += pattern[at];
        }
    }
    return text;
}

}  // namespace

// The values fill %1, %2 and so on in the order given, in both languages alike.
LocalizedText engineText(EngineText text, std::initializer_list<TextValue> values) {
    std::vector<std::string_view> japanese, english;
    for (const TextValue& value : values) {
        japanese.push_back(value.japanese);
        english.push_back(value.english);
    }
    // `text` must have a row in kTexts, and that row sits at the enumerator's number.
    const Row& row = kTexts[static_cast<std::size_t>(text)];
    return {filled(row.japanese, japanese), filled(row.english, english)};
}

}  // namespace bmputil
