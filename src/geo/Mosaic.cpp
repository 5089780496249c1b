#include "geo/Mosaic.h"

#include <cpl_minixml.h>
#include <cpl_string.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <utility>

#include "geo/Crs.h"
#include "geo/Gdal.h"
#include "geo/GdalView.h"
#include "geo/Georeference.h"
#include "geo/SystemFiles.h"
#include "geo/WarpArea.h"
#include "picture/Picture.h"
#include "support/Exceptions.h"
#include "support/TextBytes.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// The datasets a mosaic reads through, each of which may read from those before it: closed in the reverse
// order of their making.
class DatasetChain {
  public:
    DatasetChain() = default;
    DatasetChain(DatasetChain&&) = default;
    DatasetChain& operator=(DatasetChain&&) = delete;
    ~DatasetChain() {
        while (!datasets_.empty()) datasets_.pop_back();
    }

    GDALDatasetH add(Dataset dataset) {
        datasets_.push_back(std::move(dataset));
        return datasets_.back().get();
    }

  private:
    std::vector<Dataset> datasets_;
};

// A source over the mosaic, which keeps the datasets the mosaic reads through until it is gone.
class ChainedSource final : public TileSource {
  public:
    ChainedSource(DatasetChain chain, std::unique_ptr<TileSource> inner)
        : chain_(std::move(chain)), inner_(std::move(inner)) {}

    int width() const override { return inner_->width(); }
    int height() const override { return inner_->height(); }
    SourceBand band(int top, int count) override { return inner_->band(top, count); }
    void checkBand() const override { inner_->checkBand(); }

  private:
    DatasetChain chain_;  // closed after the source that reads through it
    std::unique_ptr<TileSource> inner_;
};

// A null-terminated argument list for GDAL's command-line style option parsers.
bool isVrtName(const std::string& path) {
    return equalsIgnoringCase(pictureExtension(path), "vrt");
}

[[noreturn]] void refuseVrt(const std::string& vrt, const std::string& why) {
    throw EPictureRead::cannotOpen(vrt, why);
}

std::string textOf(const CPLXMLNode* element) {
    for (const CPLXMLNode* child = element->psChild; child != nullptr; child = child->psNext)
        if (child->eType == CXT_Text) return child->pszValue;
    return {};
}

// A .vrt may only place pictures: every source a local picture file that opens as the kind its name says
// (another .vrt is none), no reprojection, pixel function or other dataset inside it. Outside input must
// not choose what is read, nor what code runs.
void checkVrtNodes(const CPLXMLNode* node, const fs::path& folder, const std::string& vrt) {
    for (; node != nullptr; node = node->psNext) {
        if (node->eType != CXT_Element) continue;
        const std::string_view name = node->pszValue;
        if ((name == "VRTDataset" || name == "VRTRasterBand") &&
            CPLGetXMLValue(node, "subClass", nullptr) != nullptr)
            refuseVrt(vrt, "it does more than place pictures (" + std::string(name) + " subClass " +
                               CPLGetXMLValue(node, "subClass", "") + ")");
        if (name == "SourceDataset" || name == "PixelFunctionType" || name == "PixelFunctionCode")
            refuseVrt(vrt, "it does more than place pictures (" + std::string(name) + ")");
        if (name == "SourceFilename") {
            const std::string source = textOf(node);
            const bool relative = std::string_view(CPLGetXMLValue(node, "relativeToVRT", "0")) == "1";
            const fs::path path =
                relative && !fs::path(source).is_absolute() ? folder / source : fs::path(source);
            std::string reason;
            if (source.empty() || !isPlainFile(path.string()) || !openPictureFile(path.string(), reason))
                refuseVrt(vrt, "its source " + source + " is not a local picture file" +
                                   (reason.empty() ? "" : " (" + reason + ")"));
            continue;
        }
        checkVrtNodes(node->psChild, folder, vrt);
    }
}

struct XmlCloser {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};

