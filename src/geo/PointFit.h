#pragma once
// The fit of a picture to its control points: which map from pixels to the ground they fix, how far each
// point lies from it, and which point the others contradict. North-up, affine and projective fits are
// solved here; the polynomial and the thin-plate spline come from GDAL through a solver that PointWarp.h
// passes in.
//
// Fits are made in a local frame of metres east and north of the points' centre rather than in degrees: a
// degree of longitude is shorter than one of latitude by the cosine of the latitude, so least squares in
// degrees would weigh east-west errors less than north-south ones, and residuals would not be distances.
// The frame is an equirectangular projection, linear in latitude and longitude, so an affine or projective
// fit in metres is the same kind of map to degrees, and a north-up fit stays north-up.

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "geo/ControlPoints.h"
#include "support/Edges.h"
#include "support/Language.h"

namespace bmputil {

enum class FitKind { NorthUp, Affine, Projective, Polynomial, Spline };

// The fit's name in messages ("north-up", "affine", "projective", "polynomial", "thin-plate spline").
const char* fitName(FitKind kind);
// The fewest points that fix a fit of `kind`: 2, 3, 4, 6 (order 2), 10.
std::size_t pointsNeeded(FitKind kind);

struct Xy {
    double x = 0.0, y = 0.0;
};

// Metres east (x) and north (y) of a centre on a sphere of the earth's mean radius: x = R·Δλ·cos φ0,
// y = R·Δφ. Exact for the fit's purpose over a map sheet, and the same frame PROJ calls "eqc".
struct LocalFrame {
    double latitude = 0.0, longitude = 0.0;  // the centre, in degrees

    // The frame centred on the points' mean position, longitudes taken continuous across ±180.
    static LocalFrame around(std::span<const Xy> lonLat);
    Xy toMetres(Xy lonLat) const;
    Xy toDegrees(Xy metres) const;  // x longitude, y latitude
    // The frame as a PROJ definition.
    std::string proj() const;
};

struct FitPoint {
    Xy pixel;   // from the picture's top-left corner
    Xy ground;  // in the local frame, metres
};

// A map between the picture's pixels and the local frame. Either direction gives false for a point that
// has no image (beyond a projective fit's horizon).
class PointMapping {
  public:
    virtual ~PointMapping() = default;
    virtual bool toGround(Xy pixel, Xy& ground) const = 0;
    virtual bool toPixel(Xy ground, Xy& pixel) const = 0;
};

// A 3 × 3 matrix, row by row, taking (pixel x, pixel y, 1) to homogeneous metres; north-up and affine fits
// have a last row of 0, 0, 1.
using Homography = std::array<double, 9>;

class HomographyMapping final : public PointMapping {
  public:
    // nullptr when `forward` cannot be inverted.
    static std::shared_ptr<const HomographyMapping> of(const Homography& forward);
    bool toGround(Xy pixel, Xy& ground) const override;
    bool toPixel(Xy ground, Xy& pixel) const override;
    const Homography& forward() const { return forward_; }
    const Homography& inverse() const { return inverse_; }

  private:
    Homography forward_{}, inverse_{};
};

// Makes the fit of `kind` through `points`; nullptr when they fix none (on one line, say). `near`, when
// given, is a fit of the same kind through nearly the same points, which an iterative fit may start from.
using MappingSolver = std::function<std::shared_ptr<const PointMapping>(
    FitKind kind, std::span<const FitPoint> points, const PointMapping* near)>;

// The solver of north-up (scales fitted separately along x and y), affine (least squares) and projective
// (the eight-parameter homography: a linear fit on Hartley-normalised points, refined by Gauss-Newton on the
// distances in metres) fits; nullptr for the others.
std::shared_ptr<const PointMapping> solveHomography(FitKind kind, std::span<const FitPoint> points,
                                                    const PointMapping* near = nullptr);

// The least-squares solution of A·x ≈ b, A being `rows` × `cols` row by row (rows ≥ cols), by Householder
// QR; nullopt when A's columns are dependent or as good as.
std::optional<std::vector<double>> leastSquares(std::vector<double> a, std::vector<double> b,
                                                std::size_t rows, std::size_t cols);

struct PointResidual {
    std::size_t point = 0;  // index in the list of points
    double pixels = 0.0;    // from the point's pixel to where the fit puts its coordinates
    double metres = 0.0;    // from the point's coordinates to where the fit puts its pixel
    std::optional<double> leftOutPixels, leftOutMetres;  // the same by the fit through the other points
};

struct PointFit {
    FitKind kind = FitKind::Affine;
    LocalizedText reason;  // why this fit was chosen
    LocalFrame frame;
    std::shared_ptr<const PointMapping> mapping;  // between pixels and `frame`
    std::optional<Homography> homography;         // the mapping's matrix, for north-up, affine, projective
    std::vector<FitPoint> used;                   // the points in use, in the frame
    std::vector<PointResidual> residuals;         // one per point in use, in the same order
    double rmsePixels = 0.0, rmseMetres = 0.0;
    std::vector<LocalizedText> warnings;  // points that the others place far from where they say
    std::vector<std::size_t> suspects;    // those points, in the list of points, in the warnings' order

    // Latitude (y) and longitude (x) of a pixel position; false where the fit gives none.
    bool toDegrees(Xy pixel, Xy& lonLat) const;
    // The pixel position of a longitude (x) and latitude (y).
    bool toPixel(Xy lonLat, Xy& pixel) const;
};

// The fit through the enabled `points`, given in WGS84 (x longitude, y latitude): of `kind` when given,
// else north-up for two points, affine for more, projective when there are 5 or more and it leaves less
// than half the affine's RMSE. With at least one point more than the fit needs, each point's leave-one-out
// error is computed. With two more, a point whose error is over 3 times the median of the others' (and over
// a pixel) is named in a warning, the others' errors taken without it; with only one more, every point's
// error follows from the same single misfit, which tells no point from another. Raises EControlPoint when
// there are too few points, two points share the row or column a north-up fit needs apart, or the points fix
// no such fit.
PointFit fitPoints(const std::vector<ControlPoint>& points, std::optional<FitKind> kind,
                   const MappingSolver& solver = solveHomography);

// The edges of a `width` × `height` picture placed by `fit` when the fit is north-up within a tenth of a
// pixel at each of its corners (the picture is then cut as it is, with these corners, not warped): the
// mean latitude of its top corners and of its bottom ones, the mean longitude of its left and right ones.
// nullopt when a corner of those edges lies further from the picture's own.
std::optional<Edges> northUpEdges(const PointFit& fit, int width, int height);

}  // namespace bmputil
