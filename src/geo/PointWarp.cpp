/*
 * Fits polynomial and thin-plate spline maps through GDAL, converts control points from a named
 * coordinate system to WGS84 before fitting, and warps a picture onto a latitude-longitude grid
 * through a fit. fitControlPoints converts the points and hands them to fitPoints with
 * solveWithGdal as the solver. openWarpedByPoints builds a PointTransformer through
 * createTransformer, first to ask GDAL for an output grid and then once for each warped dataset,
 * each wrapped in GDAL's approximating transformer. The transformer's callbacks let GDAL destroy,
 * serialise, rebuild and copy it, and the first transformer made registers the deserialiser.
 */
#include "geo/PointWarp.h"

#include <cpl_minixml.h>
#include <cpl_string.h>
#include <gdal_alg.h>
#include <gdal_alg_priv.h>
#include <gdal_utils.h>
#include <gdalwarper.h>
#include <ogr_spatialref.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "geo/Crs.h"
#include "geo/CutShort.h"
#include "geo/Gdal.h"
#include "geo/WarpArea.h"
#include "support/EngineTexts.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// As in openWarped: the work buffers of one warped block, on top of GDAL's block cache.
constexpr double kWarpMemoryBytes = 64.0 * 1024 * 1024;
// The warp's transformer is approximated piecewise linearly within this many pixels, as gdalwarp does.
constexpr double kApproximation = 0.125;

