#include "snap/CrossingFit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace bmputil {
namespace {

// How far along each line from the crossing its centre is measured, how finely across it, how much darker
// or lighter than its sides it must be there, and how many such centres the fit needs.
constexpr double kAlong = 30, kStep = 0.25;
constexpr double kMinContrast = 16;
constexpr int kMinCentres = 10;
// A line counts as meeting the other when its centre is found this close to where it stops being clear of it.
constexpr double kReach = 6;
// A side of the crossing where fewer than half the centres lie this close to the line's edges' centre line
// is not the line's.
constexpr double kOnLine = 1.5;
// Centres farther than this from the first fit are something else crossing the line, and are left out.
constexpr double kStray = 0.75;

struct Line {
    cv::Point2d point, along;
    double spread = 0;  // the root mean square distance of the centres from it
};

// The grey value at p, bilinear between the pixels' centres.
double greyAt(const cv::Mat& grey, cv::Point2d p) {
    const double fx = std::clamp(p.x - 0.5, 0.0, grey.cols - 1.001),
                 fy = std::clamp(p.y - 0.5, 0.0, grey.rows - 1.001);
    const int x = static_cast<int>(fx), y = static_cast<int>(fy);
    const double dx = fx - x, dy = fy - y;
    const std::uint8_t* top = grey.ptr<std::uint8_t>(y) + x;
    const std::uint8_t* bottom = grey.ptr<std::uint8_t>(y + 1) + x;
    return (top[0] * (1 - dx) + top[1] * dx) * (1 - dy) + (bottom[0] * (1 - dx) + bottom[1] * dx) * dy;
}

// The centre of the line across `normal` from `at`, which lies within `halfWidth` of it: where the profile
// across it stands out most from its sides (their median, the line being narrower than they are wide), then
// the middle between the line's edges around there, where it stands out half as much. None where the line
// does not stand out.
std::optional<double> centreAcross(const cv::Mat& grey, cv::Point2d at, cv::Point2d normal,
                                   double halfWidth) {
    const double reach = 2 * halfWidth + 4;
    std::vector<double> profile;
    for (double s = -reach; s <= reach + 1e-9; s += kStep) profile.push_back(greyAt(grey, at + s * normal));
    std::vector<double> sorted = profile;
    std::nth_element(sorted.begin(), sorted.begin() + static_cast<std::ptrdiff_t>(sorted.size() / 2),
                     sorted.end());
    const double side = sorted[sorted.size() / 2];
    // The peak is looked for near `at` only: a label or another line beside this one may stand out as much.
    const auto near = static_cast<std::size_t>((reach - halfWidth - 1.5) / kStep);
    std::size_t peak = near;
    for (std::size_t i = near; i < profile.size() - near; ++i)
        if (std::abs(profile[i] - side) > std::abs(profile[peak] - side)) peak = i;
    const double contrast = profile[peak] - side;
    if (std::abs(contrast) < kMinContrast) return std::nullopt;
    // The line's two edges: where the profile crosses half the peak's height, between samples.
    const auto height = [&](std::size_t i) { return (profile[i] - side) / contrast; };
    std::size_t first = peak, last = peak;
    while (first > 0 && height(first - 1) >= 0.5) --first;
    while (last + 1 < profile.size() && height(last + 1) >= 0.5) ++last;
    if (first == 0 || last + 1 == profile.size()) return std::nullopt;  // no side on one side
    const auto offset = [&](double i) { return -reach + i * kStep; };
    const double before =
        static_cast<double>(first) - (height(first) - 0.5) / (height(first) - height(first - 1));
    const double after = static_cast<double>(last) + (height(last) - 0.5) / (height(last) - height(last + 1));
    return (offset(before) + offset(after)) / 2;
}

// The straight line through `points` closest to all of them.
Line fitted(const std::vector<cv::Point2d>& points) {
    cv::Point2d mean{0, 0};
    for (const cv::Point2d& p : points) mean += p;
    mean /= static_cast<double>(points.size());
    double xx = 0, xy = 0, yy = 0;
    for (const cv::Point2d& p : points) {
        const cv::Point2d d = p - mean;
        xx += d.x * d.x, xy += d.x * d.y, yy += d.y * d.y;
    }
    const double angle = 0.5 * std::atan2(2 * xy, xx - yy);
    return {mean, {std::cos(angle), std::sin(angle)}};
}

// The line `line` runs along, fitted to its centres on both sides of `near`, kept clear of `other`.
std::optional<Line> fittedLine(const cv::Mat& grey, cv::Point2d near, const Stroke& line,
                               const Stroke& other) {
    const cv::Point2d normal{-line.along.y, line.along.x};
    const double sine = std::abs(line.along.cross(other.along)),
                 cosine = std::abs(line.along.dot(other.along));
    const double clear = (other.halfWidth + (2 * line.halfWidth + 4) * cosine) / sine + 1;
    std::vector<cv::Point2d> centres;
    bool reaches = false;  // whether the line comes up to the crossing, rather than ending short of it
    for (const double way : {-1.0, 1.0}) {
        std::vector<cv::Point2d> side;
        int onLine = 0, tried = 0;
        for (double t = clear; t <= clear + kAlong; t += 1, ++tried) {
            const cv::Point2d at = near + way * t * line.along;
            if (at.x < 0 || at.y < 0 || at.x > grey.cols || at.y > grey.rows) continue;
            if (const std::optional<double> s = centreAcross(grey, at, normal, line.halfWidth)) {
                side.push_back(at + *s * normal);
                onLine += std::abs(*s) <= kOnLine;
            }
        }
        // Past a frame's corner, or past the line a line ends on, lie labels and the like, not the line.
        if (2 * onLine < tried) continue;
        reaches = reaches || (!side.empty() && cv::norm(side.front() - near) < clear + kReach);
        centres.insert(centres.end(), side.begin(), side.end());
    }
    if (!reaches || static_cast<int>(centres.size()) < kMinCentres) return std::nullopt;
    // Fitted again without the centres far off, then without those still off.
    for (const double stray : {3 * kStray, kStray}) {
        const Line rough = fitted(centres);
        const cv::Point2d roughNormal{-rough.along.y, rough.along.x};
        std::erase_if(centres,
                      [&](cv::Point2d p) { return std::abs((p - rough.point).dot(roughNormal)) > stray; });
        if (static_cast<int>(centres.size()) < kMinCentres) return std::nullopt;
    }
    Line fit = fitted(centres);
    const cv::Point2d fitNormal{-fit.along.y, fit.along.x};
    for (const cv::Point2d& p : centres) fit.spread += std::pow((p - fit.point).dot(fitNormal), 2);
    fit.spread = std::sqrt(fit.spread / static_cast<double>(centres.size()));
    return fit;
}

}  // namespace

std::optional<FittedCrossing> fittedCrossing(const cv::Mat& grey, cv::Point2d near, const Stroke& a,
                                             const Stroke& b) {
    const std::optional<Line> first = fittedLine(grey, near, a, b), second = fittedLine(grey, near, b, a);
    if (!first || !second) return std::nullopt;
    const double sine = first->along.cross(second->along);
    if (std::abs(sine) < 0.1) return std::nullopt;
    const double t = (second->point - first->point).cross(second->along) / sine;
    return FittedCrossing{first->point + t * first->along, std::max(first->spread, second->spread)};
}

}  // namespace bmputil