// The .vrt at `path`, opened only as a VRT once its sources are checked.
Dataset openVrt(const std::string& path) {
    useGdal();
    if (!isPlainFile(path)) {
        std::string reason;
        (void)openFileAs(path, nullptr, reason);  // why it is not a local regular file
        throw EPictureRead::cannotOpen(path, reason.empty() ? "not a regular file" : reason);
    }
    {
        const GdalErrorAndDataWarningTrap trap;
        const std::unique_ptr<CPLXMLNode, XmlCloser> tree(CPLParseXMLFile(path.c_str()));
        const CPLXMLNode* root = tree ? CPLGetXMLNode(tree.get(), "=VRTDataset") : nullptr;
        if (root == nullptr) refuseVrt(path, trap.reason("not a VRT file"));
        const fs::path folder = fs::absolute(fs::path(path)).parent_path();
        checkVrtNodes(root, folder, path);
    }
    static constexpr std::array<const char*, 2> kVrt{"VRT", nullptr};
    std::string reason;
    Dataset dataset = openFileAs(path, kVrt.data(), reason);
    if (!dataset) throw EPictureRead::cannotOpen(path, reason);
    return dataset;
}

Dataset openSheet(const std::string& path) {
    return isVrtName(path) ? openVrt(path) : openRaster(path);
}

// The sheet's transform, which must place it north-up: the VRT builder leaves out any other.
void checkPlacement(GDALDatasetH sheet, const std::string& path) {
    const GdalErrorAndDataWarningTrap trap;
    GeoTransform transform{};
    if (GDALGetGeoTransform(sheet, transform.data()) != CE_None) throw EGeoreference::none(path);
    if (transform[2] != 0.0 || transform[4] != 0.0 || !(transform[1] > 0.0) || !(transform[5] < 0.0))
        throw EGeoreference::notNorthUp(path);
}

// The sheet's coordinate system: its own, or the .prj beside it; none when it names none.
std::optional<OGRSpatialReference> systemOf(GDALDatasetH sheet, const std::string& path) {
    const GdalErrorAndDataWarningTrap trap;
    if (const std::string own = ownSystem(sheet, path, false); !own.empty()) return systemFromText(own, path);
    if (const std::optional<SystemText> prj = prjBeside(path)) return systemFromText(prj->text, prj->file);
    return std::nullopt;
}

// A sheet that names no system is taken as WGS84 latitude and longitude, as its georeference is.
OGRSpatialReference orWgs84(const std::optional<OGRSpatialReference>& system) {
    return system ? *system : wgs84();
}

bool sameSystem(const OGRSpatialReference& a, const OGRSpatialReference& b) {
    const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", "CRITERION=EQUIVALENT", nullptr};
    return a.IsSame(&b, options) != 0;
}

std::string wktOf(const OGRSpatialReference& system) {
    char* text = nullptr;
    const char* options[] = {"FORMAT=WKT2_2018", nullptr};
    system.exportToWkt(&text, options);
    std::string wkt = text != nullptr ? text : "";
    CPLFree(text);
    return wkt;
}

// The sheet as red, green, blue and alpha bytes, so that every sheet of the mosaic has the same bands: a
// colour table expanded, grey repeated, the alpha the sheet's mask (its alpha band, its no-data value, or
// opaque), samples that are not bytes stretched by each band's range. A last band that is not alpha is left
// out, as the warp does.
GDALDatasetH asRgba(DatasetChain& chain, GDALDatasetH sheet, const std::string& path) {
    const int bands = GDALGetRasterCount(sheet);
    if (bands > 4) throw EPictureRead::tooManyBands(path, bands);
    if (bands == 0) throw EPictureRead::notRgb(path);
    GDALRasterBandH first = GDALGetRasterBand(sheet, 1);
    std::vector<std::string> args{"-of", "VRT"};
    if (GDALGetRasterColorTable(first) != nullptr) {
        args.insert(args.end(), {"-expand", "rgba"});
    } else {
        const bool colour = bands >= 3;
        args.insert(args.end(),
                    {"-b", "1", "-b", colour ? "2" : "1", "-b", colour ? "3" : "1", "-b", "mask"});
        if (GDALGetRasterDataType(first) != GDT_Byte)
            args.insert(args.end(), {"-ot", "Byte", "-scale_1", "-scale_2", "-scale_3"});
    }
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList arguments = argumentList(args);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.List(), nullptr);
    GDALDatasetH rgba = GDALTranslate("", sheet, options, nullptr);
    GDALTranslateOptionsFree(options);
    if (rgba == nullptr) throw EPictureRead::cannotDecode(path, trap.reason("the bands cannot be read"));
    const GDALColorInterp interps[] = {GCI_RedBand, GCI_GreenBand, GCI_BlueBand, GCI_AlphaBand};
    for (int band = 1; band <= 4; ++band)
        GDALSetRasterColorInterpretation(GDALGetRasterBand(rgba, band), interps[band - 1]);
    return chain.add(Dataset(rgba));
}

