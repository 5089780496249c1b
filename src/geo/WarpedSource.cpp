// The warps' shared pieces: the bands a picture is warped from, and the warped picture read as a tile source
// on several threads.

#include <cpl_string.h>
#include <gdal_utils.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "geo/BandReader.h"
#include "geo/Gdal.h"
#include "geo/LockedDataset.h"
#include "geo/Warp.h"
#include "geo/WarpArea.h"
#include "support/EngineTexts.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

// Both cores of the machines the program is made for. Each thread keeps a row of warped blocks of its own
// in GDAL's block cache, so more threads would take more memory.
constexpr int kDefaultWarpThreads = 2;
constexpr int kMaxThreads = 16;
std::atomic<int> threadsOfWarps{kDefaultWarpThreads};

// A virtual dataset of `source` made by gdal_translate's `arguments`, keeping its placement.
Dataset translated(GDALDatasetH source, const std::vector<std::string>& arguments, const std::string& name,
                   const char* fallback) {
    const GdalErrorAndDataWarningTrap trap;
    CPLStringList args = argumentList(arguments);
    args.InsertString(0, "VRT");
    args.InsertString(0, "-of");
    GDALTranslateOptions* options = GDALTranslateOptionsNew(args.List(), nullptr);
    GDALDatasetH made = GDALTranslate("", source, options, nullptr);
    GDALTranslateOptionsFree(options);
    if (made == nullptr) throw EWarp::failed(name, trap.reason(fallback));
    return Dataset(made);
}

// Whether `failure` is a stop's.
bool isStop(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const EAbort&) {
        return true;
    } catch (...) {
        return false;
    }
}

// The warped picture, band by band. On one thread, each band's rows are read through the warped dataset a
// row of its blocks at a time: GDAL computes a block's pixels of every band at once from a window of the
// source, and a row of blocks read twice in parts stays cached with its source rows in between.
//
// On several threads, each thread has a warped dataset of its own, made alike over a locked view of the
// dataset warped, so that GDAL's warps run side by side and read the picture in turn. Thread t warps the
// rows of blocks t, t + threads, t + 2 × threads and so on, each whole, a few rows ahead of the band asked
// for, so that the threads keep warping while the tiles of a band are written; a band takes the rows as
// they come. Rows are warped ahead only past the last band asked for; a band that goes back, or skips
// rows, starts the threads again from its first row.
class WarpedSource final : public TileSource {
  public:
    WarpedSource(Dataset source, Dataset between, const WarpMaker& make, const std::string& name)
        : source_(std::move(source)), between_(std::move(between)) {
        GDALDatasetH warpedFrom = between_ ? between_.get() : source_.get();
        const int threads = warpThreads();
        if (threads > 1) {
            view_ = Dataset(lockedView(warpedFrom, std::make_shared<std::recursive_mutex>()));
            warpedFrom = view_.get();
        }
        for (int t = 0; t < threads; ++t) warped_.push_back(make(warpedFrom));
        const GDALDatasetH rangesFrom = between_ ? between_.get() : source_.get();
        readers_.reserve(warped_.size());
        readers_.emplace_back(warped_.front().get(), name, rangesFrom);
        for (std::size_t t = 1; t < warped_.size(); ++t)
            readers_.emplace_back(readers_.front(), warped_[t].get());
        int blockWidth = 0;
        GDALGetBlockSize(GDALGetRasterBand(warped_.front().get(), 1), &blockWidth, &blockHeight_);
        blockHeight_ = std::max(blockHeight_, 1);
        rowsOfBlocks_ = (height() + blockHeight_ - 1) / blockHeight_;
        stride_ = static_cast<std::size_t>(width()) * 3;
        sizeBlockCacheForWarp(width(), threads);
    }

    ~WarpedSource() override {
        {
            const std::lock_guard hold(mutex_);
            quit_ = true;
        }
        changed_.notify_all();
        helpers_.clear();  // joined before the readers and datasets go
    }

