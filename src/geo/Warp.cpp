#include "geo/Warp.h"

#include "geo/WarpArea.h"

#include <cpl_conv.h>
#include <cpl_string.h>
#include <cpl_vsi.h>
#include <gdal_alg.h>
#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "geo/BandReader.h"
#include "geo/Crs.h"
#include "geo/CutShort.h"
#include "geo/Gdal.h"
#include "geo/SystemFiles.h"
#include "support/EngineTexts.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// GDAL keeps the blocks of the warped picture and of the source in its block cache; this bounds the work
// buffers of one warped block on top of that.
constexpr const char* kWarpMemoryMegabytes = "64";

// The warp kernel shares each block's rows out to a thread per core. Each row's pixels are computed alone
// as on one thread, so the pixels do not change.
constexpr const char* kWarpThreads = "NUM_THREADS=ALL_CPUS";

bool hasColourTable(GDALDatasetH dataset) {
    return GDALGetRasterCount(dataset) >= 1 &&
           GDALGetRasterColorTable(GDALGetRasterBand(dataset, 1)) != nullptr;
}

bool hasTransform(GDALDatasetH dataset) {
    GeoTransform transform{};
    return GDALGetGeoTransform(dataset, transform.data()) == CE_None;
}

// The source's coordinate system for the warp's -s_srs: empty when the dataset names its own. A world file
// leaves it to the .prj beside the picture, which GDAL's drivers do not read.
std::string sourceSystem(GDALDatasetH source, const std::string& path) {
    const bool transformed = hasTransform(source);
    if (!transformed && GDALGetGCPCount(source) == 0) {
        checkWorldFiles(path);
        throw EWarp::noSystem(path);
    }
    if (!ownSystem(source, path, !transformed).empty()) return {};
    const std::optional<SystemText> prj = transformed ? prjBeside(path) : std::nullopt;
    if (!prj) throw EWarp::noSystem(path);
    systemFromText(prj->text, prj->file);  // GDAL's own complaint would not name the file
    return prj->text;
}

// A virtual dataset of `source` made by gdal_translate's `arguments`, keeping its placement.
Dataset translated(GDALDatasetH source, const std::vector<std::string>& arguments, const std::string& name,
                   const char* fallback) {
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList args = argumentList(arguments);
    args.InsertString(0, "VRT");
    args.InsertString(0, "-of");
    GDALTranslateOptions* options = GDALTranslateOptionsNew(args.List(), nullptr);
    GDALDatasetH made = GDALTranslate("", source, options, nullptr);
    GDALTranslateOptionsFree(options);
    if (made == nullptr) throw EWarp::failed(name, trap.reason(fallback));
    return Dataset(made);
}

// What the warp reads of the source: a colour table's colours as red, green, blue and alpha bands, so that
// resampling mixes colours, not indices; a last band that GDAL does not call alpha (near-infrared, or
// undefined) left out, with a notice, since the warp would carry it as a colour or as transparency.
struct WarpInput {
    Dataset between;  // empty when the source is warped as it is
    std::optional<LocalizedText> notice;
};

WarpInput warpInput(GDALDatasetH source, const std::string& name) {
    const int bands = GDALGetRasterCount(source);
    if (bands > 4) throw EPictureRead::tooManyBands(name, bands);
    if (hasColourTable(source))
        return {translated(source, {"-expand", "rgba"}, name, "the colour table cannot be expanded"), {}};
    if ((bands != 2 && bands != 4) ||
        GDALGetRasterColorInterpretation(GDALGetRasterBand(source, bands)) == GCI_AlphaBand)
        return {};
    std::vector<std::string> kept;
    for (int band = 1; band < bands; ++band) kept.insert(kept.end(), {"-b", std::to_string(band)});
    return {translated(source, kept, name, "the bands cannot be chosen"),
            engineText(EngineText::LastBandLeftOut, {name, std::to_string(bands)})};
}

// EPSG:4326 with its longitudes from 0 to 360 instead of from −180 to 180.
constexpr const char* kLongitudesPast180 = "+proj=longlat +datum=WGS84 +lon_wrap=180 +no_defs";

// Where the map lies against the antimeridian and the poles, from its outline carried to latitude and
// longitude. GDAL suggests a grid from −180 to 180 for a map across the antimeridian, one or two rows high;
// and around a pole every longitude is the map's, so no grid of latitude and longitude fits it.
struct Outline {
    bool across180 = false;
    bool poleInside = false;
};