// The RGBA sheet reprojected into the mosaic's system `target`, clear where it has no pixel.
GDALDatasetH reprojected(DatasetChain& chain, GDALDatasetH rgba, const std::string& path,
                         const std::string& target, Resampling resampling) {
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList arguments =
        argumentList({"-of", "VRT", "-t_srs", target, "-r", gdalName(resampling), "-dstalpha"});
    GDALWarpAppOptions* options = GDALWarpAppOptionsNew(arguments.List(), nullptr);
    GDALDatasetH warped = GDALWarp("", nullptr, 1, &rgba, options, nullptr);
    GDALWarpAppOptionsFree(options);
    if (warped == nullptr) throw EWarp::failed(path, trap.reason("GDAL cannot reproject it"));
    return chain.add(Dataset(warped));
}

std::string mosaicName(const std::vector<std::string>& sheets) {
    std::string name;
    for (const std::string& sheet : sheets) name += (name.empty() ? "" : ", ") + sheet;
    return name;
}

// A sheet the VRT builder can take as it is: bytes without a colour table, every pixel opaque (no alpha
// band, no no-data value), in a system it names itself.
bool isPlain(GDALDatasetH sheet, const std::string& path) {
    const int bands = GDALGetRasterCount(sheet);
    if (bands != 1 && bands != 3) return false;
    for (int band = 1; band <= bands; ++band) {
        GDALRasterBandH handle = GDALGetRasterBand(sheet, band);
        if (GDALGetRasterDataType(handle) != GDT_Byte || GDALGetRasterColorTable(handle) != nullptr ||
            GDALGetMaskFlags(handle) != GMF_ALL_VALID)
            return false;
    }
    return !ownSystem(sheet, path, false).empty();
}

// The sheets' outer edges in their common system: min x, min y, max x, max y.
std::array<double, 4> extentOf(GDALDatasetH sheet) {
    GeoTransform t{};
    GDALGetGeoTransform(sheet, t.data());
    return {t[0], t[3] + GDALGetRasterYSize(sheet) * t[5], t[0] + GDALGetRasterXSize(sheet) * t[1], t[3]};
}

// Whether the sheets together cover the whole rectangle around them: every cell between their edges lies
// in one of them.
bool coverTheirExtent(const std::vector<GDALDatasetH>& sheets) {
    std::vector<std::array<double, 4>> extents;
    std::vector<double> xs, ys;
    for (GDALDatasetH sheet : sheets) {
        extents.push_back(extentOf(sheet));
        xs.insert(xs.end(), {extents.back()[0], extents.back()[2]});
        ys.insert(ys.end(), {extents.back()[1], extents.back()[3]});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const double x = (xs[i] + xs[i + 1]) / 2, y = (ys[j] + ys[j + 1]) / 2;
            if (xs[i + 1] - xs[i] <= 0.0 || ys[j + 1] - ys[j] <= 0.0) continue;
            const bool inside = std::any_of(extents.begin(), extents.end(), [x, y](const auto& e) {
                return x > e[0] && x < e[2] && y > e[1] && y < e[3];
            });
            if (!inside) return false;
        }
    return true;
}

Dataset builtVrt(std::vector<GDALDatasetH> sheets, std::vector<std::string> arguments,
                 const std::vector<std::string>& paths) {
    const GdalErrorAndDataWarningTrap trap;
    arguments.insert(arguments.begin(), {"-resolution", "highest"});
    CPLStringList args = argumentList(arguments);
    GDALBuildVRTOptions* options = GDALBuildVRTOptionsNew(args.List(), nullptr);
    GDALDatasetH mosaic =
        GDALBuildVRT("", static_cast<int>(sheets.size()), sheets.data(), nullptr, options, nullptr);
    GDALBuildVRTOptionsFree(options);
    if (mosaic == nullptr)
        throw EWarp::failed(mosaicName(paths), trap.reason("GDAL cannot mosaic the sheets"));
    return Dataset(mosaic);
}