// Each point becomes a GCP with no id or info text, pixel and line from the picture and X and Y in
// local-frame metres, and zero height.
std::vector<GDAL_GCP> gcpsOf(std::span<const FitPoint> points) {
    std::vector<GDAL_GCP> gcps(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        gcps[i] = GDAL_GCP{
            nullptr, nullptr, points[i].pixel.x, points[i].pixel.y, points[i].ground.x, points[i].ground.y,
            0.0};
    return gcps;
}

// A polynomial or thin-plate spline transformer of GDAL's between pixels and the local frame.
class GdalTransformer {
  public:
    // Any kind other than Spline gets an order-2 polynomial; FALSE asks for no reversed direction.
    // handle_ stays null when GDAL cannot solve the points, and the trap keeps GDAL's error from
    // being printed.
    GdalTransformer(FitKind kind, std::span<const FitPoint> points) : spline_(kind == FitKind::Spline) {
        const GdalErrorAndDataWarningTrap trap;  // a singular system is reported, not printed
        const std::vector<GDAL_GCP> gcps = gcpsOf(points);
        const int count = static_cast<int>(gcps.size());
        handle_ = spline_ ? GDALCreateTPSTransformer(count, gcps.data(), FALSE)
                          : GDALCreateGCPTransformer(count, gcps.data(), 2, FALSE);
    }
    // The handle must be freed by the function matching the creator that made it, which spline_
    // records.
    ~GdalTransformer() {
        if (handle_ != nullptr)
            spline_ ? GDALDestroyTPSTransformer(handle_) : GDALDestroyGCPTransformer(handle_);
    }
    // Copying is removed because two copies would free the same GDAL handle twice.
    GdalTransformer(const GdalTransformer&) = delete;
    GdalTransformer& operator=(const GdalTransformer&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }

    // Pixels to the frame, or (`toPixels`) back, in place.
    bool transform(bool toPixels, int count, double* x, double* y, int* done) const {
        // GDAL's transform calls take a height array as well; heights start at zero and are thrown
        // away. Whether each point succeeded is written to `done`, and the call's own result is
        // returned as a bool.
        std::vector<double> z(static_cast<std::size_t>(count), 0.0);
        const int all = spline_ ? GDALTPSTransform(handle_, toPixels, count, x, y, z.data(), done)
                                : GDALGCPTransform(handle_, toPixels, count, x, y, z.data(), done);
        return all != 0;
    }

  private:
    bool spline_;
    void* handle_ = nullptr;
};

class GdalMapping final : public PointMapping {
  public:
    GdalMapping(FitKind kind, std::span<const FitPoint> points) : transformer_(kind, points) {}
    bool ok() const { return static_cast<bool>(transformer_); }
    bool toGround(Xy pixel, Xy& ground) const override { return through(false, pixel, ground); }
    bool toPixel(Xy ground, Xy& pixel) const override { return through(true, ground, pixel); }

  private:
    // `in` is a copy transformed in place. The result is false when the call fails, GDAL marks the
    // point undone, or either coordinate comes back non-finite.
    bool through(bool toPixels, Xy in, Xy& out) const {
        int done = 0;
        if (!transformer_.transform(toPixels, 1, &in.x, &in.y, &done) || !done) return false;
        out = in;
        return std::isfinite(out.x) && std::isfinite(out.y);
    }
    GdalTransformer transformer_;
};

// The transformer the warp runs: between the warped grid's pixels and the picture's, through latitude and
// longitude and the fit's local frame. It starts with GDAL's header, so that GDAL can destroy, serialise
// and copy it (a copy for each thread of the warp).
struct PointTransformer {
    GDALTransformerInfo info{};
    FitKind kind = FitKind::Affine;
    LocalFrame frame;
    Homography forward{}, inverse{};  // north-up, affine and projective
    std::vector<FitPoint> points;     // the polynomial and the spline are made again from these
    std::unique_ptr<GdalTransformer> gdal;
    // Geotransforms in GDAL's order: longitude = g[0] + column·g[1] + row·g[2], latitude = g[3] +
    // column·g[4] + row·g[5]. The defaults are the identity, so until a grid is set the grid's
    // pixels are degrees themselves.
    std::array<double, 6> grid{0, 1, 0, 0, 0, 1}, gridInverse{0, 1, 0, 0, 0, 1};  // the warped grid's pixels
};

// The same name is written into serialised trees and registered with GDAL's deserialiser; the two
// must match.
constexpr const char* kTransformerName = "BmputilPointTransformer";

void* createTransformer(FitKind kind, const LocalFrame& frame, const Homography& forward,
                        const Homography& inverse, std::vector<FitPoint> points);

// A non-positive or NaN denominator w fails, which marks points at or beyond the horizon. With the
// identity matrix, (3, 4) gives w = 1 and stays (3, 4).
bool applyHomography(const Homography& m, double& x, double& y) {
    const double w = m[6] * x + m[7] * y + m[8];
    if (!(w > 0.0)) return false;
    const double u = (m[0] * x + m[1] * y + m[2]) / w, v = (m[3] * x + m[4] * y + m[5]) / w;
    x = u, y = v;
    return std::isfinite(x) && std::isfinite(y);
}

// A nonzero toSource means from the warped grid to the picture's pixels. The function always
// returns TRUE and reports each point's success in `done` instead.
int transformPoints(void* argument, int toSource, int count, double* x, double* y, double* /*z*/, int* done) {
    const auto& t = *static_cast<const PointTransformer*>(argument);
    const std::size_t n = static_cast<std::size_t>(count);
    if (toSource) {
        // Grid pixels to degrees to metres, then to the picture's pixels.
        for (std::size_t i = 0; i < n; ++i) {
            const Xy lonLat{t.grid[0] + x[i] * t.grid[1] + y[i] * t.grid[2],
                            t.grid[3] + x[i] * t.grid[4] + y[i] * t.grid[5]};
            const Xy metres = t.frame.toMetres(lonLat);
            x[i] = metres.x, y[i] = metres.y, done[i] = 1;
        }
        if (t.gdal) {
            // GDAL writes `done` itself here, overwriting the ones set above.
            t.gdal->transform(true, count, x, y, done);
        } else {
            for (std::size_t i = 0; i < n; ++i) {
                // The forward denominator is checked at the pixel the inverse gives, so only
                // pixels that map forward in front of the horizon are kept.
                done[i] = applyHomography(t.inverse, x[i], y[i]);
                // A ground point behind the horizon comes back in front of it through the inverse.
                if (done[i]) done[i] = t.forward[6] * x[i] + t.forward[7] * y[i] + t.forward[8] > 0.0;
            }
        }
        return TRUE;
    }
    // From the picture: pixels to metres by the fit, then to degrees, then to grid pixels through
    // gridInverse. Points that failed keep their unconverted values.
    if (t.gdal) {
        t.gdal->transform(false, count, x, y, done);
    } else {
        for (std::size_t i = 0; i < n; ++i) done[i] = applyHomography(t.forward, x[i], y[i]);
    }
    for (std::size_t i = 0; i < n; ++i) {
        if (!done[i]) continue;
        const Xy lonLat = t.frame.toDegrees({x[i], y[i]});
        const auto& g = t.gridInverse;
        x[i] = g[0] + lonLat.x * g[1] + lonLat.y * g[2];
        y[i] = g[3] + lonLat.x * g[4] + lonLat.y * g[5];
    }
    return TRUE;
}

// This is GDAL's cleanup hook; deleting the transformer also frees its GdalTransformer.
void destroyTransformer(void* argument) {
    delete static_cast<PointTransformer*>(argument);
}

// Seventeen significant digits let every double read back exactly, so a rebuilt transformer
// matches the one serialised.
std::string numbersText(std::span<const double> values) {
    std::string text;
    for (const double value : values) {
        char number[32];
        std::snprintf(number, sizeof number, "%.17g", value);
        if (!text.empty()) text += ' ';
        text += number;
    }
    return text;
}

// Missing text counts as empty and yields no numbers, which the size checks in
// deserialiseTransformer then reject.
std::vector<double> numbersOf(const char* text) {
    std::vector<double> values;
    const CPLStringList words(CSLTokenizeString(text != nullptr ? text : ""));
    for (int i = 0; i < words.size(); ++i) values.push_back(CPLAtof(words[i]));
    return values;
}

// Points are flattened to four numbers each: pixel x, pixel y, ground x, ground y. Frame is
// written latitude first. gridInverse is not written, because deserialising computes it again from
// Grid.
CPLXMLNode* serialiseTransformer(void* argument) {
    const auto& t = *static_cast<const PointTransformer*>(argument);
    CPLXMLNode* tree = CPLCreateXMLNode(nullptr, CXT_Element, kTransformerName);
    std::vector<double> points;
    for (const FitPoint& point : t.points)
        points.insert(points.end(), {point.pixel.x, point.pixel.y, point.ground.x, point.ground.y});
    CPLCreateXMLElementAndValue(tree, "Kind", std::to_string(static_cast<int>(t.kind)).c_str());
    CPLCreateXMLElementAndValue(tree, "Frame",
                                numbersText(std::array{t.frame.latitude, t.frame.longitude}).c_str());
    CPLCreateXMLElementAndValue(tree, "Forward", numbersText(t.forward).c_str());
    CPLCreateXMLElementAndValue(tree, "Inverse", numbersText(t.inverse).c_str());
    CPLCreateXMLElementAndValue(tree, "Points", numbersText(points).c_str());
    CPLCreateXMLElementAndValue(tree, "Grid", numbersText(t.grid).c_str());
    return tree;
}

// Every field must have its exact count, and Points a multiple of four, or nothing is built.
// Polynomial and spline fits are solved again from the points through createTransformer.
void* deserialiseTransformer(CPLXMLNode* tree) {
    const std::vector<double> frame = numbersOf(CPLGetXMLValue(tree, "Frame", ""));
    const std::vector<double> forward = numbersOf(CPLGetXMLValue(tree, "Forward", ""));
    const std::vector<double> inverse = numbersOf(CPLGetXMLValue(tree, "Inverse", ""));
    const std::vector<double> values = numbersOf(CPLGetXMLValue(tree, "Points", ""));
    const std::vector<double> grid = numbersOf(CPLGetXMLValue(tree, "Grid", ""));
    if (frame.size() != 2 || forward.size() != 9 || inverse.size() != 9 || values.size() % 4 != 0 ||
        grid.size() != 6)
        return nullptr;
    std::vector<FitPoint> points;
    for (std::size_t i = 0; i < values.size(); i += 4)
        points.push_back({{values[i], values[i + 1]}, {values[i + 2], values[i + 3]}});
    Homography f{}, b{};
    std::copy(forward.begin(), forward.end(), f.begin());
    std::copy(inverse.begin(), inverse.end(), b.begin());
    // A missing Kind reads as 1, the enum's Affine.
    const auto kind = static_cast<FitKind>(std::atoi(CPLGetXMLValue(tree, "Kind", "1")));
    auto* made = static_cast<PointTransformer*>(createTransformer(kind, {frame[0], frame[1]}, f, b, points));
    if (made == nullptr) return nullptr;
    std::copy(grid.begin(), grid.end(), made->grid.begin());
    if (!GDALInvGeoTransform(made->grid.data(), made->gridInverse.data())) {
        destroyTransformer(made);
        return nullptr;
    }
    return made;
}

// GDAL copies the approximating transformer for each thread of the warp through this; the picture is
// warped at full size only, so only a copy of the same size is ever asked for.
void* similarTransformer(void* argument, double ratioX, double ratioY) {
    // Any scaled copy is refused with nullptr; a full-size copy rebuilds from the same fields and
    // takes over both grids unchanged.
    if (ratioX != 1.0 || ratioY != 1.0) return nullptr;
    const auto& t = *static_cast<const PointTransformer*>(argument);
    auto* made =
        static_cast<PointTransformer*>(createTransformer(t.kind, t.frame, t.forward, t.inverse, t.points));
    if (made == nullptr) return nullptr;
    made->grid = t.grid;
    made->gridInverse = t.gridInverse;
    return made;
}

// call_once registers the deserialiser exactly once, even when threads make transformers together,
// and before any transformer can be serialised.
void* createTransformer(FitKind kind, const LocalFrame& frame, const Homography& forward,
                        const Homography& inverse, std::vector<FitPoint> points) {
    static std::once_flag registered;
    std::call_once(registered, [] {
        GDALRegisterTransformDeserializer(kTransformerName, transformPoints, deserialiseTransformer);
    });
    auto made = std::make_unique<PointTransformer>();
    // The signature and the callbacks fill GDAL's header so GDAL's generic destroy, serialise and
    // create-similar calls reach this transformer.
    std::memcpy(made->info.abySignature, GDAL_GTI2_SIGNATURE, 4);
    made->info.pszClassName = kTransformerName;
    made->info.pfnTransform = transformPoints;
    made->info.pfnCleanup = destroyTransformer;
    made->info.pfnSerialize = serialiseTransformer;
    made->info.pfnCreateSimilar = similarTransformer;
    made->kind = kind;
    made->frame = frame;
    made->forward = forward;
    made->inverse = inverse;
    made->points = std::move(points);
    // If GDAL cannot solve the points, `made` is freed on return and the caller gets nullptr.
    if (kind == FitKind::Polynomial || kind == FitKind::Spline) {
        made->gdal = std::make_unique<GdalTransformer>(kind, made->points);
        if (!*made->gdal) return nullptr;
    }
    return made.release();
}

}  // namespace