    int width() const override { return readers_.front().width(); }
    int height() const override { return readers_.front().height(); }

    SourceBand band(int top, int count) override {
        if (count <= 0) return SourceBand{top, 0, nullptr, 0};
        // Bands only ever get shorter (the last row of tiles); the buffer is kept, as shrinking it would
        // copy the band and hold two for a moment.
        if (rows_.size() < stride_ * static_cast<std::size_t>(count))
            rows_.resize(stride_ * static_cast<std::size_t>(count));
        if (readers_.size() == 1) {
            for (int y = top; y < top + count;) {
                const int next = std::min(top + count, (y / blockHeight_ + 1) * blockHeight_);
                readers_.front().read(y, next - y, rows_.data() + static_cast<std::size_t>(y - top) * stride_,
                                      static_cast<std::ptrdiff_t>(stride_));
                y = next;
            }
        } else {
            takeRows(top, count);
        }
        return SourceBand{top, count, rows_.data(), static_cast<std::ptrdiff_t>(stride_)};
    }

    void checkBand() const override {}  // GDAL's read errors are raised by band itself

  private:
    // A row of blocks warped by a thread, or why it could not be.
    struct Row {
        std::vector<std::uint8_t> pixels;
        std::exception_ptr failure;
    };

    int threads() const { return static_cast<int>(readers_.size()); }

    // The band's rows from the rows of blocks the threads warp, each copied as soon as it is there.
    void takeRows(int top, int count) {
        throwIfStopRequested();  // as a band read on one thread ends, whether or not its rows are warped
        const int end = top + count;
        const int first = top / blockHeight_, last = (end - 1) / blockHeight_;
        std::unique_lock hold(mutex_);
        if (helpers_.empty())
            for (int t = 0; t < threads(); ++t) helpers_.emplace_back([this, t] { warpRows(t); });
        // The threads go on from where they are only when they reach each row of the band in turn.
        bool inStep = true;
        for (int k = first; k <= last && inStep; ++k)
            inStep = done_.count(k) > 0 || next_[static_cast<std::size_t>(k % threads())] <= k;
        if (!inStep || restart_) startFrom(first);
        for (int k = first; k <= last; ++k) {
            limit_ = k + kRowsAhead;
            changed_.notify_all();
            changed_.wait(hold, [&] { return done_.count(k) > 0; });
            if (const Row& row = done_[k]; row.failure && stopSignal() == 0 && isStop(row.failure)) {
                // Warped ahead when a stop came that has since been taken back: warped again.
                startFrom(k);
                changed_.notify_all();
                changed_.wait(hold, [&] { return done_.count(k) > 0; });
            }
            Row& taken = done_[k];
            if (taken.failure) {
                restart_ = true;  // a band asked again (after a stop is taken back) warps the row again
                std::rethrow_exception(taken.failure);
            }
            const int y = std::max(top, k * blockHeight_), next = std::min(end, (k + 1) * blockHeight_);
            hold.unlock();  // the threads only add rows; this one stays where it is until erased below
            std::memcpy(rows_.data() + static_cast<std::size_t>(y - top) * stride_,
                        taken.pixels.data() + static_cast<std::size_t>(y - k * blockHeight_) * stride_,
                        static_cast<std::size_t>(next - y) * stride_);
            hold.lock();
            // A row the next band shares is kept for it; any other is done with.
            if ((k + 1) * blockHeight_ <= end) {
                spare_.push_back(std::move(taken.pixels));
                done_.erase(k);
            }
        }
        limit_ = last + kRowsAhead;
        changed_.notify_all();
    }

    // The threads' next rows made the first ones from `first` on, the rows warped so far dropped. Rows being
    // warped as this is done are dropped when they come.
    void startFrom(int first) {
        ++round_;
        for (auto& [k, row] : done_)
            if (!row.pixels.empty()) spare_.push_back(std::move(row.pixels));
        done_.clear();
        for (int t = 0; t < threads(); ++t)
            next_[static_cast<std::size_t>(t)] = first + ((t - first % threads()) + threads()) % threads();
        restart_ = false;
    }

