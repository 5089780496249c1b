#include "mapgen/HelperThread.h"

#include <system_error>
#include <utility>

namespace bmputil {

HelperThread::HelperThread() : thread_([this](std::stop_token stop) { run(stop); }) {}

// The jthread asks the helper to stop, which wakes it through its stop token, and joins it.
HelperThread::~HelperThread() = default;

void HelperThread::offer(std::function<void()> job) {
    {
        const std::lock_guard lock(mutex_);
        job_ = std::move(job);
    }
    changed_.notify_all();
}

void HelperThread::wait() {
    std::unique_lock lock(mutex_);
    job_ = nullptr;  // not begun: a helper that is slow to wake is not waited for
    changed_.wait(lock, [this] { return !busy_; });
    if (error_) std::rethrow_exception(std::exchange(error_, nullptr));
}

bool HelperThread::worthwhile() {
    return std::thread::hardware_concurrency() > 1;
}

std::unique_ptr<HelperThread> startHelperThread() {
    if (!HelperThread::worthwhile()) return nullptr;
    try {
        return std::make_unique<HelperThread>();
    } catch (const std::system_error&) {  // no thread, or no memory for its stack, left to the process
        return nullptr;
    }
}

void HelperThread::run(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    while (changed_.wait(lock, stop, [this] { return job_ != nullptr; })) {
        const std::function<void()> job = std::exchange(job_, nullptr);
        busy_ = true;
        lock.unlock();
        std::exception_ptr error;
        try {
            job();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        error_ = error;
        busy_ = false;
        changed_.notify_all();
    }
}

}  // namespace bmputil
