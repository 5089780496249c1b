#include "geo/PointFit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>

#include "support/Exceptions.h"
#include "support/NumberText.h"

namespace bmputil {
namespace {

constexpr double kEarthRadius = 6371008.8;  // the mean radius, metres
constexpr double kRadians = M_PI / 180.0;

// A pixel is never a mistyped point's error: exact points would otherwise warn of rounding.
constexpr double kLeastSuspectPixels = 1.0;
constexpr double kSuspectRatio = 3.0;

Homography multiply(const Homography& a, const Homography& b) {
    Homography c{};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            for (int k = 0; k < 3; ++k) c[row * 3 + col] += a[row * 3 + k] * b[k * 3 + col];
    return c;
}

std::optional<Homography> inverted(const Homography& m) {
    const Homography adjugate{
        m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
        m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
        m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    const double determinant = m[0] * adjugate[0] + m[1] * adjugate[3] + m[2] * adjugate[6];
    // Judged against the product of the column lengths, its largest possible size (Hadamard's bound): the
    // translation, in metres far from the frame's centre, then weighs on it no more than the scales do.
    double bound = 1.0;
    for (int col = 0; col < 3; ++col) bound *= std::hypot(m[col], m[3 + col], m[6 + col]);
    if (!std::isfinite(determinant) || !(std::fabs(determinant) > 1e-12 * bound)) return std::nullopt;
    Homography inverse{};
    for (std::size_t i = 0; i < 9; ++i) inverse[i] = adjugate[i] / determinant;
    return inverse;
}

bool apply(const Homography& m, Xy in, Xy& out) {
    const double w = m[6] * in.x + m[7] * in.y + m[8];
    if (!(w > 0.0)) return false;  // beyond the horizon
    out = {(m[0] * in.x + m[1] * in.y + m[2]) / w, (m[3] * in.x + m[4] * in.y + m[5]) / w};
    return std::isfinite(out.x) && std::isfinite(out.y);
}

// Scaled so that w is 1 at `at`: points near the fit's points are then in front of the horizon.
Homography scaledPositiveAt(Homography m, Xy at) {
    const double w = m[6] * at.x + m[7] * at.y + m[8];
    for (double& value : m) value /= w;
    return m;
}

Xy centroid(std::span<const Xy> points) {
    Xy sum;
    for (const Xy& point : points) sum.x += point.x, sum.y += point.y;
    const double count = static_cast<double>(points.size());
    return {sum.x / count, sum.y / count};
}

// Hartley's normalisation: the similarity that moves the points' centroid to the origin and makes their
// mean distance from it √2.
Homography normalisation(std::span<const Xy> points) {
    const Xy centre = centroid(points);
    double distance = 0.0;
    for (const Xy& point : points) distance += std::hypot(point.x - centre.x, point.y - centre.y);
    distance /= static_cast<double>(points.size());
    const double scale = distance > 0.0 ? M_SQRT2 / distance : 1.0;
    return {scale, 0.0, -scale * centre.x, 0.0, scale, -scale * centre.y, 0.0, 0.0, 1.0};
}

std::vector<Xy> pixelsOf(std::span<const FitPoint> points) {
    std::vector<Xy> pixels;
    for (const FitPoint& point : points) pixels.push_back(point.pixel);
    return pixels;
}

std::vector<Xy> groundsOf(std::span<const FitPoint> points) {
    std::vector<Xy> grounds;
    for (const FitPoint& point : points) grounds.push_back(point.ground);
    return grounds;
}

// The least-squares solutions of A·x ≈ b for each of the `count` columns of `b` (`rows` × `count`, row by
// row), by Householder QR, the solutions one after the other; nullopt when A's columns are dependent or as
// good as. Each b is reflected with the same sums in the same order as alone, so its solution is the same to
// the bit.
std::optional<std::vector<double>> solveColumns(std::span<const double> a, std::span<const double> b,
                                                std::size_t rows, std::size_t cols, std::size_t count) {
    if (rows < cols || a.size() != rows * cols || b.size() != rows * count) return std::nullopt;
    // A with the b columns after it, and three zero columns after those, so that the products of a column
    // with those right of it are made four at a time without a remainder: each sum still runs down its
    // column in row order, as the reflections are defined, but four wait on their additions together.
    const std::size_t last = cols + count;  // one past the last b column
    const std::size_t width = last + 3;
    std::vector<double> m(rows * width, 0.0);
    for (std::size_t row = 0; row < rows; ++row) {
        std::copy_n(a.begin() + static_cast<std::ptrdiff_t>(row * cols), cols, m.begin() + row * width);
        std::copy_n(b.begin() + static_cast<std::ptrdiff_t>(row * count), count,
                    m.begin() + row * width + cols);
    }
    const auto at = [&m, width](std::size_t row, std::size_t col) -> double& { return m[row * width + col]; };
    std::vector<double> sums(width);
    for (std::size_t from = 0; from < cols; from += 4) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (std::size_t row = 0; row < rows; ++row) {
            const double* r = &at(row, from);
            s0 += r[0] * r[0], s1 += r[1] * r[1], s2 += r[2] * r[2], s3 += r[3] * r[3];
        }
        sums[from] = s0, sums[from + 1] = s1, sums[from + 2] = s2, sums[from + 3] = s3;
    }
    double largest = 0.0;  // the longest column, against which a column that vanishes is judged
    for (std::size_t col = 0; col < cols; ++col) largest = std::max(largest, std::sqrt(sums[col]));
    double squares = sums[0];  // column k's squares from row k down, made with the reflection before
    std::vector<double> diagonal(cols);
    for (std::size_t k = 0; k < cols; ++k) {
        const double norm = std::sqrt(squares);
        if (!(norm > 1e-12 * largest)) return std::nullopt;
        const double alpha = at(k, k) > 0.0 ? -norm : norm;
        // The reflection I − 2vvᵀ/vᵀv with v = column − α·e_k, stored in the column: vᵀv is v's product with
        // itself, made with its products with the columns right of it.
        at(k, k) -= alpha;
        for (std::size_t from = k; from < last; from += 4) {
            double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
            for (std::size_t row = k; row < rows; ++row) {
                const double* r = &at(row, 0);
                const double v = r[k];
                s0 += v * r[from], s1 += v * r[from + 1], s2 += v * r[from + 2], s3 += v * r[from + 3];
            }
            sums[from] = s0, sums[from + 1] = s1, sums[from + 2] = s2, sums[from + 3] = s3;
        }
        const double vv = sums[k];
        for (std::size_t col = k + 1; col < width; ++col) sums[col] = 2.0 * sums[col] / vv;
        // The reflection applied to the columns right of v, four at a time (the zero columns stay zero); with
        // it column k + 1's squares from row k + 1 down, for the next reflection.
        const auto reflect = [&](double* r) {
            const double v = r[k];
            for (std::size_t from = k + 1; from < last; from += 4) {
                r[from] -= sums[from] * v, r[from + 1] -= sums[from + 1] * v;
                r[from + 2] -= sums[from + 2] * v, r[from + 3] -= sums[from + 3] * v;
            }
        };
        reflect(&at(k, 0));
        double next = 0.0;
        for (std::size_t row = k + 1; row < rows; ++row) {
            double* r = &at(row, 0);
            reflect(r);
            next += r[k + 1] * r[k + 1];
        }
        squares = next;
        diagonal[k] = alpha;
    }
    std::vector<double> x(cols * count);
    for (std::size_t c = 0; c < count; ++c) {
        double* solution = x.data() + c * cols;
        for (std::size_t k = cols; k-- > 0;) {
            double sum = at(k, cols + c);
            for (std::size_t col = k + 1; col < cols; ++col) sum -= at(k, col) * solution[col];
            solution[k] = sum / diagonal[k];
        }
    }
    return x;
}

// x = a + b·(px − cx), y = d + e·(py − cy): scales fitted along each axis alone.
std::optional<Homography> northUp(std::span<const FitPoint> points) {
    const Xy centre = centroid(pixelsOf(points));
    std::vector<double> ax, ay, bx, by;
    for (const FitPoint& point : points) {
        ax.insert(ax.end(), {1.0, point.pixel.x - centre.x});
        ay.insert(ay.end(), {1.0, point.pixel.y - centre.y});
        bx.push_back(point.ground.x), by.push_back(point.ground.y);
    }
    const auto x = leastSquares(ax, bx, points.size(), 2);
    const auto y = leastSquares(ay, by, points.size(), 2);
    if (!x || !y) return std::nullopt;
    const double b = (*x)[1], e = (*y)[1];
    return Homography{b, 0.0, (*x)[0] - b * centre.x, 0.0, e, (*y)[0] - e * centre.y, 0.0, 0.0, 1.0};
}

std::optional<Homography> affine(std::span<const FitPoint> points) {
    const Xy centre = centroid(pixelsOf(points));
    std::vector<double> a, bx, by;
    for (const FitPoint& point : points) {
        a.insert(a.end(), {1.0, point.pixel.x - centre.x, point.pixel.y - centre.y});
        bx.push_back(point.ground.x), by.push_back(point.ground.y);
    }
    // x and y through one QR of the same A.
    std::vector<double> b;
    for (std::size_t i = 0; i < points.size(); ++i) b.insert(b.end(), {bx[i], by[i]});
    const auto xy = solveColumns(a, b, points.size(), 3, 2);
    if (!xy) return std::nullopt;
    const auto& [x0, x1, x2] = std::array{(*xy)[0], (*xy)[1], (*xy)[2]};
    const auto& [y0, y1, y2] = std::array{(*xy)[3], (*xy)[4], (*xy)[5]};
    return Homography{x1,  x2,  x0 - x1 * centre.x - x2 * centre.y,
                      y1,  y2,  y0 - y1 * centre.x - y2 * centre.y,
                      0.0, 0.0, 1.0};
}

// The homography with h₈ = 1 through normalised points: first the linear (DLT) fit, then Gauss-Newton steps
// on the distances, which the linear fit does not minimise.
// A fit through nearly the same points (`start`, normalised the same way) saves the linear fit and most
// steps: leaving one point out moves the solution little.
std::optional<Homography> normalisedHomography(std::span<const Xy> from, std::span<const Xy> to,
                                               const std::optional<Homography>& start) {
    const std::size_t n = from.size();
    std::vector<double> h(8);
    if (start && (*start)[8] != 0.0) {
        for (std::size_t k = 0; k < 8; ++k) h[k] = (*start)[k] / (*start)[8];
    } else {
        std::vector<double> a, b;
        a.reserve(16 * n), b.reserve(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto [u, v] = from[i];
            const auto [x, y] = to[i];
            a.insert(a.end(), {u, v, 1.0, 0.0, 0.0, 0.0, -u * x, -v * x});
            a.insert(a.end(), {0.0, 0.0, 0.0, u, v, 1.0, -u * y, -v * y});
            b.insert(b.end(), {x, y});
        }
        const auto linear = solveColumns(a, b, 2 * n, 8, 1);
        if (!linear) return std::nullopt;
        h = *linear;
    }
    // From a fit through nearly the same points one step is as good as converged: its error is of the order
    // of the square of the start's.
    const int steps = start ? 1 : 10;
    for (int step = 0; step < steps; ++step) {
        std::vector<double> jacobian(16 * n), residual(2 * n);
        for (std::size_t i = 0; i < n; ++i) {
            const auto [u, v] = from[i];
            const double w = h[6] * u + h[7] * v + 1.0;
            if (!(w > 0.0)) return Homography{h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1.0};
            const double x = (h[0] * u + h[1] * v + h[2]) / w, y = (h[3] * u + h[4] * v + h[5]) / w;
            double* row = jacobian.data() + 16 * i;  // two rows of 8, the second's zeros already there
            row[0] = u / w, row[1] = v / w, row[2] = 1.0 / w, row[6] = -u * x / w, row[7] = -v * x / w;
            row[11] = u / w, row[12] = v / w, row[13] = 1.0 / w, row[14] = -u * y / w, row[15] = -v * y / w;
            residual[2 * i] = to[i].x - x, residual[2 * i + 1] = to[i].y - y;
        }
        const auto delta = solveColumns(jacobian, residual, 2 * n, 8, 1);
        if (!delta) break;
        double size = 0.0;
        for (std::size_t k = 0; k < 8; ++k)
            h[k] += (*delta)[k], size = std::max(size, std::fabs((*delta)[k]));
        // Parameters of order 1 on normalised points: a step this small moves no point by a micrometre in
        // a map tens of kilometres wide.
        if (size < 1e-9) break;
    }
    return Homography{h[0], h[1], h[2], h[3], h[4], h[5], h[6], h[7], 1.0};
}

std::optional<Homography> projective(std::span<const FitPoint> points, const PointMapping* near) {
    const std::vector<Xy> pixels = pixelsOf(points), grounds = groundsOf(points);
    const Homography fromPixels = normalisation(pixels), fromGround = normalisation(grounds);
    // The normalisations are similarities with w = 1: applied term by term as apply would, without its
    // division and checks.
    const auto normalised = [](const Homography& m, Xy in) {
        return Xy{m[0] * in.x + m[1] * in.y + m[2], m[3] * in.x + m[4] * in.y + m[5]};
    };
    std::vector<Xy> u(points.size()), x(points.size());
    for (std::size_t i = 0; i < points.size(); ++i)
        u[i] = normalised(fromPixels, pixels[i]), x[i] = normalised(fromGround, grounds[i]);
    const auto toPixels = inverted(fromPixels);
    const auto toGround = inverted(fromGround);
    if (!toPixels || !toGround) return std::nullopt;
    std::optional<Homography> start;
    if (const auto* matrix = dynamic_cast<const HomographyMapping*>(near))
        start = multiply(fromGround, multiply(matrix->forward(), *toPixels));
    const auto solution = normalisedHomography(u, x, start);
    if (!solution) return std::nullopt;
    return scaledPositiveAt(multiply(*toGround, multiply(*solution, fromPixels)), centroid(pixels));
}

// Plain rather than std::hypot, which is many times slower: the values are pixels and metres, far from
// overflowing.
double distance(Xy a, Xy b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y));
}

