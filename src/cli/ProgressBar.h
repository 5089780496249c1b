#pragma once
// A one-line progress bar on standard error, redrawn in place.

#include <cstdio>

namespace bmputil {

class ProgressBar {
  public:
    // A disabled bar draws nothing.
    explicit ProgressBar(bool enabled, std::FILE* out = stderr);
    // Ends a bar left unfinished (the run failed), so that the error starts on a line of its own.
    ~ProgressBar();
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    void update(int done, int total);

  private:
    bool enabled_;
    std::FILE* out_;
    int shownPercent_ = -1;
    bool lineOpen_ = false;
};

}  // namespace bmputil
