#include "snap/Crossings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <thread>

#include "snap/CrossingFit.h"
#include "snap/Strokes.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The picture is searched in pieces of this side, each reaching this far into its neighbours, so that a
// large picture needs only a grey copy of a piece for each thread at a time and a crossing near a piece's
// border still sees enough of its lines.
constexpr int kPiece = 1024;
constexpr int kReach = 64;
// Two lines cross at a clear angle: nearly parallel lines meet nowhere a click could tell.
const double kMinSine = std::sin(30.0 * CV_PI / 180);
// A line ending on another stops at that one's edge, and the detector's edges of a line stop short of
// whatever else crosses it near there: the lines' own pixels then tell whether they meet (CrossingFit.h).
constexpr double kEndSlack = 30;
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

// The picture's pieces searched on as many threads as the machine has cores, each taking the next piece
// left, while the calling thread asks whether to stop every few milliseconds.
class PieceSearch {
  public:
    // Wraps the picture's own rows: no copy of the whole picture is made.
    explicit PieceSearch(const Bitmap& picture)
        : whole_(picture.height(), picture.width(), CV_8UC3, const_cast<std::uint8_t*>(picture.data()),
                 picture.stride()) {
        for (int top = 0; top < picture.height(); top += kPiece)
            for (int left = 0; left < picture.width(); left += kPiece)
                pieces_.push_back(cv::Rect(left, top, kPiece, kPiece) &
                                  cv::Rect(0, 0, whole_.cols, whole_.rows));
    }

    // Searches every piece, or raises EAbort as soon as `stop` asks for it, or the error a piece met.
    void run(const StopRequest& stop) {
        const auto threads =
            static_cast<std::size_t>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
        found_.resize(std::min(threads, pieces_.size()));
        errors_.resize(found_.size());
        running_ = found_.size();
        bool stopped = false;
        {
            std::vector<std::jthread> workers;
            for (std::size_t i = 0; i < found_.size(); ++i) workers.emplace_back([this, i] { work(i); });
            std::unique_lock lock(mutex_);
            while (!ended_.wait_for(lock, std::chrono::milliseconds(10), [this] { return running_ == 0; })) {
                lock.unlock();
                stopped = stop && stop();
                lock.lock();
                if (stopped) {
                    halt_ = true;
                    break;
                }
            }
        }
        if (stopped) throw EAbort();
        for (const std::exception_ptr& error : errors_)
            if (error) std::rethrow_exception(error);
    }

    std::vector<Candidate> found() const {
        std::vector<Candidate> all;
        for (const std::vector<Candidate>& some : found_) all.insert(all.end(), some.begin(), some.end());
        return all;
    }

  private:
    void work(std::size_t worker) {
        try {
            cv::Mat grey;
            for (std::size_t i = next_++; i < pieces_.size() && !halt_; i = next_++) {
                const cv::Rect own = pieces_[i];
                const cv::Rect piece = cv::Rect(own.x - kReach, own.y - kReach, own.width + 2 * kReach,
                                                own.height + 2 * kReach) &
                                       cv::Rect(0, 0, whole_.cols, whole_.rows);
                cv::cvtColor(whole_(piece), grey, cv::COLOR_BGR2GRAY);
                addCrossings(grey, piece, own, found_[worker]);
            }
        } catch (...) {
            errors_[worker] = std::current_exception();
            halt_ = true;
        }
        const std::lock_guard lock(mutex_);
        --running_;
        ended_.notify_one();
    }

    const cv::Mat whole_;
    std::vector<cv::Rect> pieces_;
    std::atomic<std::size_t> next_ = 0;
    std::atomic<bool> halt_ = false;
    std::vector<std::vector<Candidate>> found_;  // each worker's own
    std::vector<std::exception_ptr> errors_;     // each worker's own
    std::mutex mutex_;                           // guards running_
    std::condition_variable ended_;
    std::size_t running_ = 0;
};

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
    if (stop && stop()) throw EAbort();
    PieceSearch search(picture);
    search.run(stop);
    return Crossings(merged(search.found()));
}

}  // namespace bmputil
