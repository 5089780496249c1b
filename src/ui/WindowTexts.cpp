/*
 * Keeps every window text in both languages in one table whose rows sit at their enumerator's
 * value, so a text is found by indexing and never by searching. A compile-time check holds the
 * table to that order. windowText picks a row and its language's string, and reads the bytes as
 * UTF-8. countedText and stoppedRunText build on windowText: they choose between rows for one,
 * many or no tiles, then fill the chosen row's placeholders with QString::arg.
 */
#include "ui/WindowTexts.h"

#include <array>

namespace bmputil {
namespace {

// One text in both languages. The enumerator is kept in the row only so that inOrder can check the
// row's position; lookups never read it.
struct Row {
    WindowText text;
    // Bytes that windowText reads as UTF-8, like the English one beside it.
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
    Row{WindowText::FitPicture, "画像をウィンドウに合わせて表示", "Fit the picture to the window"},
    Row{WindowText::CropToCorners, "四隅の範囲だけを切り出す", "Cut only the area in the corner boxes"},
    Row{WindowText::OpenTileSource, "タイル配信元・タイルパッケージを開く…",
        "Open a tile service or package…"},
    Row{WindowText::OpenTileSourceTitle, "タイル配信元・タイルパッケージを開く",
        "Open a tile service or package"},
    Row{WindowText::TileSourceCaption,
        "アドレスのテンプレート、またはファイル (地図ソース XML、.mbtiles、.gpkg)",
        "Address template, or file (map source XML, .mbtiles, .gpkg)"},
    Row{WindowText::BrowseEllipsis, "参照…", "Browse…"},
    Row{WindowText::ZoomLevelCaption, "ズームレベル (四隅の範囲の大きさとタイル数)",
        "Zoom level (size and tiles of the area in the corner boxes)"},
    Row{WindowText::ServiceLevel, "%1: %2 × %3 ピクセル、タイル %4 枚 (キャッシュ済み %5 枚)",
        "%1: %2 × %3 pixels, %4 tiles (%5 cached)"},
    Row{WindowText::PackageLevel, "%1: %2 × %3 ピクセル", "%1: %2 × %3 pixels"},
    Row{WindowText::ReadingService, "サービス情報を取得中: %1", "Fetching the service's description: %1"},
    Row{WindowText::FetchingMap, "地図を取得中", "Fetching the map"},
    Row{WindowText::FetchedOf, "タイル %1 / %2 枚を取得 (%3)", "Fetched %1 of %2 tiles (%3)"},
    Row{WindowText::AssemblingShare, "地図を組み立て中 %1%", "Putting the map together: %1%"},
    Row{WindowText::ReadsAs, "読み取り値: ", "Reads as "},
    Row{WindowText::ChosenInMenu, "画像の右クリックメニューで選択中: %1",
        "Chosen in the picture's right-click menu: %1"},
    Row{WindowText::NoChoice, "なし", "none"},
    Row{WindowText::ChoiceSeparator, "、", "; "},
    Row{WindowText::NoFileName, "画像のファイル名を入力するか、Browse で選んでください",
        "Type the name of a picture, or choose one with Browse"},
    Row{WindowText::NothingWritten, "何も書き込んでいません", "Nothing was written"},
    Row{WindowText::MapWritten, "タイル %1 枚と mapinfo.dat を %2 に書き込みました",
        "%1 tiles and mapinfo.dat written to %2"},
    Row{WindowText::RunStopped,
        "中止しました: この作成では完全なタイル %1 枚 (0.bmp～%2) を %3 に書き込み、mapinfo.dat は書き込んで"
        "いません。フォルダのほかのファイルは元のままです",
        "Stopped: this run wrote %1 whole tiles (0.bmp to %2) into %3 and no mapinfo.dat; the folder's other "
        "files are as they were"},
    Row{WindowText::LoadStopped, "読み込みを中止しました: 表示中の画像はそのままです",
        "Loading stopped: the picture shown stays"},
    Row{WindowText::LargeRunQuestion,
        "この作成ではタイル %1 枚と mapinfo.dat、合わせて %2 を %3 に書き込みます (空き容量 %4)。続けますか?",
        "This run writes %1 tiles and mapinfo.dat, %2 in all, to %3 (%4 free). Go on?"},
    Row{WindowText::CreatingMap, "地図を作成中", "Creating the map"},
    Row{WindowText::LoadingPicture, "画像を読み込み中", "Loading the picture"},
    Row{WindowText::Cancel, "キャンセル", "Cancel"},
    Row{WindowText::ReadingFile, "画像ファイルを読み込み中", "Reading the picture file"},
    Row{WindowText::ReadingShare, "画像ファイルを読み込み中 %1%", "Reading the picture file: %1%"},
    Row{WindowText::OpeningPicture, "画像を開いています", "Opening the picture"},
    Row{WindowText::ColourTableShare, "パレットを作成中 %1%", "Building the colour table: %1%"},
    Row{WindowText::TileOf, "タイル %1 / %2 を書き込み中", "Writing tile %1 of %2"},
    Row{WindowText::EstimatingTimeLeft, "残り時間を見積もり中", "Estimating the time left"},
    Row{WindowText::MinutesLeft, "残り約 %1 分", "About %1 min left"},
    Row{WindowText::SecondsLeft, "残り約 %1 秒", "About %1 s left"},
    Row{WindowText::OutputFolderTitle, "地図のファイルを書き込むフォルダ", "Folder for the map's files"},
    Row{WindowText::OtherMapInFolder,
        "フォルダ %1 には別の地図の mapinfo.dat (%2 タイル) があります。この地図は同じ番号のタイルと "
        "mapinfo.dat を置き換えます。続けますか?",
        "The folder %1 already holds another map's mapinfo.dat (%2 tiles); this map replaces its tiles of "
        "the "
        "same numbers and its mapinfo.dat. Go on?"},
    Row{WindowText::WritingInto, "書き込み先: %1", "Writing into %1"},
    Row{WindowText::MapWrittenOne, "タイル 1 枚と mapinfo.dat を %1 に書き込みました",
        "1 tile and mapinfo.dat written to %1"},
    Row{WindowText::RunStoppedOne,
        "中止しました: この作成では完全なタイル 1 枚 (0.bmp) を %1 に書き込み、mapinfo.dat は書き込んでいませ"
        "ん。フォルダのほかのファイルは元のままです",
        "Stopped: this run wrote 1 whole tile (0.bmp) into %1 and no mapinfo.dat; the folder's other files "
        "are "
        "as they were"},
    Row{WindowText::RunStoppedNone,
        "中止しました: この作成では %1 に何も書き込んでいません。フォルダのファイルは元のままです",
        "Stopped: this run wrote nothing into %1; the folder's files are as they were"},
    Row{WindowText::ServiceLevelOne, "%1: %2 × %3 ピクセル、タイル 1 枚 (キャッシュ済み %4 枚)",
        "%1: %2 × %3 pixels, 1 tile (%4 cached)"},
    Row{WindowText::DepthNotANumber, "色解像度ではありません: 24 ビットのタイルを書き込みます",
        "Not a depth: 24-bit tiles will be written"},
    Row{WindowText::CountNotANumber, "'%1' は整数ではありません", "'%1' is not a whole number"},
    Row{WindowText::ServiceLevelMissing,
        "%1: %2 × %3 ピクセル、タイル %4 枚 (キャッシュ済み %5 枚、配信元になし %6 枚)",
        "%1: %2 × %3 pixels; tiles: %4 (%5 cached, %6 missing from the service)"},
    Row{WindowText::FilterBitmaps, "ビットマップ (*.bmp)", "Bitmaps (*.bmp)"},
    Row{WindowText::FilterOtherPictures, "その他の地図画像 (%1)", "Other map pictures (%1)"},
    Row{WindowText::FilterIcons, "アイコン (*.ico)", "Icons (*.ico)"},
    Row{WindowText::FilterMetafiles, "メタファイル (*.wmf *.emf)", "Metafiles (*.wmf *.emf)"},
    Row{WindowText::FilterAllFiles, "すべてのファイル (*)", "All files (*)"},
    Row{WindowText::FilterTileSources, "地図ソースとタイルパッケージ (*.xml *.mbtiles *.gpkg)",
        "Map sources and tile packages (*.xml *.mbtiles *.gpkg)"},
    Row{WindowText::CheckMapSource, "照合する地図 (タイル配信元のアドレスまたはタイルパッケージ)",
        "Map to check against (a tile service's address or a tile package)"},
    Row{WindowText::CheckMapShow, "表示", "Show"},
    Row{WindowText::CheckMapOpacity, "画像の不透明度", "Picture's opacity"},
    Row{WindowText::CheckMapNeedsFit, "地図と照合するには、点を置いて緯度・経度を入力してください。",
        "Place points and type their latitude and longitude to check them against a map."},
    Row{WindowText::CheckMapFetching, "地図を取得しています…", "Fetching the map…"},
    Row{WindowText::CheckMapHint, "地図をクリックすると、選択中の点にその場所の緯度・経度が入ります。",
        "Click the map to give the selected point that place's latitude and longitude."},
    Row{WindowText::CheckMapBeyond, "画像が表示中の地図からはみ出しています。「表示」で取得し直せます。",
        "The picture reaches beyond the map shown: Show fetches it again."},
    Row{WindowText::PlaceByPoints, "制御点で配置…", "Place by control points…"},
    Row{WindowText::PlacingTitle, "制御点で配置", "Place by control points"},
    Row{WindowText::PlacingHint,
        "画像をクリックして点を置き、表にその緯度と経度を入力します。点はドラッグで動かせます (Shift: 交点に"
        "吸着しない)",
        "Click the picture to place a point, then type its latitude and longitude in the table. Drag a point "
        "to move it (Shift: no snapping to crossings)"},
    Row{WindowText::PointNumberHeader, "番号", "No."},
    Row{WindowText::PointUseHeader, "使用", "Use"},
    Row{WindowText::PixelXHeader, "x (ピクセル)", "x (px)"},
    Row{WindowText::PixelYHeader, "y (ピクセル)", "y (px)"},
    Row{WindowText::LatitudeHeader, "緯度", "Latitude"},
    Row{WindowText::LongitudeHeader, "経度", "Longitude"},
    Row{WindowText::ResidualPixelsHeader, "残差\n(ピクセル)", "Residual\n(px)"},
    Row{WindowText::ResidualMetresHeader, "残差\n(m)", "Residual\n(m)"},
    Row{WindowText::LeftOutHeader, "除いたときの\n誤差 (ピクセル)", "Left out\n(px)"},
    Row{WindowText::PointsRmse, "RMSE: %1 ピクセル (%2 m)", "RMSE: %1 px (%2 m)"},
    Row{WindowText::FitInUse, "当てはめ: %1 (%2)", "Fit: %1 (%2)"},
    Row{WindowText::NoFit, "当てはめなし: %1", "No fit: %1"},
    Row{WindowText::TransformCaption, "変換(&T):", "&Transform:"},
    Row{WindowText::FitAutomatic, "自動", "Automatic"},
    Row{WindowText::FitNorthUp, "北が上", "North-up"},
    Row{WindowText::FitAffine, "アフィン", "Affine"},
    Row{WindowText::FitProjective, "射影", "Projective"},
    Row{WindowText::FitPolynomial, "多項式", "Polynomial"},
    Row{WindowText::FitSpline, "薄板スプライン", "Thin-plate spline"},
    Row{WindowText::DeletePoint, "点を削除(&D)", "&Delete point"},
    Row{WindowText::ClearPoints, "すべての点を消去(&C)", "&Clear all points"},
    Row{WindowText::UndoStep, "元に戻す(&U)", "&Undo"},
    Row{WindowText::RedoStep, "やり直し(&R)", "&Redo"},
    Row{WindowText::PointsReadBack, "制御点 %1 個を %2 から読み込みました", "%1 control points read from %2"},
    Row{WindowText::PlacedByPoints, "制御点 %1 個の%2の当てはめで配置",
        "Placed by the %2 fit through %1 control points"},
    Row{WindowText::CornersFromPoints, "制御点の当てはめによる四隅です (「制御点で配置…」で変更します)",
        "The corners of the control points' fit (change them with \"Place by control points…\")"},
    Row{WindowText::PointerAt, "ポインタの位置: x %1、y %2 (ピクセル)", "Pointer at x %1, y %2 (px)"},
};

// Walks every row and compares its enumerator's value with its index, stopping at the first
// mismatch. For example, if the FitNorthUp and FitAffine rows were swapped, row 96 would hold
// FitAffine and the check would fail there. It checks order only; it does not compare the table's
// length with the enumeration's.
constexpr bool inOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i)
        if (static_cast<std::size_t>(kTexts[i].text) != i) return false;
    return true;
}
// Turns a table out of order into a build error rather than a wrong caption at run time, since
// windowText trusts the position alone.
static_assert(inOrder(), "the table follows the enumeration");

}  // namespace

