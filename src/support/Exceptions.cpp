/*
 * Builds the Japanese and English texts of every engine error and hands both to Exception through
 * the constructors and static factories declared in Exceptions.h. Most texts come from fixed
 * patterns filled by the local format helpers, which replace one or two "%s" markers. Longer texts
 * are assembled in several passes or by appending pieces after a pass. Errors whose words belong
 * to the program showing them carry only an AdvisedFacts kind with its facts, so their what() and
 * message() are empty. Private helpers map English reasons or system error numbers to Japanese
 * words, and ETiles::capabilitiesNotCached alone records the address to fetch first.
 */
#include "support/Exceptions.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace bmputil {
namespace {

// Replaces the one "%s" of `pattern` with `arg`.
std::string format(std::string_view pattern, std::string_view arg) {
    // Precondition: `pattern` holds "%s". Only the first marker is replaced, and `arg` goes in as
    // it is, never scanned, so a "%s" inside `arg` stays text. Example: ("'%s' is not a whole
    // number", "12a") gives "'12a' is not a whole number".
    const auto at = pattern.find("%s");
    std::string text(pattern.substr(0, at));
    text += arg;
    // at + 2 steps past the two characters of the marker itself, so neither '%' nor 's' survives.
    text += pattern.substr(at + 2);
    return text;
}

// Replaces the two "%s" of `pattern` with `first` and `second`.
std::string format(std::string_view pattern, std::string_view first, std::string_view second) {
    // The first pass fills the first marker; the second marker is then sought only past the
    // inserted text, so a "%s" inside `first` is never taken for it.
    const std::string once = format(pattern, first);
    // The search starts where the first marker stood plus the length of `first`. Example: pattern
    // "'%s' is %s", first "a%sb" gives once "'a%sb' is %s"; the first marker was at 1, so the
    // search starts at 1 + 4 = 5 and finds the marker at 10, skipping the one at 2.
    const auto at = once.find("%s", pattern.find("%s") + first.size());
    // `second` is spliced in by hand rather than through format, so it too is never scanned for
    // markers.
    return once.substr(0, at) + std::string(second) + once.substr(at + 2);
}

// The Japanese of the reasons a file cannot be opened for, as " (reason)"; empty for a reason without.
std::string japaneseOpenReason(std::string_view english) {
    // The whole reason is compared exactly, so "No such file" or a reason with extra words gets no
    // Japanese. The result carries its own leading space and parentheses so that EFOpenError can
    // append it directly to the fixed text.
    if (english == "no such file") return " (ファイルがありません)";
    if (english == "permission denied") return " (読み込みが許可されていません)";
    if (english == "it is a folder") return " (フォルダです)";
    return {};
}

// The Japanese of the fixed reasons a tile source is refused for; a reason that names a value of the
// source's own is given as it is.
std::string_view japaneseSourceReason(std::string_view english) {
    // These are exact, case-sensitive whole-text matches against the English reasons
    // ETiles::badSource receives. A reason built with a value in it (a file name, a number)
    // matches none and falls through to the return below.
    static constexpr std::pair<std::string_view, std::string_view> kReasons[] = {
        {"neither an http(s) address nor a map source file",
         "http(s) のアドレスでも地図ソースファイルでもありません"},
        {"the four corners do not enclose an area on the globe", "四隅が地球上の範囲を囲んでいません"},
        {"the address must begin with http:// or https://", "アドレスは http:// か https:// で始めます"},
        {"the address holds spaces or control characters", "アドレスに空白か制御文字があります"},
        {"the address needs {z}, {x} and {y} (or {-y}), or {q}",
         "アドレスには {z}、{x}、{y} (または {-y})、または {q} が必要です"},
        {"the zoom levels must lie between 0 and 30", "ズームレベルは 0 から 30 の間でなければなりません"},
        {"the file is larger than 1 MB", "ファイルが 1 MB より大きいです"},
        {"the file cannot be read", "ファイルを読み込めません"},
        {"the capabilities list no layer", "サービス情報にレイヤーがありません"},
        {"no <customMapSource>, <customWmsMapSource>, <GDAL_WMS> or <GDAL_WMTS>",
         "<customMapSource>、<customWmsMapSource>、<GDAL_WMS>、<GDAL_WMTS> のいずれもありません"},
        {"GDAL_WMS services other than TMS, VirtualEarth and WMS are not read",
         "TMS、VirtualEarth、WMS 以外の GDAL_WMS サービスは読み込めません"},
    };
    for (const auto& [from, to] : kReasons)
        if (english == from) return to;
    // An unmatched reason comes back unchanged, so the Japanese text then shows the English words.
    // The view refers to the caller's `english`, which badSource uses at once inside format.
    return english;
}

}  // namespace

