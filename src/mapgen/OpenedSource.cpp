/*
 * Opens the source a MapRequest names and reports what a run needs of it: the tile source to read
 * bands from, its size, edges, covered share and notices. A service also reports either its tile
 * plan or its missing tiles. open dispatches on the source kind and then on the placement,
 * recording every notice it passes on. openKey builds a text that differs whenever open would open
 * something different. The other public functions are thin wrappers over geoFunctions(), which
 * first turn a placement into edges or a request.
 */
#include "mapgen/OpenedSource.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <sys/stat.h>

#include "geo/GdalExtensions.h"
#include "mapgen/GeoModuleLoader.h"
#include "picture/BmpFileSource.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// Atomic because open may be called from more than one thread; sourcesOpened reads it.
std::atomic<std::int64_t> openCount{0};

// Does nothing when there is no notice or no callback.
void tell(const Notify& notify, const std::optional<LocalizedText>& notice) {
    if (notice && notify) notify(*notice);
}

// What a run would cut at the level `plan` chose: the area's size and edges.
SourceFacts tileFactsOf(const TileRequest& request, const TilePlan& plan) {
    // Searches the plan's levels for the chosen zoom. With no match the facts are 0 × 0 but still
    // carry the requested area as edges.
    for (const TileLevel& level : plan.levels)
        if (level.zoom == plan.zoom)  // planTiles refuses a level whose area does not fit an int
            return SourceFacts{static_cast<int>(level.width), static_cast<int>(level.height), request.area};
    return SourceFacts{0, 0, request.area};
}

// A picture file: as loaded, cut out, warped, or read again; its edges from the placement.
OpenedSource openPicture(const SinglePicture& picture, const Placement& placement, const Notify& notify) {
    OpenedSource opened;
    // A cut-out returns at once. Its edges, covered share and place on the file all come from
    // openCropped, and no other placement is consulted.
    if (const auto* cut = std::get_if<CutOutArea>(&placement)) {
        CroppedPicture cropped = openCutOut(picture, *cut);
        opened.source = std::move(cropped.picture.source);
        opened.facts.edges = cropped.picture.edges;
        opened.facts.covered = cropped.covered;
        opened.facts.onPicture = cropped.onSource;
        return opened;
    }
    // Corners in another system are converted before the picture is opened, so a conversion error
    // comes first. For typed degrees facts.edges stays empty and edgesOf supplies them later.
    if (const auto* inCrs = std::get_if<CornersInCrs>(&placement)) opened.facts.edges = areaEdges(*inCrs);
    // The warp reads the file itself, so an already loaded picture is not used here.
    if (const auto* warp = std::get_if<Warped>(&placement)) {
        WarpedPicture warped = geoFunctions().openWarped(picture.file, warp->resampling);
        tell(notify, warped.notice);
        opened.source = std::move(warped.source);
        opened.facts.edges = warped.edges;
        return opened;
    }
    // A loaded picture is wrapped rather than read from the file again.
    if (picture.loaded != nullptr)
        opened.source = std::make_unique<PictureSource>(*picture.loaded);
    else
        opened.source = openPictureSource(picture.file);
    // Without a georeference in the file this raises EGeoreference. The found Georeference is
    // reduced to its Edges part.
    if (std::holds_alternative<CornersFromPicture>(placement)) {
        const std::optional<Georeference> found = readPictureCorners(picture.file);
        if (!found) throw EGeoreference::none(picture.file);
        tell(notify, found->notice);
        opened.facts.edges = static_cast<const Edges&>(*found);
    }
    return opened;
}