Outline outlineOf(GDALDatasetH source, const std::string& sourceCrs, const std::string& name) {
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList options;
    options.AddNameValue("DST_SRS", "EPSG:4326");
    if (!sourceCrs.empty()) options.AddNameValue("SRC_SRS", sourceCrs.c_str());
    void* transformer = GDALCreateGenImgProjTransformer2(source, nullptr, options.List());
    if (transformer == nullptr) throw EWarp::failed(name, trap.reason("GDAL cannot reproject it"));
    const double width = GDALGetRasterXSize(source), height = GDALGetRasterYSize(source);
    constexpr int kSteps = 64;  // points along each edge
    std::vector<double> x, y;
    for (int i = 0; i < kSteps; ++i) x.push_back(width * i / kSteps), y.push_back(0.0);
    for (int i = 0; i < kSteps; ++i) x.push_back(width), y.push_back(height * i / kSteps);
    for (int i = 0; i < kSteps; ++i) x.push_back(width * (kSteps - i) / kSteps), y.push_back(height);
    for (int i = 0; i < kSteps; ++i) x.push_back(0.0), y.push_back(height * (kSteps - i) / kSteps);
    std::vector<double> z(x.size(), 0.0);
    std::vector<int> done(x.size(), 0);
    GDALGenImgProjTransform(transformer, FALSE, static_cast<int>(x.size()), x.data(), y.data(), z.data(),
                            done.data());
    Outline outline;
    // A step of more than half a turn between neighbouring points of the outline is a step across ±180.
    for (std::size_t i = 0; i < x.size(); ++i) {
        const std::size_t next = (i + 1) % x.size();
        if (done[i] && done[next] && std::fabs(x[next] - x[i]) > 180.0) outline.across180 = true;
    }
    double poleX[2] = {0.0, 0.0}, poleY[2] = {90.0, -90.0}, poleZ[2] = {0.0, 0.0};
    int found[2] = {0, 0};
    GDALGenImgProjTransform(transformer, TRUE, 2, poleX, poleY, poleZ, found);
    for (int i = 0; i < 2; ++i)
        if (found[i] && poleX[i] >= 0.0 && poleX[i] <= width && poleY[i] >= 0.0 && poleY[i] <= height)
            outline.poleInside = true;
    GDALDestroyGenImgProjTransformer(transformer);
    return outline;
}

// A virtual dataset that warps `source` to EPSG:4326 block by block as it is read, with an alpha band that
// is clear where the source has no pixel.
Dataset warpedToLatLon(GDALDatasetH source, const std::string& sourceCrs, Resampling resampling,
                       const std::string& name, const std::vector<std::string>& grid = {}) {
    // A whole map takes the grid GDAL suggests, which depends on where its outline lies; an area brings its
    // own grid.
    const char* target = "EPSG:4326";
    if (grid.empty()) {
        const Outline outline = outlineOf(source, sourceCrs, name);
        if (outline.poleInside) throw EWarp::poleInside(name);
        if (outline.across180) target = kLongitudesPast180;
    }
    const GdalErrorAndDataWarningTrap trap;
    std::vector<std::string> arguments{"-of", "VRT", "-t_srs", target, "-dstalpha"};
    arguments.insert(arguments.end(), grid.begin(), grid.end());
    arguments.insert(arguments.end(),
                     {"-r", gdalName(resampling), "-wm", kWarpMemoryMegabytes, "-wo", kWarpThreads});
    if (!sourceCrs.empty()) arguments.insert(arguments.end(), {"-s_srs", sourceCrs});
    CPLStringList args = argumentList(arguments);
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(args.List(), nullptr);
    GDALDatasetH warped = GDALWarp("", nullptr, 1, &source, options, nullptr);
    GDALWarpAppOptionsFree(options);
    if (warped == nullptr) throw EWarp::failed(name, trap.reason("GDAL cannot reproject it"));
    return Dataset(warped);
}

// The warped picture, band by band. It holds the datasets the warped one reads from, released after it.
// Each row of the warped dataset's blocks is read in one piece: GDAL computes a block's pixels of every band
// at once from a window of the source, and a row of blocks read twice in parts would have to stay cached
// with its source rows in between, or be warped again.
class WarpedSource final : public TileSource {
  public:
    // Samples that are not bytes are stretched by the range of `rangesFrom`, the dataset that was warped.
    WarpedSource(Dataset source, Dataset between, Dataset warped, GDALDatasetH rangesFrom,
                 const std::string& name)
        : source_(std::move(source)),
          between_(std::move(between)),
          warped_(std::move(warped)),
          reader_(warped_.get(), name, rangesFrom) {
        int blockWidth = 0;
        GDALGetBlockSize(GDALGetRasterBand(warped_.get(), 1), &blockWidth, &blockHeight_);
        blockHeight_ = std::max(blockHeight_, 1);
    }