EAbort::EAbort() : Exception("処理を中断しました", "Stopped") {}

// The text is quoted as given. Example: "3.5" gives "'3.5' is not a whole number" and "'3.5'
// は整数ではありません".
EConvertError::EConvertError(std::string_view text)
    : Exception(format("'%s' は整数ではありません", text), format("'%s' is not a whole number", text)) {}

EConvertError EConvertError::columns(std::string_view text) {
    // This is an Advised error: it carries only its kind and the text as its one fact, so what()
    // and message() are empty and each program names the column count in its own words; rows below
    // does the same with its own kind.
    return EConvertError(AdvisedFacts{Advised::ColumnsNotANumber, {std::string(text)}});
}

EConvertError EConvertError::rows(std::string_view text) {
    return EConvertError(AdvisedFacts{Advised::RowsNotANumber, {std::string(text)}});
}

EDivByZero::EDivByZero() : Exception("ゼロによる除算", "Division by zero: a tile count is 0") {}

// `text` is the count as the user typed it, so it shows exactly as entered, sign and all.
ERangeError ERangeError::countBelowOne(std::string_view text) {
    return ERangeError(format("分割数 '%s' は 1 以上でなければなりません", text),
                       format("The tile count '%s' must be 1 or more", text));
}

ERangeError ERangeError::countTooLarge(std::string_view text) {
    return ERangeError(format("分割数 '%s' が大きすぎます", text),
                       format("The tile count '%s' is too large", text));
}

// Example: 40000, 30000, 24 gives "A tile of 40000 × 30000 pixels is too large for a 24-bit BMP
// file (at most 4 GiB); use more columns or rows"; only the English gives the advice.
ERangeError ERangeError::tileTooLarge(int width, int height, int bitsPerPixel) {
    const std::string size = std::to_string(width) + " × " + std::to_string(height);
    const std::string bits = std::to_string(bitsPerPixel);
    return ERangeError(
        format("タイル %s 画素は %s ビットの BMP ファイルには大きすぎます (4 GiB まで)", size, bits),
        format("A tile of %s pixels is too large for a %s-bit BMP file (at most 4 GiB); "
               "use more columns or rows",
               size, bits));
}

EOutputFolder EOutputFolder::missing(std::string_view folder) {
    return EOutputFolder(format("出力先フォルダ %s がありません", folder),
                         format("The output folder %s does not exist", folder));
}
EOutputFolder EOutputFolder::notAFolder(std::string_view folder) {
    return EOutputFolder(format("出力先 %s はフォルダではありません", folder),
                         format("The output folder %s is not a folder", folder));
}
EOutputFolder EOutputFolder::noSpace(std::uint64_t free, std::uint64_t needed, std::int64_t tiles,
                                     std::uint64_t fit) {
    const std::string freeBytes = std::to_string(free), neededBytes = std::to_string(needed);
    const std::string all = std::to_string(tiles), fits = std::to_string(fit);
    return EOutputFolder(
        format(format("出力先フォルダの空きは %s バイトですが、タイルと mapinfo.dat に %s バイト必要です",
                      freeBytes, neededBytes) +
                   " (タイル %s 枚のうち入るのは約 %s 枚)。何も書き込まずに中止しました",
               all, fits),
        format(format("The output folder has %s bytes free, but the tiles and mapinfo.dat need %s", freeBytes,
                      neededBytes) +
                   " (about %s of the %s tiles would fit); nothing was written",
               fits, all));
}

EInvalidOperation::EInvalidOperation()
    : Exception("ビットマップを持っている時のみイメージの変更が可能です",
                "Only a bitmap picture can be cut into tiles") {}

