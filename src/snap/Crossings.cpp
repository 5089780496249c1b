#include "snap/Crossings.h"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "snap/CrossingFit.h"
#include "snap/Strokes.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The picture is searched in pieces of this side, each reaching this far into its neighbours, so that a
// large picture needs only a piece's grey copy at a time and a crossing near a piece's border still sees
// enough of its lines.
constexpr int kPiece = 1024;
constexpr int kReach = 64;
// Two lines cross at a clear angle: nearly parallel lines meet nowhere a click could tell.
const double kMinSine = std::sin(30.0 * CV_PI / 180);
// A line ending on another stops at that one's edge, and the detector's edges of a line stop short of
// whatever else crosses it near there: the lines' own pixels then tell whether they meet (CrossingFit.h).
constexpr double kEndSlack = 20;
// Crossings closer than this are one, found through different pairs of edges.
constexpr double kSame = 2;
// A crossing fitted this far from where the lines' edges put it belongs to other lines.
constexpr double kMaxShift = 3;

struct Candidate {
    Crossing at;
    double spread = 0;
};

// Where `a` and `b` cross, if they cross at a clear angle on both lines or near enough to an end.
std::optional<cv::Point2d> crossingOf(const Stroke& a, const Stroke& b) {
    const double sine = a.along.cross(b.along);
    if (std::abs(sine) < kMinSine) return std::nullopt;
    const double t = (b.base - a.base).cross(b.along) / sine;
    const cv::Point2d at = a.base + t * a.along;
    const double u = (at - b.base).dot(b.along);
    const double slackA = kEndSlack + b.halfWidth, slackB = kEndSlack + a.halfWidth;
    if (t < a.from - slackA || t > a.to + slackA || u < b.from - slackB || u > b.to + slackB)
        return std::nullopt;
    return at;
}

// The crossings of the strokes of `grey`, the picture's part `piece`, that lie in its part `own`.
void addCrossings(const cv::Mat& grey, cv::Rect piece, cv::Rect own, std::vector<Candidate>& out) {
    const std::vector<Stroke> strokes = findStrokes(grey);
    for (std::size_t i = 0; i < strokes.size(); ++i)
        for (std::size_t j = i + 1; j < strokes.size(); ++j) {
            const std::optional<cv::Point2d> near = crossingOf(strokes[i], strokes[j]);
            if (!near) continue;
            const std::optional<FittedCrossing> fit = fittedCrossing(grey, *near, strokes[i], strokes[j]);
            if (fit && cv::norm(fit->at - *near) <= kMaxShift) {
                const double x = fit->at.x + piece.x, y = fit->at.y + piece.y;
                if (x >= own.x && x < own.x + own.width && y >= own.y && y < own.y + own.height)
                    out.push_back({{x, y}, fit->spread});
            }
        }
}

// Of the crossings closer than kSame, found through different pairs of edges, the surest. Found in order of
// y, a crossing is compared with the ones kept last, which lie near its y.
std::vector<Crossing> merged(std::vector<Candidate> found) {
    std::sort(found.begin(), found.end(),
              [](const Candidate& a, const Candidate& b) { return a.at.y < b.at.y; });
    std::vector<Candidate> kept;
    for (const Candidate& c : found) {
        std::size_t k = kept.size();
        while (k > 0 && kept[k - 1].at.y >= c.at.y - 2 * kSame &&
               std::hypot(kept[k - 1].at.x - c.at.x, kept[k - 1].at.y - c.at.y) >= kSame)
            --k;
        if (k == 0 || kept[k - 1].at.y < c.at.y - 2 * kSame)
            kept.push_back(c);
        else if (c.spread < kept[k - 1].spread)
            kept[k - 1] = c;
    }
    std::vector<Crossing> crossings;
    for (const Candidate& c : kept) crossings.push_back(c.at);
    return crossings;
}

}  // namespace

std::optional<Crossing> Crossings::nearest(double x, double y, double radius) const {
    std::optional<Crossing> best;
    double bestDistance = radius;
    for (const Crossing& c : crossings_) {
        const double distance = std::hypot(c.x - x, c.y - y);
        if (distance <= bestDistance) best = c, bestDistance = distance;
    }
    return best;
}

Crossings findCrossings(const Bitmap& picture, const StopRequest& stop) {
    if (picture.empty()) return {};
    // Wraps the picture's own rows: no copy of the whole picture is made.
    const cv::Mat whole(picture.height(), picture.width(), CV_8UC3, const_cast<std::uint8_t*>(picture.data()),
                        picture.stride());
    const cv::Rect all(0, 0, picture.width(), picture.height());
    std::vector<Candidate> found;
    cv::Mat grey;
    for (int top = 0; top < picture.height(); top += kPiece)
        for (int left = 0; left < picture.width(); left += kPiece) {
            if (stop && stop()) throw EAbort();
            const cv::Rect own = cv::Rect(left, top, kPiece, kPiece) & all;
            const cv::Rect piece =
                cv::Rect(left - kReach, top - kReach, kPiece + 2 * kReach, kPiece + 2 * kReach) & all;
            cv::cvtColor(whole(piece), grey, cv::COLOR_BGR2GRAY);
            addCrossings(grey, piece, own, found);
        }
    return Crossings(merged(std::move(found)));
}

}  // namespace bmputil