std::string pointNumber(std::size_t index) {
    return std::to_string(index + 1);
}

// The residuals of `mapping` at each of `points`: pixels from the coordinates, metres from the pixel.
PointResidual residualOf(const PointMapping& mapping, const FitPoint& point, bool& placed) {
    Xy pixel, ground;
    placed = mapping.toPixel(point.ground, pixel) && mapping.toGround(point.pixel, ground);
    if (!placed) return {};
    PointResidual residual;
    residual.pixels = distance(pixel, point.pixel);
    residual.metres = distance(ground, point.ground);
    return residual;
}

std::shared_ptr<const PointMapping> solved(const MappingSolver& solver, FitKind kind,
                                           std::span<const FitPoint> points) {
    auto mapping = solver(kind, points, nullptr);
    if (!mapping) throw EControlPoint::noFit(fitName(kind));
    return mapping;
}

// The mapping and RMSE of a fit of `kind`.
struct Trial {
    std::shared_ptr<const PointMapping> mapping;
    std::vector<PointResidual> residuals;
    double rmsePixels = 0.0, rmseMetres = 0.0;
};

Trial trial(const MappingSolver& solver, FitKind kind, std::span<const FitPoint> points,
            const std::vector<std::size_t>& indices) {
    Trial result{solved(solver, kind, points), {}, 0.0, 0.0};
    double pixels = 0.0, metres = 0.0;
    for (std::size_t i = 0; i < points.size(); ++i) {
        bool placed = false;
        PointResidual residual = residualOf(*result.mapping, points[i], placed);
        if (!placed) throw EControlPoint::noFit(fitName(kind));
        residual.point = indices[i];
        pixels += residual.pixels * residual.pixels, metres += residual.metres * residual.metres;
        result.residuals.push_back(residual);
    }
    result.rmsePixels = std::sqrt(pixels / static_cast<double>(points.size()));
    result.rmseMetres = std::sqrt(metres / static_cast<double>(points.size()));
    return result;
}