// Kind::Extension makes inFile return this error unchanged, because the extension already tells
// which file is meant.
EInvalidGraphic EInvalidGraphic::unknownExtension(std::string_view extension) {
    return EInvalidGraphic(Kind::Extension,
                           {format("拡張子 .%s の画像形式は処理できません", extension),
                            format("Pictures with the extension .%s cannot be read", extension)});
}
EInvalidGraphic EInvalidGraphic::invalidBitmap() {
    return EInvalidGraphic(Kind::Bitmap,
                           {"ビットマップイメージが不正です", "The bitmap picture is not valid"});
}
EInvalidGraphic EInvalidGraphic::invalidIcon() {
    return EInvalidGraphic(Kind::Icon, {"アイコンイメージが不正です", "The icon is not valid"});
}
EInvalidGraphic EInvalidGraphic::invalidMetafile() {
    return EInvalidGraphic(Kind::Metafile, {"メタファイルが不正です", "The metafile is not valid"});
}

// Only the English text is rebuilt; the Japanese one is kept as it was made. Example: a Bitmap
// error with path "a.bmp" gives "The file a.bmp is not a valid bitmap picture".
EInvalidGraphic EInvalidGraphic::inFile(std::string_view path) const {
    if (kind_ == Kind::Extension) return *this;
    // The chain reads Bitmap, then Icon, and sends every other kind to the metafile words.
    // Extension never reaches it because of the return above.
    const char* what = kind_ == Kind::Bitmap ? "a valid bitmap picture"
                       : kind_ == Kind::Icon ? "a valid icon"
                                             : "a valid metafile";
    return EInvalidGraphic(kind_, {text().japanese, format("The file %s is not %s", path, what)});
}

// The two languages treat the reason differently. The English appends any non-empty reason, while
// the Japanese adds only the ones japaneseOpenReason knows. Example: path "x.png", reason "it is a
// folder" gives "ファイル x.png は開けません (フォルダです)" and "Cannot open the file x.png: it is a folder",
// while reason "disk error" leaves the Japanese at the fixed text.
EFOpenError::EFOpenError(std::string_view path, std::string_view reason)
    : Exception(format("ファイル %s は開けません", path) + japaneseOpenReason(reason),
                reason.empty() ? format("Cannot open the file %s", path)
                               : format("Cannot open the file %s: %s", path, reason)) {}
// This takes the private LocalizedText constructor, skipping the reason lookup, since both texts
// already name the reason.
EFOpenError EFOpenError::notRegular(std::string_view path) {
    return EFOpenError(LocalizedText{format("ファイル %s は開けません (通常のファイルではありません)", path),
                                     format("Cannot open the file %s: it is not a regular file", path)});
}
EFOpenError EFOpenError::noName() {
    return EFOpenError(LocalizedText{"画像ファイルの名前が空です", "The picture's file name is empty"});
}

EFCreateError::EFCreateError(std::string_view name)
    : Exception(format("ファイル %s を作成できません", name), format("Cannot create the file %s", name)) {}

EReadError::EReadError() : Exception("ストリームからの読み込みエラー", "Error while reading the file") {}

EWriteError::EWriteError() : Exception("ストリームへの書き込みエラー", "Error while writing the file") {}
// The Japanese keeps the generic text of the constructor above; only the English names the file
// and the system's reason.
EWriteError::EWriteError(std::string_view name, std::string_view reason)
    : Exception("ストリームへの書き込みエラー", format("Error while writing the file %s: %s", name, reason)) {
}

EOutOfMemory::EOutOfMemory() : Exception("メモリが不足しています", "Out of memory") {}

// `reason` comes in GDAL's words and is put unchanged into both languages.
EPictureRead EPictureRead::cannotOpen(std::string_view path, std::string_view reason) {
    return EPictureRead(format("ファイル %s は画像として読み込めません (%s)", path, reason),
                        format("Cannot read the file %s as a picture (%s)", path, reason));
}
EPictureRead EPictureRead::cannotDecode(std::string_view path, std::string_view reason) {
    return EPictureRead(format("ファイル %s の画素を読み込めません (%s)", path, reason),
                        format("Cannot decode the pixels of %s (%s)", path, reason));
}
EPictureRead EPictureRead::cutShort(std::string_view path) {
    return EPictureRead(format("ファイル %s は途中で切れています", path),
                        format("The file %s is cut short", path));
}
EPictureRead EPictureRead::tooManyBands(std::string_view path, int bands) {
    const std::string count = std::to_string(bands);
    return EPictureRead(
        format("ファイル %s のバンド数 %s は多すぎます (4 まで)", path, count),
        format("The picture %s has %s bands; at most 4 (RGB and alpha) can be read", path, count));
}
EPictureRead EPictureRead::notRgb(std::string_view path) {
    return EPictureRead(format("ファイル %s の色は RGB として読み込めません", path),
                        format("The colours of %s cannot be read as RGB (grey, a colour table, RGB, with or "
                               "without alpha)",
                               path));
}

