#include "ui/BackgroundJob.h"

#include <utility>

#include "support/Exceptions.h"

namespace bmputil {

void BackgroundJob::Steps::report(std::int64_t done, std::int64_t total) {
    {
        const std::lock_guard lock(job_.mutex_);
        if (job_.firstDone_ < 0) {
            job_.firstDone_ = done;
            job_.firstReport_ = std::chrono::steady_clock::now();
        }
        job_.done_ = done;
        job_.total_ = total;
    }
    if (job_.cancelled_) throw EAbort();
}

BackgroundJob::BackgroundJob(Work work, QObject* parent) : QObject(parent), work_(std::move(work)) {}

BackgroundJob::~BackgroundJob() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

void BackgroundJob::start() {
    started_ = std::chrono::steady_clock::now();
    thread_ = std::thread(&BackgroundJob::run, this);
}

BackgroundJob::Progress BackgroundJob::progress() const {
    const std::lock_guard lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    if (firstDone_ < 0) return {done_, total_, now - started_, 0, {}};
    return {done_, total_, now - started_, firstDone_, now - firstReport_};
}

void BackgroundJob::run() {
    Steps steps(*this);
    try {
        work_(steps);
    } catch (...) {
        error_ = std::current_exception();
    }
    // Handed to the owner's thread; dropped there if the job is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (thread_.joinable()) thread_.join();
            emit finished();
        },
        Qt::QueuedConnection);
}

}  // namespace bmputil
