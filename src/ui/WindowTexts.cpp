#include "ui/WindowTexts.h"

#include <array>

namespace bmputil {
namespace {

struct Row {
    WindowText text;
    const char* japanese;
    const char* english;
};

// In the order of the enumeration.
constexpr std::array kTexts{
    Row{WindowText::ULLat, "左上緯度", "Upper Left Latitude"},
    Row{WindowText::ULLon, "左上経度", "Upper Left Longitude"},
    Row{WindowText::LRLat, "右下緯度", "Lower Right Latitude"},
    Row{WindowText::LRLon, "右下経度", "Lower Right Longitude"},
    Row{WindowText::Hdiv, "横分割数", "number of horizontal split"},
    Row{WindowText::Vdiv, "縦分割数", "number of vertical split"},
    Row{WindowText::Filename, "ビットマップファイル名", "Bitmap Filename"},
    Row{WindowText::ColourDepth, "色解像度（ビット）", "Color Depth(bit/pixel)"},
    Row{WindowText::BitmapFormat, "ビットマップ形式", "Bitmap Format"},
    Row{WindowText::AdaptivePalette, "画像に合わせたパレット（4・8 ビット）",
        "Palette adapted to the picture (4 and 8 bits)"},
    Row{WindowText::Dither, "ディザ（1・4・8 ビット）", "Dither (1, 4 and 8 bits)"},
    Row{WindowText::CornersFromPicture, "地図の四隅を画像から取得", "Take the corners from the picture"},
    Row{WindowText::Warp, "緯度・経度に合わせて変形", "Warp to latitude and longitude"},
    Row{WindowText::ShowTileGrid, "タイルの区切りを表示", "Show Tile Grid"},
    Row{WindowText::ReadsAs, "読み取り値: ", "Reads as "},
};

constexpr bool inOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (static_cast<std::size_t>(kTexts[i].text) != i) return false;
    return true;
}
static_assert(inOrder(), "the table follows the enumeration");

}  // namespace

QString windowText(WindowText text, Language language) {
    const Row& row = kTexts[static_cast<std::size_t>(text)];
    return QString::fromUtf8(LocalizedText{row.japanese, row.english}.in(language));
}

}  // namespace bmputil