// Two passes again: the inner pass fills the path and the zoom, and the outer fills the third
// marker, which is by then the first one left, with `levels`.
EPictureRead EPictureRead::noZoomLevel(std::string_view path, std::string_view zoom,
                                       std::string_view levels) {
    return EPictureRead(
        format(format("タイルパッケージ %s にズームレベル %s はありません (あるのは %s)", path, zoom),
               levels),
        format(format("The tile package %s has no zoom level %s (it has %s)", path, zoom), levels));
}

EPictureRead EPictureRead::emptyLevel(std::string_view path, std::string_view zoom) {
    return EPictureRead(
        format("タイルパッケージ %s のズームレベル %s には (範囲の) タイルが 1 枚もありません", path, zoom),
        format("The tile package %s holds no tile at zoom level %s (in the area cut out)", path, zoom));
}

EPictureRead EPictureRead::noGdal(std::string_view reason) {
    return EPictureRead(format("GDAL による画像の読み込み部を読み込めません (%s)", reason),
                        format("Cannot load the GDAL picture reader (%s)", reason));
}
// Both counts are written in decimal; `files` is the open-file limit as given.
EPictureRead EPictureRead::tooManySheets(long sheets, long files) {
    const std::string count = std::to_string(sheets), limit = std::to_string(files);
    return EPictureRead(
        format("%s 枚の図葉を同時に開けません (このプログラムが開けるファイルは %s 個までです: ulimit -n)",
               count, limit),
        format("Cannot open %s sheets at once: this program may have at most %s files open (ulimit -n)",
               count, limit));
}

EPictureRead EPictureRead::beyondFile(std::string_view path, std::string_view size) {
    return EPictureRead(
        format("ファイル %s は %s 画素の画像とされていますが、ファイルにはそれだけの画素が入っていません",
               path, size),
        format("The file %s declares a picture of %s pixels, more than the file can hold; it is cut short or "
               "damaged",
               path, size));
}

EGeoreference EGeoreference::none(std::string_view path) {
    return EGeoreference(format("ファイル %s には位置情報がありません", path),
                         format("%s carries no georeference (GeoTIFF keys, a world file, a .aux.xml or an "
                                "OziExplorer .map)",
                                path));
}
EGeoreference EGeoreference::notNorthUp(std::string_view path) {
    // This is Advised: only the path is kept, and the program tells in its own terms what to
    // change so the picture is north-up; projected below follows the same pattern.
    return EGeoreference(AdvisedFacts{Advised::NotNorthUp, {std::string(path)}});
}
EGeoreference EGeoreference::projected(std::string_view path) {
    return EGeoreference(AdvisedFacts{Advised::Projected, {std::string(path)}});
}
EGeoreference EGeoreference::unknownSystem(std::string_view path) {
    return EGeoreference(format("ファイル %s の座標系は緯度・経度ではありません", path),
                         format("The coordinate system of %s is not one of latitude and longitude", path));
}
EGeoreference EGeoreference::notConverted(std::string_view path, std::string_view reason) {
    return EGeoreference(format("ファイル %s の座標を WGS84 に変換できません (%s)", path, reason),
                         format("Cannot convert the coordinates of %s to WGS84 (%s)", path, reason));
}
EGeoreference EGeoreference::needsSystem(std::string_view path) {
    return EGeoreference(
        format("ファイル %s の位置情報には座標系がなく、緯度・経度の範囲を超えています (.prj "
               "ファイルが必要です)",
               path),
        format(
            "The georeference of %s names no coordinate system and is not in latitude and longitude; put its "
            ".prj file beside it",
            path));
}
EGeoreference EGeoreference::noArea(std::string_view path) {
    return EGeoreference(
        format("ファイル %s の位置情報では地図に広さがありません (上端と下端、または左端と右端が一致します)",
               path),
        format(
            "The georeference of %s gives the map no area: its top and bottom, or its left and right edges, "
            "fall on the same place",
            path));
}
EGeoreference EGeoreference::notFinite(std::string_view path) {
    return EGeoreference(
        format("ファイル %s の位置情報に数でない値 (NaN または無限大) があります", path),
        format("The georeference of %s holds a value that is not a number (NaN or infinity)", path));
}
EGeoreference EGeoreference::tooFewPoints(std::string_view path, int count) {
    const std::string points = std::to_string(count);
    return EGeoreference(
        format("%s の基準点 %s 個では位置を決められません (縦にも横にも離れた 2 点以上が必要です)", path,
               points),
        format("%s has %s control points, too few to place the picture: at least two are needed, apart both "
               "across and down",
               path, points));
}
EGeoreference EGeoreference::pointsOffNorthUp(std::string_view path, std::string_view pixels) {
    return EGeoreference(AdvisedFacts{Advised::PointsOffNorthUp, {std::string(path), std::string(pixels)}});
}
EGeoreference EGeoreference::unreadableSystem(std::string_view file, std::string_view reason) {
    return EGeoreference(format("%s の座標系を読み取れません (%s)", file, reason),
                         format("Cannot read the coordinate system in %s (%s)", file, reason));
}

