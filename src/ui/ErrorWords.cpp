#include "ui/ErrorWords.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/MessageText.h"
#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

struct Words {
    Advised kind;
    std::string_view japanese, english;  // %1, %2, ... stand for the facts
    std::optional<WindowText> box = {};  // a box whose caption follows the facts
};

// The warp is the picture's right-click menu entry "Warp to latitude and longitude"; the tile service
// dialog chooses the zoom level and the area, and the window has no cap on tiles to raise. A count is named
// by its box's caption.
constexpr Words kWords[] = {
    {Advised::NotNorthUp,
     "ファイル %1 の位置情報は北が上ではありません (回転・傾斜・反転)。--warp "
     "を使うと緯度・経度に変換して切り分けます",
     "The georeference of %1 is not north-up: the picture is rotated, sheared or mirrored; --warp reprojects "
     "it to latitude and longitude"},
    {Advised::PointsOffNorthUp,
     "%1 の基準点は北が上の配置から最大 %2 ピクセル離れています (回転しているか、ずれた点があります)。"
     "--warp を使うと基準点に合わせて緯度・経度に変換します",
     "The control points of %1 lie up to %2 pixels off any north-up placement (the picture is rotated, or a "
     "point is off); --warp places it by its control points"},
    {Advised::Projected,
     "ファイル %1 は投影座標系で位置付けられています "
     "(緯度・経度にするには画像の右クリックメニューの「緯度・経度に合わせて変形」を選びます)",
     "%1 is placed in a projected coordinate system; choose \"Warp to latitude and longitude\" in the "
     "picture's right-click menu to turn it into latitude and longitude"},
    {Advised::NoSystem,
     "%1 には座標系の情報がないため、緯度・経度に変換できません "
     "(画像の右クリックメニューの「緯度・経度に合わせて変形」を外すと、そのまま切り分けます)",
     "%1 carries no coordinate system, so it cannot be warped to latitude and longitude; switch off \"Warp "
     "to latitude and longitude\" in the picture's right-click menu to cut it as it is"},
    {Advised::TooManyTiles,
     "取得するタイル %1 枚 (キャッシュ済み %2 枚) が上限 %3 枚を超えます。"
     "浅いズームレベルか狭い範囲を選んでください",
     "%1 tiles to fetch (%2 more are cached) is more than the cap of %3; choose a shallower zoom level or a "
     "smaller area"},
    {Advised::TilesNotCached,
     "範囲のタイル %2 枚のうち %1 枚がキャッシュ %3 にありません (--offline のため取得しません)",
     "%1 of the area's %2 tiles are not in the cache %3, and --offline fetches none"},
    {Advised::NoTilesThere,
     "配信元には範囲のタイル %1 枚がズームレベル %2 で 1 枚もありません (404 または 204)。"
     "より浅いズームレベルを選んでください",
     "The service has none of the area's %1 tiles at zoom level %2 (404 or 204); choose a shallower zoom "
     "level"},
    {Advised::CapabilitiesNotCached,
     "WMTS のサービス情報 %1 がキャッシュ %2 にありません (--offline のため取得しません)",
     "The WMTS capabilities %1 are not in the cache %2, and --offline fetches none"},
    {Advised::ColumnsNotANumber, "'%1' は整数ではありません (%2)", "%2: '%1' is not a whole number",
     WindowText::Hdiv},
    {Advised::RowsNotANumber, "'%1' は整数ではありません (%2)", "%2: '%1' is not a whole number",
     WindowText::Vdiv},
};

// `facts` followed by the caption of `box` in `language`, if any.
std::vector<std::string> withBox(std::vector<std::string> facts, std::optional<WindowText> box,
                                 Language language) {
    if (box) facts.push_back(windowText(*box, language).toStdString());
    return facts;
}

}  // namespace

LocalizedText windowWords(const AdvisedFacts& facts) {
    for (const Words& words : kWords)
        if (words.kind == facts.kind)
            return {withFacts(words.japanese, withBox(facts.facts, words.box, Language::Japanese)),
                    withFacts(words.english, withBox(facts.facts, words.box, Language::English))};
    return {};
}

}  // namespace bmputil
