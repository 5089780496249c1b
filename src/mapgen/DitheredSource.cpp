#include "mapgen/DitheredSource.h"

#include <algorithm>
#include <utility>

#include "support/StopRequest.h"

namespace bmputil {
namespace {

// Rows dithered between two looks at the stop request: a band of a large picture takes seconds.
constexpr int kRowsBetweenStopChecks = 256;

// Dithers the band's rows into `out`, `width` bytes a row, the diffusion running on in `ditherer`.
void ditherRows(Ditherer& ditherer, const SourceBand& rows, int width, std::uint8_t* out) {
    const auto stride = static_cast<std::size_t>(width);
    for (int y = 0; y < rows.count; ++y) {
        ditherer.row(rows.row(rows.top + y), out + stride * static_cast<std::size_t>(y));
        if (y % kRowsBetweenStopChecks == kRowsBetweenStopChecks - 1) throwIfStopRequested();
    }
}

}  // namespace

DitheredSource::DitheredSource(TileSource& source, Ditherer ditherer, bool ahead)
    : WrappedSource(source), ditherer_(std::move(ditherer)), ahead_(ditherer_) {
    if (ahead) helper_ = startHelperThread();
}

DitheredSource::~DitheredSource() {
    waitForHelper();  // its job uses the band ahead and its buffers
}

SourceBand DitheredSource::band(int top, int count) {
    if (!takeAhead(top, count)) ditheredNow(top, count);
    top_ = top, count_ = count;
    tallest_ = std::max(tallest_, count);
    startAhead();
    return handedOut();
}

// Dithers the band here and now, the diffusion running on from the band handed out before when it follows
// that one.
void DitheredSource::ditheredNow(int top, int count) {
    const bool follows = top == top_ + count_ && top != 0;
    top_ = count_ = 0;  // a band that fails part-way leaves the diffusion to start afresh
    const SourceBand rows = inner().band(top, count);
    if (!follows) ditherer_.restart();
    rows_.resize(static_cast<std::size_t>(width()) * static_cast<std::size_t>(count));
    ditherRows(ditherer_, rows, width(), rows_.data());
}

// Takes the band dithered ahead when it is the one asked for, raising what reading or dithering it raised;
// false when it is another (or none was).
bool DitheredSource::takeAhead(int top, int count) {
    if (!ahead_.pending) return false;
    ahead_.pending = false;
    waitForHelper();
    const std::exception_ptr error = std::exchange(ahead_.error, nullptr);
    if (top != ahead_.top || count != ahead_.count) return false;
    if (error) std::rethrow_exception(error);
    // A job taken back before the helper began it is this thread's.
    if (!ahead_.done) ditherRows(ahead_.ditherer, ahead_.source, width(), ahead_.rows.data());
    std::swap(ditherer_, ahead_.ditherer);
    rows_.swap(ahead_.rows);
    return true;
}

// Reads the band after the one handed out, as tall as the tallest so far, and hands its dithering to the
// helper. An error reading it waits for the band to be asked for.
void DitheredSource::startAhead() {
    const int top = top_ + count_;
    const int count = std::min(tallest_, height() - top);
    if (helper_ == nullptr || count <= 0) return;
    ahead_.top = top, ahead_.count = count;
    ahead_.pending = true;
    ahead_.done = false;
    try {
        ahead_.source = inner().band(top, count);
    } catch (...) {
        ahead_.error = std::current_exception();
        return;
    }
    ahead_.ditherer = ditherer_;
    ahead_.rows.resize(static_cast<std::size_t>(width()) * static_cast<std::size_t>(count));
    helper_->offer([this, width = width()] {
        ditherRows(ahead_.ditherer, ahead_.source, width, ahead_.rows.data());
        ahead_.done = true;
    });
    ahead_.offered = true;
}

// Waits for the helper's job, keeping what it raised.
void DitheredSource::waitForHelper() {
    if (!ahead_.offered) return;
    ahead_.offered = false;
    try {
        helper_->wait();
    } catch (...) {
        ahead_.error = std::current_exception();
    }
}

SourceBand DitheredSource::handedOut() const {
    return SourceBand{top_, count_, count_ > 0 ? rows_.data() : nullptr, static_cast<std::ptrdiff_t>(width()),
                      true};
}

}  // namespace bmputil