// snprintf truncates to 31 characters if a value is too long; e.g. 3.14159 gives "3.14".
std::string twoPlaces(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

// The fit chosen, why, and what is done with the picture.
LocalizedText fitNotice(const PointFit& fit, bool asItIs) {
    // Builds the same notice in Japanese and English from the fit kind, the number of points used,
    // both RMSE figures and the fit's reason. asItIs picks the closing clause.
    const std::string name = fitName(fit.kind);
    const std::string count = std::to_string(fit.used.size());
    const std::string px = twoPlaces(fit.rmsePixels), metres = twoPlaces(fit.rmseMetres);
    return {"制御点 " + count + " 個の " + name + " の当てはめ (" + fit.reason.japanese + ")、RMSE " + px +
                " ピクセル (" + metres +
                " m): " + (asItIs ? "北が上なので画像をそのまま切ります" : "画像を緯度経度に変形します"),
            "the " + name + " fit through " + count + " control points (" + fit.reason.english + "), RMSE " +
                px + " px (" + metres + " m): " +
                (asItIs ? "north-up, so the picture is cut as it is"
                        : "the picture is warped to latitude and longitude")};
}

// The pixels `left` to `left + width` and `top` to `top + height` of a picture, white where they lie off it.
class AreaSource final : public TileSource {
  public:
    // left and top may be negative and the area may reach past the picture, since band fills
    // whatever lies off it with white.
    AreaSource(std::unique_ptr<TileSource> inner, int left, int top, int width, int height)
        : inner_(std::move(inner)), left_(left), top_(top), width_(width), height_(height) {}
    int width() const override { return width_; }
    int height() const override { return height_; }
    // Returns area rows top to top + count as 3-byte pixels in rows_, so a band stays valid only
    // until the next call. Example: area left −10 and width 100 over a 50-wide picture give from =
    // 0 and to = 50. Picture columns 0–49 land at area columns 10–59, and the rest stays 255.
    SourceBand band(int top, int count) override {
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width_) * 3;
        rows_.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(count), 255);
        // Rows are shifted to picture rows by top_ and clipped to the picture's height; columns
        // are clipped the same way by left_.
        const int first = std::max(top_ + top, 0), last = std::min(top_ + top + count, inner_->height());
        const int from = std::max(left_, 0), to = std::min(left_ + width_, inner_->width());
        // The inner source is not read when the rows or the columns lie wholly off the picture.
        if (first < last && from < to) {
            const SourceBand inner = inner_->band(first, last - first);
            // inner.row takes picture row numbers; y − top_ − top turns one back into a row of
            // this band.
            for (int y = first; y < last; ++y)
                std::copy_n(inner.row(y) + static_cast<std::ptrdiff_t>(from) * 3, (to - from) * 3,
                            rows_.data() + (y - top_ - top) * stride + (from - left_) * 3);
        }
        return SourceBand{top, count, rows_.data(), stride, false};
    }
    // Every pixel that is not white padding came from the inner source, so its check is the one
    // that matters.
    void checkBand() const override { inner_->checkBand(); }

  private:
    std::unique_ptr<TileSource> inner_;
    int left_, top_, width_, height_;
    std::vector<std::uint8_t> rows_;
};

// Cuts `area` out of the placed picture of `opened` (its edges known), widened to the next pixel edges: the
// source becomes the area's pixels and the edges its own, the share of it on the picture is `covered`.
// Raises ECropArea for an area reversed or without width or height, or wholly off the picture.
void cutOut(OpenedSource& opened, const Edges& area, const std::string& file) {
    // checkCropArea raises for a reversed or empty area before the divisions below.
    // opened.facts.edges must already be set.
    checkCropArea(area);
    const Edges& placed = *opened.facts.edges;
    const int width = opened.source->width(), height = opened.source->height();
    // Pixels per degree of the placed picture; e.g. 1000 pixels across 2 degrees give perLon =
    // 500.
    const double perLon = width / (placed.right - placed.left),
                 perLat = height / (placed.top - placed.bottom);
    // A corner within a millionth of a pixel of a pixel edge lies on it.
    constexpr double kOnEdge = 1e-6;
    // Widened outward to whole pixels: left and top round down, right and bottom up, each nudged
    // by kOnEdge. For example, a left of 249.9999999 pixels floors to 250, not 249.
    const double left = std::floor((area.left - placed.left) * perLon + kOnEdge);
    const double right = std::ceil((area.right - placed.left) * perLon - kOnEdge);
    const double top = std::floor((placed.top - area.top) * perLat + kOnEdge);
    const double bottom = std::ceil((placed.top - area.bottom) * perLat - kOnEdge);
    // The widened area's extent on the picture, clamped to 0..width and 0..height. It is not
    // positive when the area misses the picture.
    const double onWidth = std::min(right, double(width)) - std::max(left, 0.0);
    const double onHeight = std::min(bottom, double(height)) - std::max(top, 0.0);
    // An area a few million pixels across lies nearly all off any picture (and past an int).
    constexpr double kMostPixels = 1 << 24;
    // The test is written as a negation, so a NaN extent also raises.
    if (!(onWidth > 0 && onHeight > 0) || right - left > kMostPixels || bottom - top > kMostPixels)
        throw ECropArea::offMap(file);
    // e.g. a 100 × 100 area with 60 × 50 of it on the picture gives 0.3.
    opened.facts.covered = onWidth * onHeight / ((right - left) * (bottom - top));
    // The edges are those of the widened pixel bounds, not the typed area, so they match the
    // pixels AreaSource yields.
    opened.facts.edges = Edges{placed.top - top / perLat, placed.left + left / perLon,
                               placed.top - bottom / perLat, placed.left + right / perLon};
    // The int casts stay in range: each span is at most kMostPixels, and the area overlaps the
    // picture.
    opened.source = std::make_unique<AreaSource>(std::move(opened.source), int(left), int(top),
                                                 int(right - left), int(bottom - top));
}

