#pragma once
// One piece of the window's work run on a thread of its own, so that the window goes on repainting and
// answering while a large picture loads or is cut. The work reports how far it has got; once the job has
// been cancelled, its next report ends it with the silent EAbort. The work goes through named phases, each
// with its own units and its own pace.

#include <QObject>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace bmputil {

// The phases of the window's jobs: a load reads the picture's file; a fetch fetches a tile service's tiles
// and puts the map together; a run opens the picture (fetching what a tile service's area lacks), makes an
// adapted colour table when one is chosen, and writes the tiles.
enum class JobPhase { Reading, Fetching, Assembling, Opening, ColourTable, Tiles };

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
        // `done` of `total` units of the phase in hand are finished; raises EAbort once the job has been
        // cancelled.
        void report(std::int64_t done, std::int64_t total);
        // The same with the bytes received so far.
        void report(std::int64_t done, std::int64_t total, std::uint64_t bytes);
        // `phase` begins, with `total` units; the next report ends the job if it has been cancelled.
        void begin(JobPhase phase, std::int64_t total);

      private:
        BackgroundJob& job_;
    };

    // How far the phase in hand has got, and how long it has lasted: its own pace, without the phases before.
    struct Progress {
        JobPhase phase = JobPhase::Reading;
        std::int64_t done = 0, total = 0;  // total 0: nothing reported in this phase yet
        std::chrono::steady_clock::duration elapsed{};
        std::uint64_t bytes = 0;  // received in a fetch
    };

    // The work begins in `phase`.
    BackgroundJob(Work work, JobPhase phase, QObject* parent = nullptr);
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
    // Emitted on the thread that owns the job when the work has entered `phase` (not for the first one).
    void phaseStarted(bmputil::JobPhase phase);

  private:
    void run();

    Work work_;
    std::atomic<bool> cancelled_ = false;
    mutable std::mutex mutex_;  // guards phase_, done_, total_ and phaseStarted_
    JobPhase phase_;
    std::int64_t done_ = 0, total_ = 0;
    std::uint64_t bytes_ = 0;
    std::chrono::steady_clock::time_point phaseStarted_;
    std::exception_ptr error_;
    std::thread thread_;
};

}  // namespace bmputil