// Kinds GDAL does not handle go to solveHomography along with `near`. For the polynomial and the
// spline `near` is unused, and too few points give nullptr before GDAL is called.
std::shared_ptr<const PointMapping> solveWithGdal(FitKind kind, std::span<const FitPoint> points,
                                                  const PointMapping* near) {
    if (kind != FitKind::Polynomial && kind != FitKind::Spline) return solveHomography(kind, points, near);
    if (points.size() < pointsNeeded(kind)) return nullptr;
    useGdal();
    auto mapping = std::make_shared<GdalMapping>(kind, points);
    if (!mapping->ok()) return nullptr;
    return mapping;
}

// Without a coordinate system the points are taken to be WGS84 already. Otherwise both systems use
// traditional GIS order, so x stays easting or longitude and y northing or latitude.
PointFit fitControlPoints(const ControlPointSet& set, std::optional<FitKind> kind) {
    if (set.crs.empty()) return fitPoints(set.points, kind, solveWithGdal);
    useGdal();
    OGRSpatialReference from = systemNamed(set.crs);
    from.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    OGRSpatialReference to = wgs84();
    to.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const GdalErrorAndDataWarningTrap trap;
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&from, &to));
    std::vector<ControlPoint> points = set.points;
    for (std::size_t i = 0; i < points.size(); ++i) {
        ControlPoint& point = points[i];
        // When no transformation could be made, the first point fails, and the error names points
        // from 1: the third point is reported as "3". An empty list throws nothing here and is
        // left to fitPoints.
        if (!transform || !transform->Transform(1, &point.x, &point.y) || !std::isfinite(point.x) ||
            !std::isfinite(point.y))
            throw EControlPoint::notConvertible(std::to_string(i + 1), trap.reason("no conversion is known"));
    }
    return fitPoints(points, kind, solveWithGdal);
}

