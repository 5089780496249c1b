#pragma once
// The errors the system reports. Each class stands for one kind of failure and is built with the exact
// words the user reads, in Japanese and in English; every text lives in Exceptions.cpp. Programs catch in
// one place and show the message in the user's language.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "support/Language.h"

namespace bmputil {

// The errors whose words belong to the program that shows them: what to change there (an option of the
// command line, an entry of the window's menu, a choice in a dialog), or the input they are about, named as
// that program names it. The engine raises them with their kind and facts only; each program words them from
// its own table.
enum class Advised {
    NotNorthUp,             // the picture's file
    PointsOffNorthUp,       // the picture's file, the pixels the control points lie off
    Projected,              // the picture's file
    NoSystem,               // the picture's file
    TooManyTiles,           // tiles to fetch, tiles cached, the cap
    TilesNotCached,         // tiles missing, tiles of the area, the cache folder
    NoTilesThere,           // tiles of the area, the zoom level
    CapabilitiesNotCached,  // the capabilities' address, the cache folder
    ColumnsNotANumber,      // the column count's text
    RowsNotANumber,         // the row count's text
};

// An Advised error's kind and facts, in the order its kind lists them.
struct AdvisedFacts {
    Advised kind;
    std::vector<std::string> facts;
};

class Exception : public std::runtime_error {
  public:
    // what() gives the Japanese text; it is empty for an Advised error.
    explicit Exception(LocalizedText text) : std::runtime_error(text.japanese), text_(std::move(text)) {}
    Exception(std::string japanese, std::string english)
        : Exception(LocalizedText{std::move(japanese), std::move(english)}) {}
    // An error without words of its own, which the program that shows it words from `facts`.
    explicit Exception(AdvisedFacts facts) : std::runtime_error(""), facts_(std::move(facts)) {}

    // Empty for an Advised error.
    const std::string& message(Language language) const { return text_.in(language); }
    const LocalizedText& text() const { return text_; }
    // The facts of an Advised error; none for an error with words of its own.
    const std::optional<AdvisedFacts>& facts() const { return facts_; }

  private:
    LocalizedText text_;
    std::optional<AdvisedFacts> facts_;
};

// The silent error: a job the user (or a signal) stopped. The window shows nothing for it; the command line
// says that it stopped.
class EAbort : public Exception {
  public:
    EAbort();
};

// A text that is not a whole number in the signed 32-bit range ("'%s' は整数ではありません").
class EConvertError : public Exception {
  public:
    explicit EConvertError(std::string_view text);
    // A tile count's text that is not a whole number; Advised, since each program names the count its own
    // way.
    static EConvertError columns(std::string_view text);
    static EConvertError rows(std::string_view text);

  private:
    using Exception::Exception;
};

// A tile count of 0.
class EDivByZero : public Exception {
  public:
    EDivByZero();
};

// A tile count below 1, or one so large that tile numbers or grid sizes leave 32 bits.
class ERangeError : public Exception {
  public:
    static ERangeError countBelowOne(std::string_view text);
    static ERangeError countTooLarge(std::string_view text);
    // A tile whose BMP file would pass the format's 32-bit sizes (just under 4 GiB).
    static ERangeError tileTooLarge(int width, int height, int bitsPerPixel);

  private:
    using Exception::Exception;
};

// Cutting a picture that is not a bitmap (an icon or a metafile).
class EInvalidOperation : public Exception {
  public:
    EInvalidOperation();
};

class EInvalidGraphic : public Exception {
  public:
    static EInvalidGraphic unknownExtension(std::string_view extension);
    static EInvalidGraphic invalidBitmap();
    static EInvalidGraphic invalidIcon();
    static EInvalidGraphic invalidMetafile();
    // A name without an extension: what is at `path` tells why no kind of picture can be chosen.
    enum class Unnamed { Missing, Folder, File };
    static EInvalidGraphic noExtension(std::string_view path, Unnamed what);