    int width() const override { return reader_.width(); }
    int height() const override { return reader_.height(); }

    SourceBand band(int top, int count) override {
        if (count <= 0) return SourceBand{top, 0, nullptr, 0};
        const std::size_t stride = static_cast<std::size_t>(reader_.width()) * 3;
        // Bands only ever get shorter (the last row of tiles); the buffer is kept, as shrinking it would
        // copy the band and hold two for a moment.
        if (rows_.size() < stride * static_cast<std::size_t>(count))
            rows_.resize(stride * static_cast<std::size_t>(count));
        for (int y = top; y < top + count;) {
            const int next = std::min(top + count, (y / blockHeight_ + 1) * blockHeight_);
            reader_.read(y, next - y, rows_.data() + static_cast<std::size_t>(y - top) * stride,
                         static_cast<std::ptrdiff_t>(stride));
            y = next;
        }
        return SourceBand{top, count, rows_.data(), static_cast<std::ptrdiff_t>(stride)};
    }

    void checkBand() const override {}  // GDAL's read errors are raised by band itself

  private:
    Dataset source_, between_, warped_;
    BandReader reader_;
    int blockHeight_ = 1;
    std::vector<std::uint8_t> rows_;
};

Georeference edgesOf(GDALDatasetH warped, const std::string& name) {
    const GdalErrorAndDataWarningTrap
        trap;  // "EPSG:4326" is tried as WKT first, which GDAL would complain about
    GeoTransform transform{};
    if (GDALGetGeoTransform(warped, transform.data()) != CE_None)
        throw EWarp::failed(name, "the warped picture has no grid");
    return georeferenceOf(transform, "EPSG:4326", GDALGetRasterXSize(warped), GDALGetRasterYSize(warped),
                          name);
}

}  // namespace

std::unique_ptr<TileSource> warpedSource(Dataset source, Dataset between, Dataset warped,
                                         GDALDatasetH rangesFrom, const std::string& name) {
    return std::make_unique<WarpedSource>(std::move(source), std::move(between), std::move(warped),
                                          rangesFrom, name);
}

const char* gdalName(Resampling resampling) {
    switch (resampling) {
        case Resampling::Nearest:
            return "near";
        case Resampling::Bilinear:
            return "bilinear";
        case Resampling::Cubic:
            return "cubic";
        case Resampling::Lanczos:
            return "lanczos";
    }
    return "bilinear";
}

WarpedPicture openWarped(const std::string& path, Resampling resampling) {
    return warpWhole(openRaster(path), path, resampling);
}

WarpedPicture warpWhole(Dataset source, const std::string& path, Resampling resampling) {
    checkBacked(path, source.get());
    const std::string sourceCrs = sourceSystem(source.get(), path);
    WarpInput input = warpInput(source.get(), path);
    GDALDatasetH warpedFrom = input.between ? input.between.get() : source.get();
    Dataset warped = warpedToLatLon(warpedFrom, sourceCrs, resampling, path);
    const Edges edges = edgesOf(warped.get(), path);
    sizeBlockCacheForWarp(GDALGetRasterXSize(warped.get()));
    auto tiles = std::make_unique<WarpedSource>(std::move(source), std::move(input.between),
                                                std::move(warped), warpedFrom, path);
    return WarpedPicture{std::move(tiles), edges, std::move(input.notice)};
}

WarpedPicture warpOverArea(Dataset source, const std::string& name, const Edges& area, int width, int height,
                           Resampling resampling, const std::string& sourceCrs) {
    const auto number = [](double value) {
        char text[40];
        std::snprintf(text, sizeof text, "%.17g", value);
        return std::string(text);
    };
    WarpInput input = warpInput(source.get(), name);
    GDALDatasetH warpedFrom = input.between ? input.between.get() : source.get();
    Dataset warped = warpedToLatLon(warpedFrom, sourceCrs, resampling, name,
                                    {"-te", number(area.left), number(area.bottom), number(area.right),
                                     number(area.top), "-ts", std::to_string(width), std::to_string(height)});
    const Edges edges = edgesOf(warped.get(), name);
    sizeBlockCacheForWarp(width);
    auto tiles = std::make_unique<WarpedSource>(std::move(source), std::move(input.between),
                                                std::move(warped), warpedFrom, name);
    return WarpedPicture{std::move(tiles), edges, std::move(input.notice)};
}

}  // namespace bmputil
