#pragma once
// One piece of the window's work run on a thread of its own, so that the window goes on repainting and
// answering while a large picture loads or is cut. The work reports how far it has got; once the job has
// been cancelled, its next report ends it with the silent EAbort.

#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace bmputil {

class BackgroundJob : public QObject {
    Q_OBJECT
  public:
    class Steps;
    // Runs on the job's thread; it may only read what the window leaves alone while the job runs.
    using Work = std::function<void(Steps& steps)>;

    // What the work sees of its job.
    class Steps {
      public:
        explicit Steps(BackgroundJob& job) : job_(job) {}
        // `done` of `total` units are finished; raises EAbort once the job has been cancelled.
        void report(std::int64_t done, std::int64_t total);

      private:
        BackgroundJob& job_;
    };

    struct Progress {
        std::int64_t done = 0, total = 0;  // total 0: nothing reported yet
        std::chrono::steady_clock::duration elapsed{};
        // The units done at the first report and the time since it: the pace of the work that reports,
        // without what came before it (opening the picture, building a colour table).
        std::int64_t firstDone = 0;
        std::chrono::steady_clock::duration sinceFirst{};
    };

    explicit BackgroundJob(Work work, QObject* parent = nullptr);
    // Cancels the work and waits for its thread: the work never outlives what it reads.
    ~BackgroundJob() override;
    BackgroundJob(const BackgroundJob&) = delete;
    BackgroundJob& operator=(const BackgroundJob&) = delete;

    void start();
    void cancel() { cancelled_ = true; }
    bool cancelled() const { return cancelled_; }
    Progress progress() const;
    // After `finished`: what the work raised, or null when it ran to its end.
    std::exception_ptr error() const { return error_; }

  signals:
    // Emitted on the thread that owns the job once the work has ended.
    void finished();

  private:
    void run();

    Work work_;
    std::atomic<bool> cancelled_ = false;
    mutable std::mutex mutex_;  // guards done_ and total_
    std::int64_t done_ = 0, total_ = 0, firstDone_ = -1;
    std::chrono::steady_clock::time_point started_, firstReport_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace bmputil