    // The same error with its English text naming the file `path` (the Japanese text names none); an
    // unknown extension is told as it is.
    EInvalidGraphic inFile(std::string_view path) const;

  private:
    enum class Kind { Extension, Bitmap, Icon, Metafile };
    EInvalidGraphic(Kind kind, LocalizedText text) : Exception(std::move(text)), kind_(kind) {}
    Kind kind_;
};

// A file that cannot be opened for reading; `path` as the user gave it, `reason` in English words ("no such
// file"); the Japanese text gives the reasons it has words for after the fixed text.
class EFOpenError : public Exception {
  public:
    explicit EFOpenError(std::string_view path, std::string_view reason = {});
    // Something other than a regular file (a pipe, a device such as /dev/zero): nothing with an end to read.
    static EFOpenError notRegular(std::string_view path);
    // An empty picture name.
    static EFOpenError noName();

  private:
    explicit EFOpenError(LocalizedText text) : Exception(std::move(text)) {}
};

// A file that cannot be created; `name` as passed to the creation.
class EFCreateError : public Exception {
  public:
    explicit EFCreateError(std::string_view name);
    // Naming the folder it was to be created in and the reason, `error` being the system's error number
    // (EACCES for a file there that is read-only, EISDIR for a folder of that name); the Japanese text
    // gives them after the fixed one.
    EFCreateError(std::string_view name, std::string_view folder, int error);
};

class EReadError : public Exception {
  public:
    EReadError();
};

class EWriteError : public Exception {
  public:
    EWriteError();
    // A write to the file `name` that failed for `reason` (the system's words). The Japanese text is the
    // same as above; the English one names the file and the reason.
    EWriteError(std::string_view name, std::string_view reason);
};

// An output folder a run cannot write into, or whose disk cannot take the run's files; found before the
// first file.
class EOutputFolder : public Exception {
  public:
    static EOutputFolder missing(std::string_view folder);
    static EOutputFolder notAFolder(std::string_view folder);
    // `free` bytes free where the run needs `needed`, for `tiles` tiles of which about `fit` would fit.
    static EOutputFolder noSpace(std::uint64_t free, std::uint64_t needed, std::int64_t tiles,
                                 std::uint64_t fit);

  private:
    using Exception::Exception;
};

// An allocation that failed: a picture or a tile too large for the memory the process may use.
class EOutOfMemory : public Exception {
  public:
    EOutOfMemory();
};

// A picture read through GDAL (PNG, JPEG, TIFF, ...) that cannot be read; `path` as the user gave it,
// `reason` in GDAL's words.
class EPictureRead : public Exception {
  public:
    static EPictureRead cannotOpen(std::string_view path, std::string_view reason);
    static EPictureRead cannotDecode(std::string_view path, std::string_view reason);
    static EPictureRead cutShort(std::string_view path);
    static EPictureRead tooManyBands(std::string_view path, int bands);
    static EPictureRead notRgb(std::string_view path);
    static EPictureRead noGdal(std::string_view reason);  // the GDAL-backed reader cannot be loaded
    // A tile package without the zoom level asked for; `levels` lists those it has.
    static EPictureRead noZoomLevel(std::string_view path, std::string_view zoom, std::string_view levels);
    // A tile package whose level `zoom` holds no tile (of the area, when one is cut out).
    static EPictureRead emptyLevel(std::string_view path, std::string_view zoom);
    // A picture that declares `size` pixels ("W × H"), more than its file can hold in its compression.
    static EPictureRead beyondFile(std::string_view path, std::string_view size);
    // More sheets than files the system lets the program have open at once (`files`, its hard limit).
    static EPictureRead tooManySheets(long sheets, long files);