std::string metresText(double metres) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", metres);
    return text;
}

// Two points that share a row or a column leave a north-up fit without that scale.
void checkNorthUp(const std::vector<FitPoint>& points, const std::vector<std::size_t>& indices) {
    const auto all = [&points](auto same) {
        return std::all_of(points.begin(), points.end(),
                           [&](const FitPoint& p) { return same(p, points[0]); });
    };
    if (all([](const FitPoint& a, const FitPoint& b) { return a.pixel.y == b.pixel.y; }))
        throw EControlPoint::sameRowOrColumn(pointNumber(indices[0]), pointNumber(indices[1]), false);
    if (all([](const FitPoint& a, const FitPoint& b) { return a.pixel.x == b.pixel.x; }))
        throw EControlPoint::sameRowOrColumn(pointNumber(indices[0]), pointNumber(indices[1]), true);
}

// Each point's distance from where the fit through the others puts it (nullopt when the others fix no
// fit), and how far the others lie from that fit (their RMSE in pixels).
struct LeftOut {
    std::optional<double> pixels, metres;
    double othersRmse = 0.0;
};

// `near` is the fit through all `points`, from which the fits through all but one start; `others` asks for
// othersRmse, which costs a residual a point a fit.
std::vector<LeftOut> leaveOneOut(const MappingSolver& solver, FitKind kind,
                                 const std::vector<FitPoint>& points, const PointMapping* near, bool others) {
    std::vector<LeftOut> result(points.size());
    std::vector<FitPoint> rest;
    for (std::size_t i = 0; i < points.size(); ++i) {
        rest.assign(points.begin(), points.end());
        rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
        const auto mapping = solver(kind, rest, near);
        if (!mapping) continue;
        bool placed = false;
        const PointResidual residual = residualOf(*mapping, points[i], placed);
        if (!placed) continue;
        result[i] = {residual.pixels, residual.metres, 0.0};
        if (!others) continue;
        double sum = 0.0;
        for (const FitPoint& other : rest) {
            Xy pixel;
            const double off = mapping->toPixel(other.ground, pixel)
                                   ? distance(pixel, other.pixel)
                                   : std::numeric_limits<double>::infinity();
            sum += off * off;
        }
        result[i].othersRmse = std::sqrt(sum / static_cast<double>(rest.size()));
    }
    return result;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// The points the others contradict, worst first. A point's leave-one-out error alone does not tell: a
// mistyped point drags the fit through the others, most of all at a corner point with no neighbour, whose
// own leave-one-out error may then pass the culprit's. So the suspect of each round is the point without
// which the others agree best; it is named when its leave-one-out error is over 3 times the median of the
// others' among themselves (and over a pixel), then left out for the next round.
// Each is named in the fit's warnings and listed in its suspects.
void suspects(const MappingSolver& solver, std::vector<std::size_t> indices, std::vector<LeftOut> leftOut,
              const std::vector<ControlPoint>& typed, PointFit& fit) {
    const FitKind kind = fit.kind;
    std::vector<FitPoint> points = fit.used;
    std::vector<LocalizedText>& warnings = fit.warnings;
    std::shared_ptr<const PointMapping> near;
    while (points.size() >= pointsNeeded(kind) + 2) {
        // Only a point more than a pixel from where the others put it is ever named.
        if (std::none_of(leftOut.begin(), leftOut.end(), [](const LeftOut& point) {
                return point.pixels && *point.pixels > kLeastSuspectPixels;
            }))
            break;
        std::size_t suspect = points.size();
        for (std::size_t i = 0; i < points.size(); ++i)
            if (leftOut[i].pixels &&
                (suspect == points.size() || leftOut[i].othersRmse < leftOut[suspect].othersRmse))
                suspect = i;
        if (suspect == points.size()) break;
        const double error = *leftOut[suspect].pixels;
        points.erase(points.begin() + static_cast<std::ptrdiff_t>(suspect));
        const std::size_t index = indices[suspect];
        indices.erase(indices.begin() + static_cast<std::ptrdiff_t>(suspect));
        near = solver(kind, points, near ? near.get() : fit.mapping.get());
        if (!near) break;
        leftOut = leaveOneOut(solver, kind, points, near.get(), true);
        std::vector<double> others;
        for (const LeftOut& other : leftOut)
            if (other.pixels) others.push_back(*other.pixels);
        if (others.size() < 2 || error <= kSuspectRatio * median(others) || error <= kLeastSuspectPixels)
            break;
        const std::string number = pointNumber(index);
        const std::string& label = typed[index].label;
        const std::string distance = std::to_string(std::lround(error));
        warnings.push_back({"点 " + number + " (" + label + ") は他の点から求めた位置と " + distance +
                                " ピクセル離れています: 入力の誤りでは?",
                            "point " + number + " (" + label + ") lies " + distance +
                                " px from where the others put it: mistyped?"});
        fit.suspects.push_back(index);
    }
}

}  // namespace

