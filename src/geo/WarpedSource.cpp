// The warps' shared pieces: the bands a picture is warped from, and the warped picture read as a tile source
// on several threads.

#include <cpl_string.h>
#include <gdal_utils.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <exception>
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

namespace bmputil {
namespace {

// Both cores of the machines the program is made for. Each thread keeps a row of warped blocks of its own
// in GDAL's block cache, so more threads would take more memory.
constexpr int kDefaultWarpThreads = 2;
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

// The warped picture, band by band. Each thread warps through a warped dataset of its own, made alike over a
// locked view of the dataset warped, so that GDAL's warps run side by side and read the picture in turn;
// row of blocks k is always read through dataset k mod the threads.
//
// Each row of the warped dataset's blocks is read in one piece: GDAL computes a block's pixels of every band
// at once from a window of the source, and a row of blocks read twice in parts would have to stay cached
// with its source rows in between, or be warped again. A row that two bands of tile rows share is read
// through the same dataset both times, whose cache still holds it.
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
    }

    int width() const override { return readers_.front().width(); }
    int height() const override { return readers_.front().height(); }

    SourceBand band(int top, int count) override {
        if (count <= 0) return SourceBand{top, 0, nullptr, 0};
        const std::size_t stride = static_cast<std::size_t>(width()) * 3;
        // Bands only ever get shorter (the last row of tiles); the buffer is kept, as shrinking it would
        // copy the band and hold two for a moment.
        if (rows_.size() < stride * static_cast<std::size_t>(count))
            rows_.resize(stride * static_cast<std::size_t>(count));
        const int first = top / blockHeight_, last = (top + count - 1) / blockHeight_;
        const int threads = static_cast<int>(std::min<std::size_t>(readers_.size(), last - first + 1));
        failedRow_ = INT_MAX;
        failures_.assign(readers_.size(), {INT_MAX, nullptr});
        std::vector<std::jthread> helpers;  // joined however the band ends
        for (int k = first + 1; k < first + threads; ++k)
            helpers.emplace_back([this, k, top, count, stride] { readRows(k, top, count, stride); });
        readRows(first, top, count, stride);
        for (std::jthread& helper : helpers) helper.join();
        // The first row that failed tells why, as when the rows are read one after the other.
        const auto failure = std::min_element(failures_.begin(), failures_.end(),
                                              [](const auto& a, const auto& b) { return a.first < b.first; });
        if (failure->second) std::rethrow_exception(failure->second);
        return SourceBand{top, count, rows_.data(), static_cast<std::ptrdiff_t>(stride)};
    }

    void checkBand() const override {}  // GDAL's read errors are raised by band itself

  private:
    // The band's rows of blocks from `start` on, every threads-th one, through the dataset of that row. A
    // failure keeps the rows below it from being read.
    void readRows(int start, int top, int count, std::size_t stride) {
        const auto threads = static_cast<int>(readers_.size());
        const auto t = static_cast<std::size_t>(start % threads);
        const int end = top + count;
        for (int k = start; k * blockHeight_ < end && k < failedRow_.load(); k += threads) {
            const int y = std::max(top, k * blockHeight_), next = std::min(end, (k + 1) * blockHeight_);
            try {
                readers_[t].read(y, next - y, rows_.data() + static_cast<std::size_t>(y - top) * stride,
                                 static_cast<std::ptrdiff_t>(stride));
            } catch (...) {
                failures_[t] = {k, std::current_exception()};
                int seen = failedRow_.load();
                while (k < seen && !failedRow_.compare_exchange_weak(seen, k)) {
                }
                return;
            }
        }
    }

    // Released from the last up: the readers, the warped datasets, the view they read, what it shows.
    Dataset source_, between_;
    Dataset view_;                 // the locked view the warped datasets read, when there are several
    std::vector<Dataset> warped_;  // one for each thread
    std::vector<BandReader> readers_;
    int blockHeight_ = 1;
    std::vector<std::uint8_t> rows_;
    std::atomic<int> failedRow_{INT_MAX};
    std::vector<std::pair<int, std::exception_ptr>> failures_;  // each thread's, with its row
};

}  // namespace

void setWarpThreads(int threads) {
    threadsOfWarps = std::max(threads, 1);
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