  private:
    using Exception::Exception;
};

// A picture's georeference that cannot give its corners in WGS84 latitude and longitude.
class EGeoreference : public Exception {
  public:
    static EGeoreference none(std::string_view path);
    static EGeoreference notNorthUp(std::string_view path);  // Advised
    static EGeoreference projected(std::string_view path);   // Advised
    static EGeoreference unknownSystem(std::string_view path);
    static EGeoreference notConverted(std::string_view path, std::string_view reason);
    static EGeoreference needsSystem(std::string_view path);
    static EGeoreference noArea(std::string_view path);     // top not above bottom, or left not west of right
    static EGeoreference notFinite(std::string_view path);  // a number of the placement is NaN or infinite
    // Control points (a GeoTIFF's, an OziExplorer .map's) too few, or all on one row or column, to place it.
    static EGeoreference tooFewPoints(std::string_view path, int count);
    // Control points that a north-up placement fits no better than to `pixels` pixels; Advised.
    static EGeoreference pointsOffNorthUp(std::string_view path, std::string_view pixels);
    // The coordinate system that `file` (a .prj, a .aux.xml, the picture) holds cannot be read.
    static EGeoreference unreadableSystem(std::string_view file, std::string_view reason);
    // A world file beside the picture that GDAL leaves unread; `fault` tells why, in English words.
    static EGeoreference badWorldFile(std::string_view file, std::string_view faultJapanese,
                                      std::string_view faultEnglish);

  private:
    using Exception::Exception;
};

// Floating-point faults of the map information step.
class EInvalidOp : public Exception {
  public:
    EInvalidOp();
};

class EOverflow : public Exception {
  public:
    EOverflow();
};

class EZeroDivide : public Exception {
  public:
    EZeroDivide();
};

// A request with warnings, refused before anything is written.
class EWarningsRefused : public Exception {
  public:
    EWarningsRefused();
};

// A picture that cannot be reprojected to WGS84 latitude and longitude.
class EWarp : public Exception {
  public:
    // The picture carries no coordinate system or no placement to reproject from; Advised.
    static EWarp noSystem(std::string_view name);
    // GDAL refused the reprojection; `reason` is its word.
    static EWarp failed(std::string_view name, std::string_view reason);
    // A pole lies inside the map: every longitude meets there, so no grid of latitude and longitude fits.
    static EWarp poleInside(std::string_view name);

  private:
    using Exception::Exception;
};

// A coordinate system given for the typed corners.
class ECornersCrs : public Exception {
  public:
    // PROJ knows no coordinate system by that text.
    static ECornersCrs unknown(std::string_view crs);
    // The corners have no WGS84 counterpart in that system.
    static ECornersCrs notConverted(std::string_view crs);

  private:
    using Exception::Exception;
};

// A map fetched from a tile service for an area.
class ETiles : public Exception {
  public:
    // The text given as a tile service is neither an http(s) address template nor a map source file we read.
    static ETiles badSource(std::string_view source, std::string_view reason);
    // The zoom level asked for is not one the service offers.
    static ETiles badZoom(std::string_view zoom, std::string_view range);
    // More tiles to fetch than `cap` allows; `cached` more of the area are in the cache already. Advised.
    static ETiles tooMany(std::string_view toFetch, std::string_view cached, std::string_view cap);
    // `missing` of the area's `total` tiles are not in the cache `folder`, and nothing may be fetched;
    // Advised.
    static ETiles notCached(std::string_view missing, std::string_view total, std::string_view folder);
    // The service has none of the area's `total` tiles at level `zoom` (every one answered 404 or 204);
    // Advised.
    static ETiles noneThere(std::string_view total, std::string_view zoom);
    // A tile that could not be fetched or is not a picture; `reason` names the status or the fault.
    static ETiles fetchFailed(std::string_view url, std::string_view reason);
    // A WMTS service's capabilities that could not be fetched from `url`; `reason` names the status or fault.
    static ETiles capabilitiesFailed(std::string_view url, std::string_view reason);
    // The answer from `url` is not a WMTS capabilities document.
    static ETiles notCapabilities(std::string_view url);
    // The capabilities at `url` list no layer `layer`.
    static ETiles noLayer(std::string_view url, std::string_view layer);
    // The capabilities at `url` are not kept in the cache `folder`, and nothing may be fetched; Advised.
    static ETiles capabilitiesNotCached(std::string_view url, std::string_view folder);
    // The body of the tile at `url` passed `limit` (a size such as "4 MB").
    static ETiles tileTooLarge(std::string_view url, std::string_view limit);
    // The tile at `url` is `width` x `height` pixels, more than `limit` each way.
    static ETiles tileTooBig(std::string_view url, std::string_view width, std::string_view height,
                             std::string_view limit);
    // The server sends the request for `url` on to `to`, another server (or round in circles).
    static ETiles redirected(std::string_view url, std::string_view to);
    // The server asks to wait `seconds` before `url` is asked again, more than the run waits (`budget`).
    static ETiles waitTooLong(std::string_view url, std::string_view seconds, std::string_view budget);
    // The cached tile `path` cannot be read (`reason`): it is to be deleted and fetched again.
    static ETiles damagedTile(std::string_view path, std::string_view reason);
    // No file can be written in the cache folder `folder`.
    static ETiles cacheNotWritable(std::string_view folder);
    // The area is `width` x `height` pixels at level `zoom`, more than a map can be.
    static ETiles areaTooLarge(std::string_view width, std::string_view height, std::string_view zoom);