// The mosaic of the sheets, in the first sheet's system, at the finest resolution among them. Sheets that
// are all plain and in one system are mosaicked as they are (with an alpha band only when they leave gaps);
// any other are first made red, green, blue and alpha, so that the builder finds the same bands in each and
// shows a sheet only where it is opaque.
Dataset mosaicOf(DatasetChain& chain, const std::vector<std::string>& paths, Resampling resampling) {
    std::vector<GDALDatasetH> opened;
    std::vector<std::optional<OGRSpatialReference>> systems;
    bool plain = true;
    for (const std::string& path : paths) {
        GDALDatasetH sheet = chain.add(openSheet(path));
        checkPlacement(sheet, path);
        systems.push_back(systemOf(sheet, path));
        opened.push_back(sheet);
        plain = plain && isPlain(sheet, path) &&
                GDALGetRasterCount(sheet) == GDALGetRasterCount(opened.front()) &&
                sameSystem(orWgs84(systems.back()), orWgs84(systems.front()));
    }
    const std::optional<OGRSpatialReference>& mosaicSystem = systems.front();
    if (plain) {
        Dataset mosaic = builtVrt(
            opened,
            coverTheirExtent(opened) ? std::vector<std::string>{} : std::vector<std::string>{"-addalpha"},
            paths);
        return mosaic;
    }
    std::vector<GDALDatasetH> sheets;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const std::string& path = paths[i];
        const std::optional<OGRSpatialReference>& system = systems[i];
        GDALDatasetH rgba = asRgba(chain, opened[i], path);
        if (i > 0 && !sameSystem(orWgs84(system), orWgs84(mosaicSystem))) {
            if (!system) throw EWarp::noSystem(path);
            OGRSpatialReference own(*system);
            GDALSetSpatialRef(rgba, OGRSpatialReference::ToHandle(&own));
            rgba = reprojected(chain, rgba, path, wktOf(orWgs84(mosaicSystem)), resampling);
        }
        // The same system object on every sheet, which the VRT builder asks of the sheets it mosaics.
        OGRSpatialReference common = orWgs84(mosaicSystem);
        GDALSetSpatialRef(rgba, OGRSpatialReference::ToHandle(&common));
        sheets.push_back(rgba);
    }
    Dataset mosaic = builtVrt(sheets, {}, paths);
    if (!mosaicSystem) GDALSetSpatialRef(mosaic.get(), nullptr);
    return mosaic;
}

}  // namespace

SheetsPicture openSheets(const SheetsRequest& request) {
    if (request.cut == SheetsCut::Cropped &&
        !(request.area.top > request.area.bottom && request.area.right > request.area.left))
        throw EGeoreference::noArea(mosaicName(request.sheets));
    DatasetChain chain;
    const std::string name = mosaicName(request.sheets);
    Dataset mosaic = request.sheets.size() == 1 ? openVrt(request.sheets.front())
                                                : mosaicOf(chain, request.sheets, request.resampling);
    SheetsPicture picture;
    switch (request.cut) {
        case SheetsCut::AsTyped:
            picture.source = gdalSourceOf(std::move(mosaic), name);
            break;
        case SheetsCut::FromGeoreference: {
            GeoTransform transform{};
            if (GDALGetGeoTransform(mosaic.get(), transform.data()) != CE_None)
                throw EGeoreference::none(name);
            const std::optional<OGRSpatialReference> system =
                request.sheets.size() == 1 ? systemOf(mosaic.get(), name) : std::nullopt;
            const OGRSpatialReference* own = OGRSpatialReference::FromHandle(GDALGetSpatialRef(mosaic.get()));
            const std::string wkt = own != nullptr ? wktOf(*own) : system ? wktOf(*system) : std::string();
            const Georeference placed = georeferenceOf(transform, wkt, GDALGetRasterXSize(mosaic.get()),
                                                       GDALGetRasterYSize(mosaic.get()), name);
            picture.edges = static_cast<const Edges&>(placed);
            picture.notice = placed.notice;
            picture.source = gdalSourceOf(std::move(mosaic), name);
            break;
        }
        case SheetsCut::Warped: {
            WarpedPicture warped = warpWhole(std::move(mosaic), name, request.resampling);
            picture.edges = warped.edges;
            picture.notice = std::move(warped.notice);
            picture.source = std::move(warped.source);
            break;
        }
        case SheetsCut::Cropped: {
            CroppedPicture cropped = cropDataset(std::move(mosaic), name, request.area, request.resampling);
            picture.edges = cropped.picture.edges;
            picture.notice = std::move(cropped.picture.notice);
            picture.covered = cropped.covered;
            picture.source = std::move(cropped.picture.source);
            break;
        }
    }
    picture.source = std::make_unique<ChainedSource>(std::move(chain), std::move(picture.source));
    return picture;
}

}  // namespace bmputil