const char* fitName(FitKind kind) {
    switch (kind) {
        case FitKind::NorthUp:
            return "north-up";
        case FitKind::Affine:
            return "affine";
        case FitKind::Projective:
            return "projective";
        case FitKind::Polynomial:
            return "polynomial";
        case FitKind::Spline:
            return "thin-plate spline";
    }
    return "affine";
}

std::size_t pointsNeeded(FitKind kind) {
    switch (kind) {
        case FitKind::NorthUp:
            return 2;
        case FitKind::Affine:
            return 3;
        case FitKind::Projective:
            return 4;
        case FitKind::Polynomial:
            return 6;
        case FitKind::Spline:
            return 10;
    }
    return 3;
}

LocalFrame LocalFrame::around(std::span<const Xy> lonLat) {
    LocalFrame frame;
    if (lonLat.empty()) return frame;
    const double first = lonLat.front().x;
    double longitude = 0.0, latitude = 0.0;
    for (const Xy& point : lonLat)
        longitude += first + std::remainder(point.x - first, 360.0), latitude += point.y;
    frame.longitude = longitude / static_cast<double>(lonLat.size());
    frame.latitude = latitude / static_cast<double>(lonLat.size());
    return frame;
}

Xy LocalFrame::toMetres(Xy lonLat) const {
    const double east = std::remainder(lonLat.x - longitude, 360.0);
    return {kEarthRadius * east * kRadians * std::cos(latitude * kRadians),
            kEarthRadius * (lonLat.y - latitude) * kRadians};
}

