#pragma once
// A second thread that shares work with the calling thread: the caller offers it a job and works beside
// it. Everything else (files, progress, errors) stays on the calling thread.

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace bmputil {

class HelperThread {
  public:
    HelperThread();
    ~HelperThread();
    HelperThread(const HelperThread&) = delete;
    HelperThread& operator=(const HelperThread&) = delete;

    // Offers `job` to the helper. The job before it must have been waited for.
    void offer(std::function<void()> job);
    // Takes the job back if the helper has not begun it, else returns once it has ended; an error the job
    // raised is raised here. Only offer jobs whose work the caller also does when it is taken back.
    void wait();

    // Whether the machine has a second core for a helper to run on.
    static bool worthwhile();

  private:
    void run(std::stop_token stop);

    std::mutex mutex_;
    std::condition_variable_any changed_;
    std::function<void()> job_;  // offered and not yet begun
    bool busy_ = false;          // begun and not yet ended
    std::exception_ptr error_;
    std::jthread thread_;  // last, so that it starts after the members it uses and stops before they go
};

// A helper when the machine has a second core for it and a thread can be started; else none, which leaves
// the work to the calling thread: the helper only speeds the work up.
std::unique_ptr<HelperThread> startHelperThread();

// Calls body(from, to, worker) over [0, count) in pieces of `piece`, which this thread (worker 0) and the
// helper (worker 1) take as each becomes free, so that neither waits for the other beyond one piece. Without
// a helper this thread does it all. An error stops both threads after their piece and is raised here (this
// thread's, if both meet one).
template <typename Body>
void shareWork(HelperThread* helper, int count, int piece, const Body& body) {
    if (helper == nullptr || count <= piece) {
        body(0, count, 0);
        return;
    }
    std::atomic<int> next{0};
    const auto work = [&next, count, piece, &body](int worker) {
        try {
            for (int from; (from = next.fetch_add(piece, std::memory_order_relaxed)) < count;)
                body(from, std::min(count, from + piece), worker);
        } catch (...) {
            next = count;
            throw;
        }
    };
    helper->offer([&work] { work(1); });
    try {
        work(0);
    } catch (...) {
        try {
            helper->wait();  // `body` must not go while the helper still uses it
        } catch (...) {
        }
        throw;
    }
    helper->wait();
}

}  // namespace bmputil