// Unlike most factories, this one takes the fault already worded in each language and puts each
// into its own text.
EGeoreference EGeoreference::badWorldFile(std::string_view file, std::string_view faultJapanese,
                                          std::string_view faultEnglish) {
    return EGeoreference(format("ワールドファイル %s を読み取れません (%s)", file, faultJapanese),
                         format("Cannot read the world file %s (%s)", file, faultEnglish));
}

EInvalidOp::EInvalidOp() : Exception("不正な浮動小数点数演算命令", "Invalid floating-point operation") {}

EOverflow::EOverflow() : Exception("浮動小数点数のオーバーフロー", "Floating-point overflow") {}

EZeroDivide::EZeroDivide() : Exception("0 による浮動小数点数除算", "Floating-point division by zero") {}

EWarningsRefused::EWarningsRefused()
    : Exception("警告があるため、何も書き込まずに中止しました",
                "Stopped because of the warnings; nothing was written") {}

// This is Advised, with the picture's name as its only fact.
EWarp EWarp::noSystem(std::string_view name) {
    return EWarp(AdvisedFacts{Advised::NoSystem, {std::string(name)}});
}

EWarp EWarp::failed(std::string_view name, std::string_view reason) {
    return EWarp(format("%s を緯度・経度に変換できません (%s)", name, reason),
                 format("Cannot warp %s to latitude and longitude (%s)", name, reason));
}

EWarp EWarp::poleInside(std::string_view name) {
    return EWarp(
        format("%s は内側に極を含むため、緯度・経度に変換できません (極ではすべての経度が一点に集まり、"
               "緯度・経度の格子が潰れます)",
               name),
        format("Cannot warp %s to latitude and longitude: a pole lies inside it, where every longitude "
               "meets, so a grid of latitude and longitude collapses there",
               name));
}

ECornersCrs ECornersCrs::unknown(std::string_view crs) {
    return ECornersCrs(format("座標系 '%s' は不明です", crs), format("Unknown coordinate system '%s'", crs));
}

ECornersCrs ECornersCrs::notConverted(std::string_view crs) {
    return ECornersCrs(format("四隅の座標を %s から WGS84 に変換できません", crs),
                       format("Cannot convert the corners from %s to WGS84", crs));
}

ETiles ETiles::badSource(std::string_view source, std::string_view reason) {
    // The source is quoted in both texts, and the reason is translated for the Japanese through
    // the fixed table above.
    return ETiles(format("タイルの配信元 '%s' は使えません (%s)", source, japaneseSourceReason(reason)),
                  format("Cannot use '%s' as a tile service (%s)", source, reason));
}

ETiles ETiles::badZoom(std::string_view zoom, std::string_view range) {
    return ETiles(format("ズームレベル %s は配信されていません (%s)", zoom, range),
                  format("The service has no zoom level %s (it offers %s)", zoom, range));
}