// A picture placed by its control points: cut as it is with the fit's corners when the fit is north-up
// within a tenth of a pixel, else warped by the fit as a georeferenced picture is by --warp.
OpenedSource openByPoints(const SinglePicture& picture, const ControlPoints& placed, const Notify& notify) {
    OpenedSource opened;
    // The fit is made before the picture is opened, so a fit error is raised first.
    PointFit fit = geoFunctions().fitControlPoints(placed.points, placed.fit);
    if (picture.loaded != nullptr)
        opened.source = std::make_unique<PictureSource>(*picture.loaded);
    else
        opened.source = openPictureSource(picture.file);
    // The picture is opened first because northUpEdges needs its width and height.
    if (const std::optional<Edges> edges =
            northUpEdges(fit, opened.source->width(), opened.source->height())) {
        opened.facts.edges = *edges;
        tell(notify, fitNotice(fit, true));
    } else {
        opened.source.reset();  // the warp reads the file itself
        WarpedPicture warped = geoFunctions().openWarpedByPoints(picture.file, fit, placed.resampling);
        tell(notify, fitNotice(fit, false));
        tell(notify, warped.notice);
        opened.source = std::move(warped.source);
        opened.facts.edges = warped.edges;
    }
    // The fit is moved only now, after both notices have read it.
    opened.pointFit = std::move(fit);
    // The cut-out comes last and works on whichever result was made, placed as it is or warped.
    if (placed.area) cutOut(opened, areaEdges(*placed.area), picture.file);
    return opened;
}

// Converted corners are set first and replaced only when the mosaic brings its own edges.
OpenedSource openSheets(const Sheets& sheets, const Placement& placement, const Notify& notify) {
    OpenedSource opened;
    if (const auto* inCrs = std::get_if<CornersInCrs>(&placement)) opened.facts.edges = areaEdges(*inCrs);
    SheetsPicture mosaic = openSheetsArea(sheets, placement);
    tell(notify, mosaic.notice);
    opened.source = std::move(mosaic.source);
    if (mosaic.edges) opened.facts.edges = mosaic.edges;
    opened.facts.covered = mosaic.covered;
    return opened;
}

// openPackageArea chooses between a cut-out and a whole warp; edges and covered come from its
// result.
OpenedSource openPackage(const TilePackage& package, const Placement& placement, const Notify& notify) {
    CroppedPicture area = openPackageArea(package, placement);
    tell(notify, area.picture.notice);
    OpenedSource opened;
    opened.source = std::move(area.picture.source);
    opened.facts.edges = area.picture.edges;
    opened.facts.covered = area.covered;
    return opened;
}

// PlanOnly plans the tiles without fetching and leaves source empty, so the facts give the area's
// size at the chosen level. Otherwise the tiles are fetched, reporting to `fetching`, and the
// missing ones are kept.
OpenedSource openService(const TileService& service, const Placement& placement, const FetchReport& fetching,
                         TileFetch fetch) {
    const TileRequest request = tileRequestOf(service, placement);
    OpenedSource opened;
    if (fetch == TileFetch::PlanOnly) {
        opened.tilePlan = geoFunctions().planTiles(request);
        opened.facts = tileFactsOf(request, *opened.tilePlan);
        return opened;
    }
    TileMap map = geoFunctions().openTiles(request, fetching);
    opened.source = std::move(map.picture.source);
    opened.facts.edges = map.picture.edges;
    opened.missingTiles = map.missing;
    return opened;
}

// Faults of the name itself, found before its extension is looked at: an empty name, and a name that is
// neither a file nor a folder (a device such as /dev/zero, a pipe), which no extension makes readable.
void checkPictureName(const std::string& path) {
    // An empty name raises before stat. A name stat cannot find is let through, for the opening
    // code to report in its own way.
    if (path.empty()) throw EFOpenError::noName();
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode)) return;
    // A non-regular name with a GDAL extension raises the picture-read error; any other raises the
    // open error.
    if (isGdalExtension(pictureExtension(path))) throw EPictureRead::cannotOpen(path, "not a regular file");
    throw EFOpenError::notRegular(path);
}

