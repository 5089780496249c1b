#include "geo/Mosaic.h"

#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_utils.h>
#include <ogr_spatialref.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string_view>
#include <utility>

#include "geo/Crop.h"
#include "geo/Crs.h"
#include "geo/Gdal.h"
#include "geo/GdalView.h"
#include "geo/Georeference.h"
#include "geo/SheetList.h"
#include "geo/SystemFiles.h"
#include "geo/WarpArea.h"
#include "picture/Picture.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"
#include "support/TextBytes.h"

namespace bmputil {
namespace {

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

bool isVrtName(const std::string& path) {
    return equalsIgnoringCase(pictureExtension(path), "vrt");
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

// A number as GDAL's option parsers read it back, to the last bit and whatever the locale.
std::string exactText(double value) {
    std::array<char, 32> text{};
    const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), error == std::errc() ? end : text.data());
}

// A grid in the mosaic's system: its outer edges (min x, min y, max x, max y) and its pixel size.
struct Grid {
    std::array<double, 4> extent{};
    double xRes = 0, yRes = 0;
};

std::vector<std::string> gridArguments(const Grid& grid) {
    return {"-te",
            exactText(grid.extent[0]),
            exactText(grid.extent[1]),
            exactText(grid.extent[2]),
            exactText(grid.extent[3]),
            "-tr",
            exactText(grid.xRes),
            exactText(grid.yRes)};
}

// The sheet's outer edges and pixel size in its own system.
Grid gridOf(GDALDatasetH sheet) {
    GeoTransform t{};
    GDALGetGeoTransform(sheet, t.data());
    return {{t[0], t[3] + GDALGetRasterYSize(sheet) * t[5], t[0] + GDALGetRasterXSize(sheet) * t[1], t[3]},
            t[1],
            -t[5]};
}

// The grid gdalwarp would pick for the RGBA sheet reprojected into the system `target`.
Grid warpedGridOf(GDALDatasetH rgba, const std::string& path, const std::string& target) {
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList options = argumentList({"DST_SRS=" + target});
    void* transformer = GDALCreateGenImgProjTransformer2(rgba, nullptr, options.List());
    if (transformer == nullptr) throw EWarp::failed(path, trap.reason("GDAL cannot reproject it"));
    GeoTransform t{};
    int width = 0, height = 0;
    std::array<double, 4> extent{};
    const CPLErr error = GDALSuggestedWarpOutput2(rgba, GDALGenImgProjTransform, transformer, t.data(),
                                                  &width, &height, extent.data(), 0);
    GDALDestroyGenImgProjTransformer(transformer);
    if (error != CE_None) throw EWarp::failed(path, trap.reason("GDAL cannot reproject it"));
    return {extent, t[1], -t[5]};
}

// `grid` widened to whole pixels of the lattice that starts at the corner (x, y) with the pixel size of
// `lattice`.
Grid snapped(const Grid& grid, double x, double y, const Grid& lattice) {
    const double left = x + std::floor((grid.extent[0] - x) / lattice.xRes) * lattice.xRes;
    const double right = x + std::ceil((grid.extent[2] - x) / lattice.xRes) * lattice.xRes;
    const double top = y - std::floor((y - grid.extent[3]) / lattice.yRes) * lattice.yRes;
    const double bottom = y - std::ceil((y - grid.extent[1]) / lattice.yRes) * lattice.yRes;
    return {{left, bottom, right, top}, lattice.xRes, lattice.yRes};
}

// The RGBA sheet reprojected into the mosaic's system `target` on `grid`, a part of the mosaic's own grid,
// so that the mosaic takes its pixels as they are: resampled once, where gdalwarp puts them. Clear where
// it has no pixel.
GDALDatasetH reprojected(DatasetChain& chain, GDALDatasetH rgba, const std::string& path,
                         const std::string& target, Resampling resampling, const Grid& grid) {
    const GdalErrorAndDataWarningTrap trap;
    const auto pixels = [](double length, double size) { return std::to_string(std::lround(length / size)); };
    std::vector<std::string> args{"-of",       "VRT", "-t_srs", target, "-r", gdalName(resampling),
                                  "-dstalpha", "-te"};
    for (double edge : grid.extent) args.push_back(exactText(edge));
    args.insert(args.end(), {"-ts", pixels(grid.extent[2] - grid.extent[0], grid.xRes),
                             pixels(grid.extent[3] - grid.extent[1], grid.yRes)});
    CPLStringList arguments = argumentList(args);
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

// A sheet ready to be mosaicked: placed, with its name for errors and its coordinate system.
struct PlacedSheet {
    GDALDatasetH dataset = nullptr;
    std::string name;
    std::optional<OGRSpatialReference> system;
    bool namesSystem = false;  // the dataset carries its system itself
};

// A sheet the VRT builder can take as it is: bytes without a colour table, every pixel opaque (no alpha
// band, no no-data value), in a system it names itself.
bool isPlain(const PlacedSheet& sheet) {
    const int bands = GDALGetRasterCount(sheet.dataset);
    if (bands != 1 && bands != 3) return false;
    for (int band = 1; band <= bands; ++band) {
        GDALRasterBandH handle = GDALGetRasterBand(sheet.dataset, band);
        if (GDALGetRasterDataType(handle) != GDT_Byte || GDALGetRasterColorTable(handle) != nullptr ||
            GDALGetMaskFlags(handle) != GMF_ALL_VALID)
            return false;
    }
    return sheet.namesSystem;
}

// Whether the sheets together cover the whole rectangle around them, or `grid` when given: every cell
// between their edges lies in one of them.
bool coverTheirExtent(const std::vector<GDALDatasetH>& sheets, const std::optional<Grid>& grid) {
    std::vector<std::array<double, 4>> extents;
    std::vector<double> xs, ys;
    for (GDALDatasetH sheet : sheets) {
        extents.push_back(gridOf(sheet).extent);
        xs.insert(xs.end(), {extents.back()[0], extents.back()[2]});
        ys.insert(ys.end(), {extents.back()[1], extents.back()[3]});
    }
    if (grid) {
        xs.insert(xs.end(), {grid->extent[0], grid->extent[2]});
        ys.insert(ys.end(), {grid->extent[1], grid->extent[3]});
    }
    std::sort(xs.begin(), xs.end());
    std::sort(ys.begin(), ys.end());
    for (std::size_t i = 0; i + 1 < xs.size(); ++i)
        for (std::size_t j = 0; j + 1 < ys.size(); ++j) {
            const double x = (xs[i] + xs[i + 1]) / 2, y = (ys[j] + ys[j + 1]) / 2;
            if (xs[i + 1] - xs[i] <= 0.0 || ys[j + 1] - ys[j] <= 0.0) continue;
            if (grid &&
                !(x > grid->extent[0] && x < grid->extent[2] && y > grid->extent[1] && y < grid->extent[3]))
                continue;
            const bool inside = std::any_of(extents.begin(), extents.end(), [x, y](const auto& e) {
                return x > e[0] && x < e[2] && y > e[1] && y < e[3];
            });
            if (!inside) return false;
        }
    return true;
}

// The mosaic on `grid`, or on the sheets' outer edges at the finest resolution among them.
Dataset builtVrt(std::vector<GDALDatasetH> sheets, std::vector<std::string> arguments,
                 const std::optional<Grid>& grid, const std::string& name) {
    const GdalErrorAndDataWarningTrap trap;
    const std::vector<std::string> size =
        grid ? gridArguments(*grid) : std::vector<std::string>{"-resolution", "highest"};
    arguments.insert(arguments.begin(), size.begin(), size.end());
    CPLStringList args = argumentList(arguments);
    GDALBuildVRTOptions* options = GDALBuildVRTOptionsNew(args.List(), nullptr);
    GDALDatasetH mosaic =
        GDALBuildVRT("", static_cast<int>(sheets.size()), sheets.data(), nullptr, options, nullptr);
    GDALBuildVRTOptionsFree(options);
    if (mosaic == nullptr) throw EWarp::failed(name, trap.reason("GDAL cannot mosaic the sheets"));
    return Dataset(mosaic);
}

// The sheets made red, green, blue and alpha, those in another system than the first reprojected into it
// on the mosaic's grid; and that grid when there is such a sheet or `grid` is given.
std::pair<std::vector<GDALDatasetH>, std::optional<Grid>> rgbaSheets(DatasetChain& chain,
                                                                     const std::vector<PlacedSheet>& sheets,
                                                                     Resampling resampling,
                                                                     std::optional<Grid> grid) {
    const OGRSpatialReference target = orWgs84(sheets.front().system);
    const std::string targetWkt = wktOf(target);
    std::vector<GDALDatasetH> rgba;
    std::vector<Grid> where;
    std::vector<bool> foreign;
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        throwIfStopRequested();
        const PlacedSheet& sheet = sheets[i];
        rgba.push_back(asRgba(chain, sheet.dataset, sheet.name));
        foreign.push_back(i > 0 && !sameSystem(orWgs84(sheet.system), target));
        if (foreign.back()) {
            if (!sheet.system) throw EWarp::noSystem(sheet.name);
            OGRSpatialReference own(*sheet.system);
            GDALSetSpatialRef(rgba.back(), OGRSpatialReference::ToHandle(&own));
            where.push_back(warpedGridOf(rgba.back(), sheet.name, targetWkt));
        } else {
            where.push_back(gridOf(rgba.back()));
        }
    }
    const bool anyForeign = std::find(foreign.begin(), foreign.end(), true) != foreign.end();
    if (anyForeign && !grid) {
        Grid lattice = where.front();
        for (const Grid& each : where) {
            lattice.xRes = std::min(lattice.xRes, each.xRes);
            lattice.yRes = std::min(lattice.yRes, each.yRes);
            lattice.extent = {
                std::min(lattice.extent[0], each.extent[0]), std::min(lattice.extent[1], each.extent[1]),
                std::max(lattice.extent[2], each.extent[2]), std::max(lattice.extent[3], each.extent[3])};
        }
        grid = lattice;
    }
    for (std::size_t i = 0; i < sheets.size(); ++i) {
        if (foreign[i]) {
            const Grid part = snapped(where[i], grid->extent[0], grid->extent[3], *grid);
            rgba[i] = reprojected(chain, rgba[i], sheets[i].name, targetWkt, resampling, part);
            grid->extent = {
                std::min(grid->extent[0], part.extent[0]), std::min(grid->extent[1], part.extent[1]),
                std::max(grid->extent[2], part.extent[2]), std::max(grid->extent[3], part.extent[3])};
        }
        // The same system object on every sheet, which the VRT builder asks of the sheets it mosaics.
        OGRSpatialReference common(target);
        GDALSetSpatialRef(rgba[i], OGRSpatialReference::ToHandle(&common));
    }
    return {rgba, grid};
}

// The mosaic of the sheets, in the first sheet's system, on `grid` or at the finest resolution among them.
// Sheets that are all plain and in one system are mosaicked as they are (with an alpha band only when they
// leave gaps); any other are first made red, green, blue and alpha, so that the builder finds the same
// bands in each and shows a sheet only where it is opaque.
Dataset mosaicOf(DatasetChain& chain, const std::vector<PlacedSheet>& sheets, Resampling resampling,
                 const std::optional<Grid>& grid, const std::string& name) {
    std::vector<GDALDatasetH> datasets;
    bool plain = true;
    for (const PlacedSheet& sheet : sheets) {
        datasets.push_back(sheet.dataset);
        plain = plain && isPlain(sheet) &&
                GDALGetRasterCount(sheet.dataset) == GDALGetRasterCount(sheets.front().dataset) &&
                sameSystem(orWgs84(sheet.system), orWgs84(sheets.front().system));
    }
    if (plain) {
        const bool covered = coverTheirExtent(datasets, grid);
        return builtVrt(datasets,
                        covered ? std::vector<std::string>{} : std::vector<std::string>{"-addalpha"}, grid,
                        name);
    }
    auto [rgba, rgbaGrid] = rgbaSheets(chain, sheets, resampling, grid);
    Dataset mosaic = builtVrt(rgba, {}, rgbaGrid, name);
    if (!sheets.front().system) GDALSetSpatialRef(mosaic.get(), nullptr);
    return mosaic;
}

// A view of `sheet` as GDAL's VRT builder takes it: unnamed, so that the builder reads through the sheet as
// it was opened here, instead of opening the file again by its name, with every driver and companion file,
// in a pool of its own.
GDALDatasetH unnamedView(DatasetChain& chain, GDALDatasetH sheet, const std::string& path,
                         const std::vector<std::string>& window = {}) {
    std::vector<std::string> args{"-of", "VRT"};
    args.insert(args.end(), window.begin(), window.end());
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList arguments = argumentList(args);
    GDALTranslateOptions* options = GDALTranslateOptionsNew(arguments.List(), nullptr);
    GDALDatasetH view = GDALTranslate("", sheet, options, nullptr);
    GDALTranslateOptionsFree(options);
    if (view == nullptr) throw EPictureRead::cannotDecode(path, trap.reason("the bands cannot be read"));
    return chain.add(Dataset(view));
}

// A sheet named on the command line, opened as a picture is.
PlacedSheet openedSheet(DatasetChain& chain, const std::string& path) {
    GDALDatasetH sheet = chain.add(openRaster(path));
    checkPlacement(sheet, path);
    const GdalErrorAndDataWarningTrap trap;
    return {unnamedView(chain, sheet, path), path, systemOf(sheet, path),
            !ownSystem(sheet, path, false).empty()};
}

// The system of a .vrt's grid: its SRS, or the .prj beside it.
std::optional<OGRSpatialReference> systemOf(const SheetList& list) {
    const GdalErrorAndDataWarningTrap trap;
    if (list.system) return systemFromText(*list.system, list.file);
    if (const std::optional<SystemText> prj = prjBeside(list.file))
        return systemFromText(prj->text, prj->file);
    return std::nullopt;
}

bool sameNoData(GDALRasterBandH band, const std::optional<double>& listed) {
    if (!listed) return true;
    int has = 0;
    const double own = GDALGetRasterNoDataValue(band, &has);
    return has != 0 && (own == *listed || (std::isnan(own) && std::isnan(*listed)));
}

bool sameColourTable(GDALRasterBandH band, const std::optional<std::vector<GDALColorEntry>>& listed) {
    GDALColorTableH own = GDALGetRasterColorTable(band);
    if (!listed || own == nullptr) return !listed && own == nullptr;
    if (GDALGetColorEntryCount(own) != static_cast<int>(listed->size())) return false;
    for (int i = 0; i < GDALGetColorEntryCount(own); ++i) {
        const GDALColorEntry* entry = GDALGetColorEntry(own, i);
        const GDALColorEntry& other = (*listed)[static_cast<std::size_t>(i)];
        if (entry->c1 != other.c1 || entry->c2 != other.c2 || entry->c3 != other.c3 || entry->c4 != other.c4)
            return false;
    }
    return true;
}

// What the .vrt says of the sheet's bands must be what the sheet says of them, so that drawing the sheet as
// a sheet is drawing it as the .vrt means.
void checkListedBands(GDALDatasetH sheet, const SheetList& list, const ListedSheet& listed) {
    const int bands = GDALGetRasterCount(sheet);
    if (bands != list.bands)
        refuseSheetList(list, "its source " + listed.name + " has " + std::to_string(bands) +
                                  " bands where it takes " + std::to_string(list.bands));
    for (int b = 1; b <= bands; ++b) {
        GDALRasterBandH band = GDALGetRasterBand(sheet, b);
        const auto at = static_cast<std::size_t>(b - 1);
        const std::string which = "VRTRasterBand " + std::to_string(b);
        if (GDALGetRasterDataType(band) != list.dataTypes[at])
            refuseSheetList(list, "its " + which + " is of another data type than " + listed.name);
        if (!sameNoData(band, list.noData[at]) || !sameNoData(band, listed.noData[at]))
            refuseSheetList(list, "its " + which + " gives another no-data value than " + listed.name);
        if (!sameColourTable(band, list.colourTables[at]))
            refuseSheetList(list, "its " + which + " gives another colour table than " + listed.name);
    }
    if (const std::optional<PixelWindow>& w = listed.window;
        w &&
        (w->left + w->width > GDALGetRasterXSize(sheet) || w->top + w->height > GDALGetRasterYSize(sheet)))
        refuseSheetList(list, "its SrcRect of " + listed.name + " lies outside it");
}

// The part of the sheet the .vrt shows, placed where the .vrt puts it on its grid `grid`, in `system`.
GDALDatasetH placedView(DatasetChain& chain, GDALDatasetH sheet, const ListedSheet& listed,
                        const GeoTransform& grid, const std::optional<OGRSpatialReference>& system) {
    const PixelWindow whole{0, 0, static_cast<double>(GDALGetRasterXSize(sheet)),
                            static_cast<double>(GDALGetRasterYSize(sheet))};
    const PixelWindow window = listed.window.value_or(whole);
    const PixelWindow place = listed.place.value_or(window);
    std::vector<std::string> srcwin;
    if (listed.window)
        srcwin = {"-srcwin", exactText(window.left), exactText(window.top), exactText(window.width),
                  exactText(window.height)};
    GDALDatasetH view = unnamedView(chain, sheet, listed.path, srcwin);
    GeoTransform placed{grid[0] + place.left * grid[1],
                        grid[1] * place.width / window.width,
                        0.0,
                        grid[3] + place.top * grid[5],
                        0.0,
                        grid[5] * place.height / window.height};
    GDALSetGeoTransform(view, placed.data());
    OGRSpatialReference own = system.value_or(OGRSpatialReference());
    GDALSetSpatialRef(view, system ? OGRSpatialReference::ToHandle(&own) : nullptr);
    return view;
}

// A grid for a .vrt that places its sheets on pixels alone: north-up, one unit a pixel.
constexpr GeoTransform kPixelGrid{0.0, 1.0, 0.0, 0.0, 0.0, -1.0};

// The sheets a .vrt lists, each opened as a sheet named on the command line is, then placed as the .vrt
// places it.
void addListedSheets(DatasetChain& chain, const SheetList& list, std::vector<PlacedSheet>& sheets) {
    const GeoTransform grid = list.transform.value_or(kPixelGrid);
    if (grid[2] != 0.0 || grid[4] != 0.0 || !(grid[1] > 0.0) || !(grid[5] < 0.0))
        throw EGeoreference::notNorthUp(list.file);
    const std::optional<OGRSpatialReference> system = systemOf(list);
    for (const ListedSheet& listed : list.sheets) {
        throwIfStopRequested();
        std::string reason;
        Dataset opened = openPictureFile(listed.path, reason);
        if (!opened)
            refuseSheetList(list,
                            "its source " + listed.name + " is not a local picture file (" + reason + ")");
        GDALDatasetH sheet = chain.add(std::move(opened));
        checkListedBands(sheet, list, listed);
        sheets.push_back(
            {placedView(chain, sheet, listed, grid, system), listed.path, system, system.has_value()});
    }
}

Grid gridOf(const SheetList& list) {
    const GeoTransform t = list.transform.value_or(kPixelGrid);
    return {{t[0], t[3] + list.height * t[5], t[0] + list.width * t[1], t[3]}, t[1], -t[5]};
}

// Every sheet stays open while the mosaic is read, each holding a file; the program needs some more beside
// them (its output, GDAL's and PROJ's files).
constexpr rlim_t kFilesBesideSheets = 64;

// Makes room for `sheets` sheets open at once: the limit on open files raised as far as the system lets the
// program raise it, or EPictureRead naming that limit before any sheet is opened.
void makeRoomForSheets(std::size_t sheets) {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return;
    const rlim_t needed = static_cast<rlim_t>(sheets) + kFilesBesideSheets;
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= needed) return;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= needed) {
        limit.rlim_cur = needed;
        if (::setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
    }
    throw EPictureRead::tooManySheets(static_cast<long>(sheets), static_cast<long>(limit.rlim_max));
}