// This is Advised, with facts in the order the kind lists them: tiles to fetch, tiles cached, the
// cap.
ETiles ETiles::tooMany(std::string_view toFetch, std::string_view cached, std::string_view cap) {
    return ETiles(
        AdvisedFacts{Advised::TooManyTiles, {std::string(toFetch), std::string(cached), std::string(cap)}});
}

ETiles ETiles::notCached(std::string_view missing, std::string_view total, std::string_view folder) {
    return ETiles(AdvisedFacts{Advised::TilesNotCached,
                               {std::string(missing), std::string(total), std::string(folder)}});
}

ETiles ETiles::noneThere(std::string_view total, std::string_view zoom) {
    return ETiles(AdvisedFacts{Advised::NoTilesThere, {std::string(total), std::string(zoom)}});
}

ETiles ETiles::fetchFailed(std::string_view url, std::string_view reason) {
    return ETiles(format("タイル %s を取得できません (%s)", url, reason),
                  format("Cannot fetch the tile %s (%s)", url, reason));
}

ETiles ETiles::capabilitiesFailed(std::string_view url, std::string_view reason) {
    return ETiles(format("WMTS のサービス情報 %s を取得できません (%s)", url, reason),
                  format("Cannot fetch the WMTS capabilities %s (%s)", url, reason));
}

ETiles ETiles::notCapabilities(std::string_view url) {
    return ETiles(format("%s の応答は WMTS のサービス情報 (XML) ではありません", url),
                  format("The answer from %s is not a WMTS capabilities document (XML)", url));
}

ETiles ETiles::noLayer(std::string_view url, std::string_view layer) {
    return ETiles(format("WMTS のサービス情報 %s にレイヤー '%s' がありません", url, layer),
                  format("The WMTS capabilities %s list no layer '%s'", url, layer));
}

// This is the only factory that sets fetchFirst_. needsFetch() is true just for an error made
// here, and fetchFirst() then gives the capabilities' address.
ETiles ETiles::capabilitiesNotCached(std::string_view url, std::string_view folder) {
    ETiles error(AdvisedFacts{Advised::CapabilitiesNotCached, {std::string(url), std::string(folder)}});
    error.fetchFirst_ = url;
    return error;
}

ETiles ETiles::tileTooLarge(std::string_view url, std::string_view limit) {
    return ETiles(format("タイル %s を取得できません (%s を超えています)", url, limit),
                  format("Cannot fetch the tile %s (it is larger than %s)", url, limit));
}

// The inner pass fills the address and "W x H"; the appended "%s x %s" is then filled by the outer
// pass with `limit` on both sides. Example: width 5000, height 300, limit 4096 gives "(it is 5000
// x 300 pixels, more than 4096 x 4096)".
ETiles ETiles::tileTooBig(std::string_view url, std::string_view width, std::string_view height,
                          std::string_view limit) {
    const std::string size = std::string(width) + " x " + std::string(height);
    return ETiles(
        format(format("タイル %s を取得できません (%s 画素は大きすぎます。", url, size) + "%s x %s 画素まで)",
               limit, limit),
        format(format("Cannot fetch the tile %s (it is %s pixels, more than ", url, size) + "%s x %s)", limit,
               limit));
}

ETiles ETiles::redirected(std::string_view url, std::string_view to) {
    return ETiles(format("タイル %s を取得できません (配信元が %s へ転送しようとしました。同じサーバー内で 5 "
                         "回までしか転送に従いません)",
                         url, to),
                  format("Cannot fetch %s (the server sends it on to %s, which is not followed: only up to 5 "
                         "redirects on the same server are)",
                         url, to));
}

// This builds the text in the same two passes: the address and the server's seconds first, then
// the run's budget in the appended clause.
ETiles ETiles::waitTooLong(std::string_view url, std::string_view seconds, std::string_view budget) {
    return ETiles(
        format(format("タイル %s を取得できません (配信元が %s 秒待つよう求めていますが、", url, seconds) +
                   "待つのは %s 秒までです)",
               budget),
        format(format("Cannot fetch the tile %s (the server asks to wait %s seconds, ", url, seconds) +
                   "more than the %s seconds a run waits)",
               budget));
}

// Both texts tell the user to delete the cached file, so the next run fetches it again.
ETiles ETiles::damagedTile(std::string_view path, std::string_view reason) {
    return ETiles(
        format("キャッシュのタイル %s を読めません (%s)。このファイルを削除すると、次の実行で取得し直します",
               path, reason),
        format("Cannot read the cached tile %s (%s); delete the file and the next run fetches it again", path,
               reason));
}