// What a placement by control points opens by: each point exactly as given, whether it is in use, their
// system, the fit asked for, the resampling and the area's texts.
std::string pointsKey(const ControlPoints& placed) {
    // Each coordinate is written with %a, hexadecimal floating point, so every double is rendered
    // exactly and two keys match only for identical points.
    std::string key = placed.points.crs + '\n' + (placed.fit ? fitName(*placed.fit) : "-") + '\n' +
                      std::to_string(static_cast<int>(placed.resampling));
    char number[32];
    for (const ControlPoint& point : placed.points.points) {
        for (const double value : {point.pixelX, point.pixelY, point.x, point.y}) {
            std::snprintf(number, sizeof number, "%a ", value);
            key += number;
        }
        key += point.enabled ? "in\n" : "out\n";
    }
    // The area's texts go in, not their degrees, together with the system when the corners are in
    // another one.
    if (placed.area) {
        const auto* inCrs = std::get_if<CornersInCrs>(&*placed.area);
        const TypedCorners& typed = inCrs != nullptr ? inCrs->typed : std::get<TypedCorners>(*placed.area);
        if (inCrs != nullptr) key += inCrs->crs + '\n';
        for (const std::string& text : typed.texts) key += text + '\n';
    }
    return key;
}

}  // namespace

OpenedSource::OpenedSource() = default;
OpenedSource::OpenedSource(OpenedSource&&) noexcept = default;
OpenedSource& OpenedSource::operator=(OpenedSource&&) noexcept = default;
OpenedSource::~OpenedSource() = default;

OpenedSource open(const MapRequest& request, const Notify& notify, const FetchReport& fetching,
                  TileFetch fetch) {
    // Counted before anything can raise, so failed opens are counted too.
    ++openCount;
    const Placement& placement = request.placement;
    struct Open {
        const Placement& placement;
        const Notify& notify;
        const FetchReport& fetching;
        TileFetch fetch;

        OpenedSource operator()(const SinglePicture& picture) const {
            if (const auto* placed = std::get_if<ControlPoints>(&placement))
                return openByPoints(picture, *placed, notify);
            return openPicture(picture, placement, notify);
        }
        OpenedSource operator()(const Sheets& sheets) const { return openSheets(sheets, placement, notify); }
        OpenedSource operator()(const TilePackage& package) const {
            return openPackage(package, placement, notify);
        }
        OpenedSource operator()(const TileService& service) const {
            return openService(service, placement, fetching, fetch);
        }
    };
    // Each notice goes to the caller's callback and also into opened.notices, so they stay with
    // the result.
    std::vector<LocalizedText> notices;
    const Notify told = [&notices, &notify](const LocalizedText& notice) {
        notices.push_back(notice);
        if (notify) notify(notice);
    };
    // Open holds only references, which are used before this statement ends.
    OpenedSource opened = std::visit(Open{placement, told, fetching, fetch}, request.source);
    opened.notices = std::move(notices);
    // A PlanOnly service has no source and keeps the size tileFactsOf gave it.
    if (opened.source) {
        opened.facts.width = opened.source->width();
        opened.facts.height = opened.source->height();
    }
    return opened;
}

std::string openKey(const MapRequest& request) {
    const auto number = [](std::optional<int> value) { return value ? std::to_string(*value) : "-"; };
    const Placement& placement = request.placement;
    const auto* picture = std::get_if<SinglePicture>(&request.source);
    // A loaded picture under typed corners is keyed by its address alone, since typed corners only
    // set edges and do not change what is opened.
    if (picture != nullptr && picture->loaded != nullptr && std::holds_alternative<TypedCorners>(placement))
        return "loaded " + std::to_string(reinterpret_cast<std::uintptr_t>(picture->loaded));
    // Otherwise the key joins these parts: the source kind's index, the file, the zoom and service
    // name where present, the placement's index and resampling, and the control points.
    std::string key = std::to_string(request.source.index()) + '\n' + fileOf(request.source);
    if (const auto* package = std::get_if<TilePackage>(&request.source)) key += '\n' + number(package->zoom);
    const auto* service = std::get_if<TileService>(&request.source);
    if (service != nullptr) key += '\n' + service->source + '\n' + number(service->zoom);
    key += '\n' + std::to_string(placement.index());
    if (const auto* warp = std::get_if<Warped>(&placement))
        key += '\n' + std::to_string(static_cast<int>(warp->resampling));
    if (const auto* area = std::get_if<CutOutArea>(&placement))
        key += '\n' + std::to_string(static_cast<int>(area->resampling));
    if (const auto* placed = std::get_if<ControlPoints>(&placement)) key += '\n' + pointsKey(*placed);
    const TypedCorners* typed = typedDegreesOf(placement);
    // Typed texts go in only where they change what is opened: a service's area or a cut-out.
    if (typed != nullptr && (service != nullptr || std::holds_alternative<CutOutArea>(placement)))
        for (const std::string& text : typed->texts) key += '\n' + text;
    return key;
}