// The sheets of the request, opened in their order, a .vrt's in its place among them; a lone .vrt gives the
// mosaic its grid.
struct OpenedSheets {
    std::vector<PlacedSheet> sheets;
    std::optional<Grid> grid;
    bool placed = true;  // false for a lone .vrt without a GeoTransform
};

OpenedSheets openedSheets(DatasetChain& chain, const std::vector<std::string>& paths) {
    std::vector<std::optional<SheetList>> lists;
    std::size_t count = 0;
    for (const std::string& path : paths) {
        lists.push_back(isVrtName(path) ? std::optional<SheetList>(readSheetList(path)) : std::nullopt);
        if (lists.back() && !lists.back()->transform && paths.size() > 1) throw EGeoreference::none(path);
        count += lists.back() ? lists.back()->sheets.size() : 1;
    }
    makeRoomForSheets(count);
    OpenedSheets opened;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        throwIfStopRequested();
        if (!lists[i]) {
            opened.sheets.push_back(openedSheet(chain, paths[i]));
            continue;
        }
        addListedSheets(chain, *lists[i], opened.sheets);
        if (paths.size() == 1) {
            opened.grid = gridOf(*lists[i]);
            opened.placed = lists[i]->transform.has_value();
        }
    }
    return opened;
}

}  // namespace

SheetsPicture openSheets(const SheetsRequest& request) {
    if (request.cut == SheetsCut::Cropped) checkCropArea(request.area);
    useGdal();
    DatasetChain chain;
    const std::string name = mosaicName(request.sheets);
    const OpenedSheets opened = openedSheets(chain, request.sheets);
    if (!opened.placed && request.cut != SheetsCut::AsTyped) throw EGeoreference::none(name);
    Dataset mosaic = mosaicOf(chain, opened.sheets, request.resampling, opened.grid, name);
    SheetsPicture picture;
    switch (request.cut) {
        case SheetsCut::AsTyped:
            picture.source = gdalSourceOf(std::move(mosaic), name);
            break;
        case SheetsCut::FromGeoreference: {
            GeoTransform transform{};
            if (GDALGetGeoTransform(mosaic.get(), transform.data()) != CE_None)
                throw EGeoreference::none(name);
            const OGRSpatialReference* own = OGRSpatialReference::FromHandle(GDALGetSpatialRef(mosaic.get()));
            const Georeference placed =
                georeferenceOf(transform, own != nullptr ? wktOf(*own) : std::string(),
                               GDALGetRasterXSize(mosaic.get()), GDALGetRasterYSize(mosaic.get()), name);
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
