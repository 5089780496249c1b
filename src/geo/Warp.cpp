#include "geo/Warp.h"

#include <cpl_conv.h>
#include <cpl_vsi.h>
#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

#include "geo/BandReader.h"
#include "geo/Gdal.h"
#include "geo/SystemFiles.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// GDAL keeps the blocks of the warped picture and of the source in its block cache; this bounds the work
// buffers of one warped block on top of that.
constexpr const char* kWarpMemoryMegabytes = "64";

// GDAL's block cache must hold a row of warped blocks together with the source rows they are warped from,
// or blocks are warped again and again as the bands of rows are read (eight times slower with 16 MB on a map
// 13000 pixels wide). Beyond that it would only keep pixels already handed out, so it is sized by the warped
// width: about 24 MB for 13000 pixels. The cache is GDAL's one for the whole process.
constexpr GIntBig kCacheBytesPerColumn = 1920;
constexpr GIntBig kLeastCacheBytes = GIntBig{16} << 20;

void sizeBlockCache(int warpedWidth) {
    GDALSetCacheMax64(std::max(kLeastCacheBytes, GIntBig{warpedWidth} * kCacheBytesPerColumn));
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

// A null-terminated argument list for GDAL's command-line style option parsers.
class Arguments {
  public:
    explicit Arguments(std::vector<std::string> args) : args_(std::move(args)) {
        for (std::string& arg : args_) pointers_.push_back(arg.data());
        pointers_.push_back(nullptr);
    }
    char** get() { return pointers_.data(); }

  private:
    std::vector<std::string> args_;
    std::vector<char*> pointers_;
};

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
    if (!transformed && GDALGetGCPCount(source) == 0) throw EWarp::noSystem(path);
    if (!ownSystem(source, path, !transformed).empty()) return {};
    const std::optional<SystemText> prj = transformed ? prjBeside(path) : std::nullopt;
    if (!prj) throw EWarp::noSystem(path);
    systemFromText(prj->text, prj->file);  // GDAL's own complaint would not name the file
    return prj->text;
}

// A virtual dataset showing the colours of `source`'s table as red, green, blue and alpha bands.
Dataset expandedColours(GDALDatasetH source, const std::string& name) {
    const GdalErrorTrap trap;
    Arguments args({"-of", "VRT", "-expand", "rgba"});
    GDALTranslateOptions* options = GDALTranslateOptionsNew(args.get(), nullptr);
    GDALDatasetH expanded = GDALTranslate("", source, options, nullptr);
    GDALTranslateOptionsFree(options);
    if (expanded == nullptr) throw EWarp::failed(name, trap.reason("the colour table cannot be expanded"));
    return Dataset(expanded);
}

// A virtual dataset that warps `source` to EPSG:4326 block by block as it is read, with an alpha band that
// is clear where the source has no pixel.
Dataset warpedToLatLon(GDALDatasetH source, const std::string& sourceCrs, Resampling resampling,
                       const std::string& name) {
    const GdalErrorTrap trap;
    std::vector<std::string> arguments{"-of", "VRT", "-t_srs", "EPSG:4326", "-dstalpha"};
    arguments.insert(arguments.end(), {"-r", gdalName(resampling), "-wm", kWarpMemoryMegabytes});
    if (!sourceCrs.empty()) arguments.insert(arguments.end(), {"-s_srs", sourceCrs});
    Arguments args(std::move(arguments));
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(args.get(), nullptr);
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
    WarpedSource(Dataset source, Dataset expanded, Dataset warped, const std::string& name)
        : source_(std::move(source)),
          expanded_(std::move(expanded)),
          warped_(std::move(warped)),
          reader_(warped_.get(), name) {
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

  private:
    Dataset source_, expanded_, warped_;
    BandReader reader_;
    int blockHeight_ = 1;
    std::vector<std::uint8_t> rows_;
};

Georeference edgesOf(GDALDatasetH warped, const std::string& name) {
    const GdalErrorTrap trap;  // "EPSG:4326" is tried as WKT first, which GDAL would complain about
    GeoTransform transform{};
    if (GDALGetGeoTransform(warped, transform.data()) != CE_None)
        throw EWarp::failed(name, "the warped picture has no grid");
    return georeferenceOf(transform, "EPSG:4326", GDALGetRasterXSize(warped), GDALGetRasterYSize(warped),
                          name);
}

}  // namespace

WarpedPicture openWarped(const std::string& path, Resampling resampling) {
    Dataset source = openRaster(path);
    const std::string sourceCrs = sourceSystem(source.get(), path);
    Dataset expanded = hasColourTable(source.get()) ? expandedColours(source.get(), path) : Dataset();
    Dataset warped = warpedToLatLon(expanded ? expanded.get() : source.get(), sourceCrs, resampling, path);
    Georeference edges = edgesOf(warped.get(), path);
    sizeBlockCache(GDALGetRasterXSize(warped.get()));
    auto tiles =
        std::make_unique<WarpedSource>(std::move(source), std::move(expanded), std::move(warped), path);
    return WarpedPicture{std::move(tiles), std::move(edges)};
}

}  // namespace bmputil