Xy LocalFrame::toDegrees(Xy metres) const {
    return {longitude + metres.x / (kEarthRadius * kRadians * std::cos(latitude * kRadians)),
            latitude + metres.y / (kEarthRadius * kRadians)};
}

std::string LocalFrame::proj() const {
    const std::string lat = formatShortest(latitude), lon = formatShortest(longitude);
    return "+proj=eqc +lat_ts=" + lat + " +lat_0=" + lat + " +lon_0=" + lon +
           " +x_0=0 +y_0=0 +R=" + formatShortest(kEarthRadius) + " +units=m +no_defs";
}

std::shared_ptr<const HomographyMapping> HomographyMapping::of(const Homography& forward) {
    const auto inverse = inverted(forward);
    if (!inverse) return nullptr;
    for (const double value : forward)
        if (!std::isfinite(value)) return nullptr;
    auto mapping = std::make_shared<HomographyMapping>();
    mapping->forward_ = forward;
    mapping->inverse_ = *inverse;
    return mapping;
}

bool HomographyMapping::toGround(Xy pixel, Xy& ground) const {
    return apply(forward_, pixel, ground);
}

bool HomographyMapping::toPixel(Xy ground, Xy& pixel) const {
    // The inverse of a matrix scaled to w > 0 in front of the horizon is scaled the same way there.
    if (!apply(inverse_, ground, pixel)) return false;
    const double w = forward_[6] * pixel.x + forward_[7] * pixel.y + forward_[8];
    return w > 0.0;
}