ETiles ETiles::cacheNotWritable(std::string_view folder) {
    return ETiles(format("キャッシュ %s に書き込めないため、タイルを取得しません", folder),
                  format("Cannot write to the cache %s, so no tile is fetched", folder));
}

ETiles ETiles::areaTooLarge(std::string_view width, std::string_view height, std::string_view zoom) {
    const std::string size = std::string(width) + " x " + std::string(height);
    return ETiles(format("範囲はズームレベル %s で %s 画素になり、大きすぎます", zoom, size),
                  format("The area is %s pixels at zoom level %s, too large for a map", size, zoom));
}

ECropArea ECropArea::notANumber() {
    return ECropArea("切り出す範囲の四隅に数でない値 (NaN) があります",
                     "A corner of the area to cut out is not a number (NaN)");
}

// `top` and `bottom` arrive already as text; the same text covers a reversed area and one with no
// height.
ECropArea ECropArea::topNotNorth(std::string_view top, std::string_view bottom) {
    return ECropArea(
        format("切り出す範囲の上端 %s が下端 %s より北にありません (逆か、高さがありません)", top, bottom),
        format("The top %s of the area to cut out is not north of its bottom %s: they are "
               "swapped, or the area has no height",
               top, bottom));
}

ECropArea ECropArea::leftNotWest(std::string_view left, std::string_view right) {
    return ECropArea(
        format("切り出す範囲の左端 %s が右端 %s より西にありません (逆か、幅がありません)", left, right),
        format("The left edge %s of the area to cut out is not west of its right edge %s: they "
               "are swapped, or the area has no width",
               left, right));
}

ECropArea ECropArea::offMap(std::string_view path) {
    return ECropArea(
        format("切り出す範囲は %s の地図とまったく重なりません (すべて白になります)", path),
        format("The area to cut out lies wholly outside the map %s; every tile would be white", path));
}

// The specified text for an empty extension, then what the name is; the English says that alone.
EInvalidGraphic EInvalidGraphic::noExtension(std::string_view path, Unnamed what) {
    // This is the Japanese text of unknownExtension with the extension left empty, so every case
    // below starts the same way.
    const std::string specified = format("拡張子 .%s の画像形式は処理できません", "");
    switch (what) {
        case Unnamed::Missing:
            return EInvalidGraphic(Kind::Extension, {specified + format(" (ファイル %s はありません)", path),
                                                     format("The file %s does not exist", path)});
        case Unnamed::Folder:
            return EInvalidGraphic(Kind::Extension, {specified + format(" (%s はフォルダです)", path),
                                                     format("%s is a folder, not a picture file", path)});
        case Unnamed::File:
            // File breaks out of the switch so that the return after it serves it; all three
            // values of Unnamed are handled and there is no default.
            break;
    }
    return EInvalidGraphic(Kind::Extension,
                           {specified + format(" (ファイル名 %s に拡張子がありません)", path),
                            format("The file name %s has no extension to tell its kind of picture (.bmp, "
                                   ".png, .tif, ...)",
                                   path)});
}

namespace {

// The reasons a file cannot be created for, by the system's error number.
LocalizedText createReason(int error) {
    // Error numbers that mean the same thing for the user share one text: EACCES with EPERM,
    // ENOENT with ENOTDIR, ENOSPC with EDQUOT.
    switch (error) {
        case EACCES:
        case EPERM:
            return {"書き込みが許可されていません", "permission denied"};
        case EROFS:
            return {"読み取り専用のファイルシステムです", "the file system is read-only"};
        case ENOENT:
        case ENOTDIR:
            return {"フォルダがありません", "the folder does not exist"};
        case ENOSPC:
        case EDQUOT:
            return {"空き容量がありません", "no space left"};
        case EISDIR:
            return {"同じ名前のフォルダがあります", "a folder has that name"};
        default:
            // For any other number the Japanese gives the number itself and the English gives
            // std::strerror's words for it.
            return {"システムのエラー番号 " + std::to_string(error), std::strerror(error)};
    }
}

}  // namespace