    // Whether this is capabilitiesNotCached: what the source needs is to be fetched first. `url` is then
    // what to fetch.
    bool needsFetch() const { return !fetchFirst_.empty(); }
    const std::string& fetchFirst() const { return fetchFirst_; }

  private:
    using Exception::Exception;
    std::string fetchFirst_;
};

// The area typed for a cut-out that cannot be cut: reversed or empty, not numbers, or off the map.
class ECropArea : public Exception {
  public:
    // A corner that is not a number.
    static ECropArea notANumber();
    // The top `top` is not north of the bottom `bottom` (degrees as text): reversed, or no height.
    static ECropArea topNotNorth(std::string_view top, std::string_view bottom);
    // The left edge `left` is not west of the right edge `right`: reversed, or no width.
    static ECropArea leftNotWest(std::string_view left, std::string_view right);
    // No part of the area lies on the map `path`: every tile would be white.
    static ECropArea offMap(std::string_view path);

  private:
    using Exception::Exception;
};

}  // namespace bmputil

namespace bmputil {

// Control points that cannot place the picture: a typed point or a point file that cannot be read, too few
// points for the fit asked for, points that fix no placement.
class EControlPoint : public Exception {
  public:
    // The text `text` typed for a point is not "x,y = latitude / longitude"; `what` says what is wrong.
    static EControlPoint badText(std::string_view text, const LocalizedText& what);
    // Line `line` of the point file `file` cannot be read; `what` says why.
    static EControlPoint badLine(std::string_view file, std::string_view line, const LocalizedText& what);
    // The point file `file` holds no point that is used (`what` says what it lacks).
    static EControlPoint badFile(std::string_view file, const LocalizedText& what);
    // `count` points in use, fewer than the `needed` a fit `fit` (its name) needs.
    static EControlPoint tooFew(std::string_view count, std::string_view fit, std::string_view needed);
    // Two points on one row (`column` false) or one column of the picture fix no north-up scale that way.
    static EControlPoint sameRowOrColumn(std::string_view first, std::string_view second, bool column);
    // The points lie on one line, or otherwise fix no `fit` of the picture.
    static EControlPoint noFit(std::string_view fit);
    // The coordinates of point `point` cannot be carried to WGS84 (`reason`, PROJ's).
    static EControlPoint notConvertible(std::string_view point, std::string_view reason);
    // A world file holds a north-up or affine placement only, not a `fit` one.
    static EControlPoint noWorldFile(std::string_view fit);

  private:
    using Exception::Exception;
};

}  // namespace bmputil