std::int64_t sourcesOpened() {
    return openCount.load();
}

// Corners in another system are converted to WGS84; corners typed in degrees are returned as they
// are.
Edges areaEdges(const std::variant<TypedCorners, CornersInCrs>& area) {
    if (const auto* inCrs = std::get_if<CornersInCrs>(&area))
        return geoFunctions().cornersToWgs84(inCrs->typed.degrees, inCrs->crs);
    return std::get<TypedCorners>(area).degrees;
}

// Any other placement leaves the service's own area.
TileRequest tileRequestOf(const TileService& service, const Placement& placement) {
    TileRequest request = service;
    if (const auto* typed = std::get_if<TypedCorners>(&placement)) request.area = areaEdges(*typed);
    if (const auto* inCrs = std::get_if<CornersInCrs>(&placement)) request.area = areaEdges(*inCrs);
    // The command line and the window only pair a service with typed corners.
    return request;
}

TilePlan tilePlanOf(const TileService& service, const Placement& placement) {
    return geoFunctions().planTiles(tileRequestOf(service, placement));
}

TileMap openTileArea(const TileService& service, const Placement& placement, const FetchReport& report) {
    return geoFunctions().openTiles(tileRequestOf(service, placement), report);
}

CroppedPicture openCutOut(const SinglePicture& picture, const CutOutArea& cut) {
    return geoFunctions().openCropped(picture.file, areaEdges(cut.area), cut.resampling);
}

std::vector<PackageLevel> packageLevelsOf(const TilePackage& package) {
    return geoFunctions().packageLevels(package.file);
}

// Without a cut-out the whole package is warped, with Bilinear unless the placement is Warped.
CroppedPicture openPackageArea(const TilePackage& package, const Placement& placement) {
    if (const auto* cut = std::get_if<CutOutArea>(&placement))
        return geoFunctions().openPackage(package.file, package.zoom, areaEdges(cut->area), cut->resampling);
    const auto* warp = std::get_if<Warped>(&placement);
    return geoFunctions().openPackage(package.file, package.zoom, std::nullopt,
                                      warp ? warp->resampling : Resampling::Bilinear);
}

// Typed corners and corners in another system leave request.cut at its default.
SheetsPicture openSheetsArea(const Sheets& sheets, const Placement& placement) {
    SheetsRequest request;
    request.sheets = sheets.files;
    if (const auto* cut = std::get_if<CutOutArea>(&placement)) {
        request.cut = SheetsCut::Cropped;
        request.area = areaEdges(cut->area);
        request.resampling = cut->resampling;
    } else if (const auto* warp = std::get_if<Warped>(&placement)) {
        request.cut = SheetsCut::Warped;
        request.resampling = warp->resampling;
    } else if (std::holds_alternative<CornersFromPicture>(placement)) {
        request.cut = SheetsCut::FromGeoreference;
    }
    return geoFunctions().openSheets(request);
}

// bmp comes first, then every GDAL extension.
std::vector<std::string_view> mapPictureExtensions() {
    std::vector<std::string_view> extensions{"bmp"};
    extensions.insert(extensions.end(), gdalExtensions().begin(), gdalExtensions().end());
    return extensions;
}

// Names without a GDAL extension go to openTileSource.
std::unique_ptr<TileSource> openPictureSource(const std::string& path) {
    checkPictureName(path);
    if (isGdalExtension(pictureExtension(path))) return geoFunctions().openSource(path);
    return openTileSource(path);
}

// The same split as openPictureSource, but it loads the whole picture; only the non-GDAL path
// reports progress.
Picture loadMapPicture(const std::string& path, const LoadProgress& progress) {
    checkPictureName(path);
    if (isGdalExtension(pictureExtension(path))) return Picture(geoFunctions().loadBitmap(path));
    return loadPictureInBands(path, progress);
}

// The name is checked first, so an empty name or a device fails here the same way as when it is
// opened.
std::optional<Georeference> readPictureCorners(const std::string& path) {
    checkPictureName(path);
    return geoFunctions().readGeoreference(path);
}

}  // namespace bmputil