std::shared_ptr<const PointMapping> solveHomography(FitKind kind, std::span<const FitPoint> points,
                                                    const PointMapping* near) {
    if (points.size() < pointsNeeded(kind)) return nullptr;
    std::optional<Homography> matrix;
    switch (kind) {
        case FitKind::NorthUp:
            matrix = northUp(points);
            break;
        case FitKind::Affine:
            matrix = affine(points);
            break;
        case FitKind::Projective:
            matrix = projective(points, near);
            break;
        default:
            return nullptr;
    }
    if (!matrix) return nullptr;
    return HomographyMapping::of(*matrix);
}

std::optional<std::vector<double>> leastSquares(std::vector<double> a, std::vector<double> b,
                                                std::size_t rows, std::size_t cols) {
    return solveColumns(a, b, rows, cols, 1);
}

bool PointFit::toDegrees(Xy pixel, Xy& lonLat) const {
    Xy ground;
    if (!mapping || !mapping->toGround(pixel, ground)) return false;
    lonLat = frame.toDegrees(ground);
    return true;
}

bool PointFit::toPixel(Xy lonLat, Xy& pixel) const {
    return mapping && mapping->toPixel(frame.toMetres(lonLat), pixel);
}

PointFit fitPoints(const std::vector<ControlPoint>& points, std::optional<FitKind> kind,
                   const MappingSolver& solver) {
    std::vector<std::size_t> indices;
    std::vector<Xy> lonLat;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].enabled) indices.push_back(i), lonLat.push_back({points[i].x, points[i].y});
    PointFit fit;
    const FitKind least = kind.value_or(FitKind::NorthUp);
    if (indices.size() < pointsNeeded(least))
        throw EControlPoint::tooFew(std::to_string(indices.size()), fitName(least),
                                    std::to_string(pointsNeeded(least)));
    fit.frame = LocalFrame::around(lonLat);
    for (std::size_t i = 0; i < indices.size(); ++i)
        fit.used.push_back(
            {{points[indices[i]].pixelX, points[indices[i]].pixelY}, fit.frame.toMetres(lonLat[i])});

    Trial chosen;
    if (kind) {
        fit.kind = *kind;
        fit.reason = {std::string(fitName(*kind)) + " の当てはめが指定されました",
                      std::string("the ") + fitName(*kind) + " fit was asked for"};
    } else if (indices.size() == 2) {
        fit.kind = FitKind::NorthUp;
        fit.reason = {"2 点では北が上の当てはめ (縦横の縮尺) だけが決まります",
                      "two points fix only a north-up fit (a scale along each axis)"};
    } else {
        fit.kind = FitKind::Affine;
        fit.reason = {"3 点以上: アフィン変換で当てはめます", "three or more points: an affine fit"};
    }
    if (fit.kind == FitKind::NorthUp) checkNorthUp(fit.used, indices);
    chosen = trial(solver, fit.kind, fit.used, indices);
    if (!kind && indices.size() >= 5) {
        // A photo taken at an angle: perspective is worth its two more parameters only when it explains
        // most of what the affine fit leaves.
        const std::shared_ptr<const PointMapping> mapping = solver(FitKind::Projective, fit.used, nullptr);
        if (mapping) {
            Trial perspective = trial(solver, FitKind::Projective, fit.used, indices);
            const std::string affineText = metresText(chosen.rmseMetres) + " m";
            const std::string projectiveText = metresText(perspective.rmseMetres) + " m";
            if (perspective.rmseMetres < 0.5 * chosen.rmseMetres) {
                fit.kind = FitKind::Projective;
                fit.reason = {"射影変換の RMSE (" + projectiveText + ") がアフィン変換 (" + affineText +
                                  ") の半分未満なので射影変換で当てはめます",
                              "a projective fit leaves less than half the affine fit's RMSE (" +
                                  projectiveText + " against " + affineText + ")"};
                chosen = std::move(perspective);
            } else {
                fit.reason.japanese += " (射影変換の RMSE " + projectiveText + " はアフィン変換の " +
                                       affineText + " の半分未満ではありません)";
                fit.reason.english += " (a projective fit leaves " + projectiveText + " against " +
                                      affineText + ", not less than half)";
            }
        }
    }
    fit.mapping = chosen.mapping;
    fit.residuals = std::move(chosen.residuals);
    fit.rmsePixels = chosen.rmsePixels;
    fit.rmseMetres = chosen.rmseMetres;
    if (const auto* matrix = dynamic_cast<const HomographyMapping*>(fit.mapping.get()))
        fit.homography = matrix->forward();
    if (indices.size() > pointsNeeded(fit.kind)) {
        const std::vector<LeftOut> leftOut = leaveOneOut(solver, fit.kind, fit.used, fit.mapping.get(), true);
        for (std::size_t i = 0; i < leftOut.size(); ++i) {
            fit.residuals[i].leftOutPixels = leftOut[i].pixels;
            fit.residuals[i].leftOutMetres = leftOut[i].metres;
        }
        suspects(solver, indices, leftOut, points, fit);
    }
    return fit;
}

std::optional<Edges> northUpEdges(const PointFit& fit, int width, int height) {
    constexpr double kTolerancePixels = 0.1;
    const double w = width, h = height;
    const Xy corners[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};  // clockwise from the upper left
    Xy lonLat[4];
    for (int i = 0; i < 4; ++i)
        if (!fit.toDegrees(corners[i], lonLat[i])) return std::nullopt;
    const Edges edges{(lonLat[0].y + lonLat[1].y) / 2, (lonLat[0].x + lonLat[3].x) / 2,
                      (lonLat[2].y + lonLat[3].y) / 2, (lonLat[1].x + lonLat[2].x) / 2};
    const Xy boxed[4] = {{edges.left, edges.top},
                         {edges.right, edges.top},
                         {edges.right, edges.bottom},
                         {edges.left, edges.bottom}};
    for (int i = 0; i < 4; ++i) {
        Xy pixel;
        if (!fit.toPixel(boxed[i], pixel) || !(distance(pixel, corners[i]) <= kTolerancePixels))
            return std::nullopt;
    }
    return edges;
}

}  // namespace bmputil
