#include "snap/Strokes.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace bmputil {
namespace {

// Shorter lines are text, hatching and noise, not the lines a map is placed by; shorter edges are not
// even pieces of a line broken by what crosses it.
constexpr double kMinLength = 20;
constexpr double kMinPiece = 6;
// Pieces of one edge, broken where something crosses it or where a turned scan steps a pixel: this close to
// parallel, this close to each other's line, gaps this short.
const double kSameDirection = std::sin(2.0 * CV_PI / 180);
constexpr double kOffLine = 1.0, kMaxGap = 24;
// The two edges of one printed line: this close to parallel, this far apart, overlapping this much.
const double kParallel = std::sin(3.0 * CV_PI / 180);
constexpr double kMinWidth = 0.5, kMaxWidth = 9;
constexpr double kMinOverlap = 0.5;  // of the shorter edge

// The detector looks at the picture scaled down by this, its own default: smaller, it takes less time but
// loses lines a pixel or two wide.
constexpr double kDetectorScale = 0.8;

struct Edge {
    cv::Point2d a, b, along, normal;
    double length = 0;
    bool darkerOnNormal = false;  // which side of the edge is the darker
};

std::uint8_t greyAt(const cv::Mat& grey, cv::Point2d p) {
    const int x = std::clamp(static_cast<int>(std::floor(p.x)), 0, grey.cols - 1);
    const int y = std::clamp(static_cast<int>(std::floor(p.y)), 0, grey.rows - 1);
    return grey.at<std::uint8_t>(y, x);
}

std::vector<Edge> findEdges(const cv::Mat& grey) {
    std::vector<cv::Vec4f> found;
    cv::createLineSegmentDetector(cv::LSD_REFINE_STD, kDetectorScale)->detect(grey, found);
    std::vector<Edge> edges;
    for (const cv::Vec4f& s : found) {
        // The detector counts from the top-left pixel's centre at (0, 0).
        Edge e{{s[0] + 0.5, s[1] + 0.5}, {s[2] + 0.5, s[3] + 0.5}, {}, {}, 0, false};
        e.length = cv::norm(e.b - e.a);
        if (e.length < kMinPiece) continue;
        e.along = (e.b - e.a) / e.length;
        e.normal = {-e.along.y, e.along.x};
        const cv::Point2d middle = (e.a + e.b) / 2;
        e.darkerOnNormal = greyAt(grey, middle + 1.5 * e.normal) < greyAt(grey, middle - 1.5 * e.normal);
        edges.push_back(e);
    }
    return edges;
}

double angleOf(const Edge& e) {
    const double angle = std::atan2(e.along.y, e.along.x);
    return angle < 0 ? angle + CV_PI : angle;
}

cv::Point2d darkSide(const Edge& e) {
    return e.darkerOnNormal ? e.normal : -e.normal;
}

bool samePiece(const Edge& a, const Edge& b) {
    if (std::abs(a.along.cross(b.along)) > kSameDirection || darkSide(a).dot(darkSide(b)) <= 0) return false;
    for (const cv::Point2d& p : {b.a, b.b})
        if (std::abs((p - a.a).dot(a.normal)) > kOffLine) return false;
    for (const cv::Point2d& p : {a.a, a.b})
        if (std::abs((p - b.a).dot(b.normal)) > kOffLine) return false;
    const double b0 = (b.a - a.a).dot(a.along), b1 = (b.b - a.a).dot(a.along);
    const double gap = std::max(std::min(b0, b1) - a.length, -std::max(b0, b1));
    return gap <= kMaxGap;
}

int rootOf(std::vector<int>& parent, int i) {
    while (parent[static_cast<std::size_t>(i)] != i)
        i = parent[static_cast<std::size_t>(i)] =
            parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
    return i;
}

// One edge through the pieces of `group`: along the longest, at their mean offset weighted by length, from
// the first end to the last.
Edge joined(const std::vector<Edge>& edges, const std::vector<std::size_t>& group) {
    const Edge& longest =
        edges[*std::max_element(group.begin(), group.end(), [&](std::size_t i, std::size_t j) {
            return edges[i].length < edges[j].length;
        })];
    double offset = 0, weight = 0, from = 0, to = 0;
    bool first = true;
    for (std::size_t i : group) {
        const Edge& e = edges[i];
        offset += (e.a + e.b).dot(longest.normal) / 2 * e.length, weight += e.length;
        for (const cv::Point2d& p : {e.a, e.b}) {
            const double t = p.dot(longest.along);
            from = first ? t : std::min(from, t), to = first ? t : std::max(to, t);
            first = false;
        }
    }
    const cv::Point2d base = offset / weight * longest.normal;
    Edge e = longest;
    e.a = base + from * longest.along, e.b = base + to * longest.along, e.length = to - from;
    return e;
}

// The edges with their pieces joined, those long enough to be a line's. Pieces are compared with those of
// nearly their angle only; those near horizontal once more, half a turn on, to meet their neighbours
// across 0°.
std::vector<Edge> joinPieces(const std::vector<Edge>& pieces) {
    std::vector<std::pair<double, int>> byAngle;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const double angle = angleOf(pieces[i]);
        byAngle.push_back({angle, static_cast<int>(i)});
        if (angle < 0.05) byAngle.push_back({angle + CV_PI, static_cast<int>(i)});
    }
    std::sort(byAngle.begin(), byAngle.end());
    std::vector<int> parent(pieces.size());
    for (std::size_t i = 0; i < parent.size(); ++i) parent[i] = static_cast<int>(i);
    for (std::size_t i = 0; i < byAngle.size(); ++i)
        for (std::size_t j = i + 1; j < byAngle.size() && byAngle[j].first - byAngle[i].first < 0.05; ++j) {
            const int a = byAngle[i].second, b = byAngle[j].second;
            if (samePiece(pieces[static_cast<std::size_t>(a)], pieces[static_cast<std::size_t>(b)]))
                parent[static_cast<std::size_t>(rootOf(parent, a))] = rootOf(parent, b);
        }
    std::vector<std::vector<std::size_t>> groups(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
        groups[static_cast<std::size_t>(rootOf(parent, static_cast<int>(i)))].push_back(i);
    std::vector<Edge> edges;
    for (const std::vector<std::size_t>& group : groups)
        if (!group.empty())
            if (Edge e = joined(pieces, group); e.length >= kMinLength) edges.push_back(e);
    return edges;
}

struct Pair {
    std::size_t first, second;
    double width;
};

// Whether `a` and `b` are the two edges of one line, and if so how far apart they lie: parallel, close, and
// with the same colour between them (darker than both sides for a dark line, lighter for a light one).
std::optional<double> lineWidth(const Edge& a, const Edge& b) {
    if (std::abs(a.along.cross(b.along)) > kParallel) return std::nullopt;
    const double offset = (b.a + b.b - a.a - a.b).dot(a.normal) / 2;
    if (std::abs(offset) < kMinWidth || std::abs(offset) > kMaxWidth) return std::nullopt;
    const bool aDarkInside = a.darkerOnNormal == (offset > 0);
    const bool bDarkInside = b.darkerOnNormal == (b.normal.dot(a.normal) * offset < 0);
    if (aDarkInside != bDarkInside) return std::nullopt;
    const double b0 = (b.a - a.a).dot(a.along), b1 = (b.b - a.a).dot(a.along);
    const double overlap = std::min(a.length, std::max(b0, b1)) - std::max(0.0, std::min(b0, b1));
    if (overlap < kMinOverlap * std::min(a.length, b.length)) return std::nullopt;
    return std::abs(offset);
}

// The centre line between the two edges of a line, as long as both together.
Stroke centreLine(const Edge& a, const Edge& b, double width) {
    cv::Point2d along = a.along + (b.along.dot(a.along) > 0 ? b.along : -b.along);
    along /= cv::norm(along);
    const cv::Point2d normal{-along.y, along.x};
    const double offset = (a.a + a.b + b.a + b.b).dot(normal) / 4;
    Stroke stroke{offset * normal, along, 0, 0, width / 2};
    const double ends[] = {a.a.dot(along), a.b.dot(along), b.a.dot(along), b.b.dot(along)};
    stroke.from = *std::min_element(std::begin(ends), std::end(ends));
    stroke.to = *std::max_element(std::begin(ends), std::end(ends));
    return stroke;
}

}  // namespace

std::vector<Stroke> findStrokes(const cv::Mat& grey) {
    const std::vector<Edge> edges = joinPieces(findEdges(grey));
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < edges.size(); ++i)
        for (std::size_t j = i + 1; j < edges.size(); ++j)
            if (const std::optional<double> width = lineWidth(edges[i], edges[j]))
                pairs.push_back({i, j, *width});
    // The nearest parallel edge is the line's other edge; a farther one belongs to the next line.
    std::sort(pairs.begin(), pairs.end(), [](const Pair& p, const Pair& q) { return p.width < q.width; });
    std::vector<bool> used(edges.size(), false);
    std::vector<Stroke> strokes;
    for (const Pair& pair : pairs) {
        if (used[pair.first] || used[pair.second]) continue;
        used[pair.first] = used[pair.second] = true;
        strokes.push_back(centreLine(edges[pair.first], edges[pair.second], pair.width));
    }
    return strokes;
}

}  // namespace bmputil