    // Thread t's loop: its next row once the bands have come near enough, until the source is closed. A row
    // that fails holds the thread until the threads are started again.
    void warpRows(int t) {
        const auto at = static_cast<std::size_t>(t);
        std::unique_lock hold(mutex_);
        for (;;) {
            changed_.wait(hold, [&] {
                return quit_ || (next_[at] <= limit_ && next_[at] < rowsOfBlocks_ && !done_.count(next_[at]));
            });
            if (quit_) return;
            const int k = next_[at];
            const long round = round_;
            Row row;
            if (!spare_.empty()) {
                row.pixels = std::move(spare_.back());
                spare_.pop_back();
            }
            hold.unlock();
            const int y = k * blockHeight_, rows = std::min(blockHeight_, height() - y);
            row.pixels.resize(stride_ * static_cast<std::size_t>(rows));
            try {
                readers_[at].read(y, rows, row.pixels.data(), static_cast<std::ptrdiff_t>(stride_));
            } catch (...) {
                row.failure = std::current_exception();
            }
            hold.lock();
            if (round != round_) {
                spare_.push_back(std::move(row.pixels));
                continue;
            }
            const bool failed = static_cast<bool>(row.failure);
            done_[k] = std::move(row);
            next_[at] = failed ? INT_MAX : k + threads();  // a failure holds the thread until a new start
            changed_.notify_all();
        }
    }

    // How many rows of blocks past the one a band waits for the threads may warp.
    static constexpr int kRowsAhead = 3;

    // Released from the last up: the threads, the readers, the warped datasets, the view they read, what
    // it shows.
    Dataset source_, between_;
    Dataset view_;                 // the locked view the warped datasets read, when there are several
    std::vector<Dataset> warped_;  // one for each thread
    std::vector<BandReader> readers_;
    int blockHeight_ = 1, rowsOfBlocks_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> rows_;

    std::mutex mutex_;  // guards what follows
    std::condition_variable changed_;
    bool quit_ = false, restart_ = true;  // the threads start from the first band's first row
    long round_ = 0;
    int limit_ = -1;                                // the last row of blocks the threads may warp
    std::array<int, kMaxThreads> next_{};           // each thread's next row of blocks
    std::map<int, Row> done_;                       // rows warped and not yet taken
    std::vector<std::vector<std::uint8_t>> spare_;  // buffers of rows taken, to warp into again
    std::vector<std::jthread> helpers_;
};

}  // namespace

void setWarpThreads(int threads) {
    threadsOfWarps = std::clamp(threads, 1, kMaxThreads);
}

int warpThreads() {
    return threadsOfWarps.load();
}

WarpInput warpInput(GDALDatasetH source, const std::string& name) {
    const int bands = GDALGetRasterCount(source);
    if (bands > 4) throw EPictureRead::tooManyBands(name, bands);
    if (bands >= 1 && GDALGetRasterColorTable(GDALGetRasterBand(source, 1)) != nullptr)
        return {translated(source, {"-expand", "rgba"}, name, "the colour table cannot be expanded"), {}};
    if ((bands != 2 && bands != 4) ||
        GDALGetRasterColorInterpretation(GDALGetRasterBand(source, bands)) == GCI_AlphaBand)
        return {};
    std::vector<std::string> kept;
    for (int band = 1; band < bands; ++band) kept.insert(kept.end(), {"-b", std::to_string(band)});
    return {translated(source, kept, name, "the bands cannot be chosen"),
            engineText(EngineText::LastBandLeftOut, {name, std::to_string(bands)})};
}

std::unique_ptr<TileSource> warpedSource(Dataset source, Dataset between, const WarpMaker& make,
                                         const std::string& name) {
    return std::make_unique<WarpedSource>(std::move(source), std::move(between), make, name);
}

}  // namespace bmputil