// The rows are looked up by position, which is only right because of the static_assert above.
QString windowText(WindowText text, Language language) {
    // The enumerator's value is the row's index, for example WindowText::ULLat is 0 and reaches
    // the first row.
    const Row& row = kTexts[static_cast<std::size_t>(text)];
    // LocalizedText::in chooses between the two strings for the language; fromUtf8 reads the
    // chosen bytes as UTF-8, which the Japanese literals need.
    return QString::fromUtf8(LocalizedText{row.japanese, row.english}.in(language));
}

// Only a count of exactly 1 takes the `one` row. Zero and negative counts take `many`, so 0 gives
// "0 tiles", as English wants.
QString countedText(WindowText many, WindowText one, std::int64_t count, Language language) {
    if (count == 1) return windowText(one, language);
    // arg fills the lowest-numbered placeholder only. With MapWritten and a count of 3 the result
    // is "3 tiles and mapinfo.dat written to %2", and the caller fills %2 with the folder through
    // a second arg.
    return windowText(many, language).arg(count);
}

// Picks one of three rows by the number of whole tiles written. The rows differ in wording and in
// how many placeholders they carry, so each branch passes only the arguments its row has.
QString stoppedRunText(std::int64_t tiles, const QString& folder, Language language) {
    // A negative count is treated like zero: the run wrote nothing, so only the folder is named.
    if (tiles <= 0) return windowText(WindowText::RunStoppedNone, language).arg(folder);
    // The one-tile row already names 0.bmp, so only the folder is filled in.
    if (tiles == 1) return windowText(WindowText::RunStoppedOne, language).arg(folder);
    // Tiles are numbered from 0.bmp, so the last one written is tiles − 1. For 5 tiles the text
    // reads "wrote 5 whole tiles (0.bmp to 4.bmp) into <folder>". The three-argument arg replaces
    // %1, %2 and %3 in one pass, so a "%1" inside the folder name is not replaced again.
    return windowText(WindowText::RunStopped, language)
        .arg(QString::number(tiles), QString("%1.bmp").arg(tiles - 1), folder);
}

}  // namespace bmputil