// The reason is looked up once for each language. Example: name "t.bmp", folder "out", EROFS gives
// "Cannot create the file t.bmp in out: the file system is read-only" and "ファイル t.bmp を作成できません
// (フォルダ out: 読み取り専用のファイルシステムです)".
EFCreateError::EFCreateError(std::string_view name, std::string_view folder, int error)
    : Exception(format("ファイル %s を作成できません", name) +
                    format(" (フォルダ %s: %s)", folder, createReason(error).japanese),
                format(format("Cannot create the file %s in %s", name, folder) + ": %s",
                       createReason(error).english)) {}

}  // namespace bmputil

namespace bmputil {

// The words of `what` are appended after format has run, so they are never searched for markers.
// The English adds the pattern to write besides the example the Japanese gives.
EControlPoint EControlPoint::badText(std::string_view text, const LocalizedText& what) {
    return EControlPoint(
        format("制御点 '%s' を読めません: ", text) + what.japanese +
            " (書き方の例: '412.5,318 = 35 42 00 / 139 41 00')",
        format("The control point '%s' cannot be read: ", text) + what.english +
            " (write it as 'x,y = latitude / longitude', e.g. '412.5,318 = 35 42 00 / 139 41 00')");
}

// The English names the line before the file, so its pattern takes (line, file) while the Japanese
// takes (file, line).
EControlPoint EControlPoint::badLine(std::string_view file, std::string_view line,
                                     const LocalizedText& what) {
    return EControlPoint(
        format("制御点のファイル %s の %s 行目を読めません: ", file, line) + what.japanese,
        format("Line %s of the control point file %s cannot be read: ", line, file) + what.english);
}

EControlPoint EControlPoint::badFile(std::string_view file, const LocalizedText& what) {
    return EControlPoint(format("制御点のファイル %s を使えません: ", file) + what.japanese,
                         format("The control point file %s cannot be used: ", file) + what.english);
}

// The text is joined from two format calls, since it carries three values and format fills at most
// two. Example: "2", "affine", "3" gives "Only 2 control points are in use; the affine fit needs
// at least 3".
EControlPoint EControlPoint::tooFew(std::string_view count, std::string_view fit, std::string_view needed) {
    return EControlPoint(format("使う制御点が %s 個しかありません", count) +
                             format(" (%s には %s 個以上が必要です)", fit, needed),
                         format("Only %s control points are in use", count) +
                             format("; the %s fit needs at least %s", fit, needed));
}

// `column` true picks the column text, which has no east-west scale; false picks the row text
// below, which has no north-south scale. Either way both texts name the two points and ask for
// others.
EControlPoint EControlPoint::sameRowOrColumn(std::string_view first, std::string_view second, bool column) {
    if (column)
        return EControlPoint(
            format("制御点 %s と %s が画像の同じ列にあり、東西の縮尺が決まりません", first, second) +
                " (別の列の点を選んでください)",
            format(
                "Control points %s and %s lie on one column of the picture, which fixes no east-west scale",
                first, second) +
                "; choose points in different columns");
    return EControlPoint(
        format("制御点 %s と %s が画像の同じ行にあり、南北の縮尺が決まりません", first, second) +
            " (別の行の点を選んでください)",
        format("Control points %s and %s lie on one row of the picture, which fixes no north-south scale",
               first, second) +
            "; choose points in different rows");
}

// `fit` is the fit's name as the caller gives it and is put into both languages unchanged.
EControlPoint EControlPoint::noFit(std::string_view fit) {
    return EControlPoint(
        format("制御点が一直線上に並ぶなどして、%s で画像の位置が決まりません", fit),
        format("The control points fix no %s placement of the picture (they lie on one line, or as good as)",
               fit));
}

EControlPoint EControlPoint::notConvertible(std::string_view point, std::string_view reason) {
    return EControlPoint(
        format("制御点 %s の座標を WGS84 に変換できません (%s)", point, reason),
        format("The coordinates of control point %s cannot be converted to WGS84 (%s)", point, reason));
}

// `fit` names a fit other than north-up or affine, which a world file cannot hold.
EControlPoint EControlPoint::noWorldFile(std::string_view fit) {
    return EControlPoint(
        format("ワールドファイルには %s の当てはめを書けません (北が上かアフィン変換だけです)", fit),
        format("A world file cannot hold a %s fit, only a north-up or affine one", fit));
}

}  // namespace bmputil
