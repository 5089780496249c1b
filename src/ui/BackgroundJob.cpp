/*
 * Runs the work on its own thread; Steps write progress under the mutex that progress() reads on
 * the owner's thread, then check the cancel flag. When the work ends, run keeps what it raised and
 * queues a call on the owner's thread that joins the thread and emits finished.
 */
#include "ui/BackgroundJob.h"

#include <utility>

#include "support/Exceptions.h"

namespace bmputil {

void BackgroundJob::Steps::report(std::int64_t done, std::int64_t total) {
    {
        const std::lock_guard lock(job_.mutex_);
        job_.done_ = done;
        job_.total_ = total;
    }
    // Checked after the counts are stored, so a cancelled job's last report is still visible to
    // progress().
    if (job_.cancelled_) throw EAbort();
}

void BackgroundJob::Steps::report(std::int64_t done, std::int64_t total, std::uint64_t bytes) {
    {
        const std::lock_guard lock(job_.mutex_);
        job_.bytes_ = bytes;
    }
    report(done, total);
}

void BackgroundJob::Steps::begin(JobPhase phase, std::int64_t total) {
    {
        const std::lock_guard lock(job_.mutex_);
        job_.phase_ = phase;
        job_.phaseStarted_ = std::chrono::steady_clock::now();
        job_.done_ = 0;
        job_.total_ = total;
    }
    // Handed to the owner's thread; dropped there if the job is destroyed first.
    QMetaObject::invokeMethod(
        &job_, [job = &job_, phase] { emit job->phaseStarted(phase); }, Qt::QueuedConnection);
}

BackgroundJob::BackgroundJob(Work work, JobPhase phase, QObject* parent)
    : QObject(parent), work_(std::move(work)), phase_(phase) {}

BackgroundJob::~BackgroundJob() {
    cancel();
    if (thread_.joinable()) thread_.join();
}

void BackgroundJob::start() {
    phaseStarted_ = std::chrono::steady_clock::now();
    thread_ = std::thread(&BackgroundJob::run, this);
}

BackgroundJob::Progress BackgroundJob::progress() const {
    const std::lock_guard lock(mutex_);
    return {phase_, done_, total_, std::chrono::steady_clock::now() - phaseStarted_, bytes_};
}

void BackgroundJob::run() {
    Steps steps(*this);
    try {
        work_(steps);
    } catch (...) {
        // Every exception, EAbort included, is kept for error(); none escapes the thread.
        error_ = std::current_exception();
    }
    // Handed to the owner's thread; dropped there if the job is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Runs on the owner's thread after the work has returned, so the join only waits for
            // the thread to exit.
            if (thread_.joinable()) thread_.join();
            emit finished();
        },
        Qt::QueuedConnection);
}

}  // namespace bmputil