WarpedPicture openWarpedByPoints(const std::string& path, const PointFit& fit, Resampling resampling) {
    useGdal();
    Dataset source = openRaster(path);
    checkBacked(path, source.get());
    WarpInput input = warpInput(source.get(), path);
    // GDAL warps from the intermediate dataset warpInput made when it made one, else from the
    // source.
    GDALDatasetH warpedFrom = input.between ? input.between.get() : source.get();

    // Only north-up, affine and projective fits carry a matrix, inverted once here; other kinds
    // pass zero matrices that transformPoints never reads.
    const auto* matrix = fit.homography ? &*fit.homography : nullptr;
    Homography inverse{};
    if (matrix != nullptr) {
        const auto mapping = HomographyMapping::of(*matrix);
        if (!mapping) throw EWarp::failed(path, "the fit cannot be inverted");
        inverse = mapping->inverse();
    }
    // Each transformer starts with the identity grid and is owned by the caller until handed on.
    const auto transformerOf = [&] {
        void* made =
            createTransformer(fit.kind, fit.frame, matrix ? *matrix : Homography{}, inverse, fit.used);
        if (made == nullptr) throw EWarp::failed(path, "GDAL cannot make the fit's transformer");
        return made;
    };

    // The grid GDAL suggests: the picture's outline carried to degrees (the grid being degrees for now).
    std::array<double, 6> grid{};
    int width = 0, height = 0;
    {
        const GdalErrorAndDataWarningTrap trap;
        // With the identity grid this transformer's output is degrees, so the suggested
        // geotransform is in degrees. No warped dataset owns it, so it is destroyed at once.
        void* transformer = transformerOf();
        const CPLErr suggested =
            GDALSuggestedWarpOutput(warpedFrom, transformPoints, transformer, grid.data(), &width, &height);
        destroyTransformer(transformer);
        if (suggested != CE_None)
            throw EWarp::failed(path, trap.reason("the fit places no part of the picture"));
    }
    std::array<double, 6> gridInverse{};
    // transformPoints needs the inverse grid to take degrees to grid pixels.
    if (!GDALInvGeoTransform(grid.data(), gridInverse.data()))
        throw EWarp::failed(path, "the fit places the picture on no grid");

    // The warped dataset over `from`, with a transformer of its own.
    const auto warp = [&](GDALDatasetH from) {
        // Each warped dataset gets a fresh transformer, since the dataset takes ownership of it.
        auto* transformer = static_cast<PointTransformer*>(transformerOf());
        transformer->grid = grid;
        transformer->gridInverse = gridInverse;
        const GdalErrorAndDataWarningTrap trap;
        GDALWarpOptions* options = GDALCreateWarpOptions();
        options->hSrcDS = from;
        const int bands = GDALGetRasterCount(from);
        // Only a last band marked alpha in a 2- or 4-band picture is used as the source alpha, not
        // as data. An RGBA picture warps three bands and puts alpha in band 4; an RGB one warps
        // three and also adds alpha as band 4.
        const bool alpha =
            GDALGetRasterColorInterpretation(GDALGetRasterBand(from, bands)) == GCI_AlphaBand &&
            (bands == 2 || bands == 4);
        options->nBandCount = alpha ? bands - 1 : bands;
        options->panSrcBands = static_cast<int*>(CPLMalloc(sizeof(int) * static_cast<std::size_t>(bands)));
        options->panDstBands = static_cast<int*>(CPLMalloc(sizeof(int) * static_cast<std::size_t>(bands)));
        for (int band = 0; band < options->nBandCount; ++band)
            options->panSrcBands[band] = options->panDstBands[band] = band + 1;
        if (alpha) options->nSrcAlphaBand = bands;
        options->nDstAlphaBand = options->nBandCount + 1;
        options->eResampleAlg = resampling == Resampling::Nearest   ? GRA_NearestNeighbour
                                : resampling == Resampling::Cubic   ? GRA_Cubic
                                : resampling == Resampling::Lanczos ? GRA_Lanczos
                                                                    : GRA_Bilinear;
        options->dfWarpMemoryLimit = kWarpMemoryBytes;
        // On one thread, the warp kernel shares each block's rows out to a thread per core.
        if (warpThreads() == 1)
            options->papszWarpOptions = CSLSetNameValue(options->papszWarpOptions, "NUM_THREADS", "ALL_CPUS");
        // The approximating transformer owns ours, so destroying it frees the PointTransformer as
        // well.
        options->pTransformerArg = GDALCreateApproxTransformer(transformPoints, transformer, kApproximation);
        GDALApproxTransformerOwnsSubtransformer(options->pTransformerArg, TRUE);
        options->pfnTransformer = GDALApproxTransform;
        // The warped dataset owns the transformer once made; the options' copy is only ours to free.
        void* approximation = options->pTransformerArg;
        GDALDatasetH warped = GDALCreateWarpedVRT(from, width, height, grid.data(), options);
        GDALDestroyWarpOptions(options);
        if (warped == nullptr) {
            GDALDestroyTransformer(approximation);
            throw EWarp::failed(path, trap.reason("GDAL cannot warp it"));
        }
        OGRSpatialReference system = wgs84();
        GDALSetSpatialRef(warped, OGRSpatialReference::ToHandle(&system));
        return Dataset(warped);
    };
    // grid[3] is the top row's latitude and grid[0] the left column's longitude; adding
    // height·grid[5] and width·grid[1] gives the far edges. With grid[3] = 50, grid[5] = −0.001
    // and height 1000, the bottom is 49.
    const Edges edges{grid[3], grid[0], grid[3] + height * grid[5], grid[0] + width * grid[1]};
    // The source, any intermediate dataset and the warp function are all handed to warpedSource.
    auto tiles = warpedSource(std::move(source), std::move(input.between), warp, path);
    return WarpedPicture{std::move(tiles), edges, std::move(input.notice)};
}

}  // namespace bmputil
