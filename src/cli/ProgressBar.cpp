#include "cli/ProgressBar.h"

#include <string>

namespace bmputil {

ProgressBar::ProgressBar(bool enabled, std::FILE* out) : enabled_(enabled), out_(out) {}

ProgressBar::~ProgressBar() {
    if (lineOpen_) std::fputc('\n', out_);
}

void ProgressBar::update(int done, int total) {
    if (!enabled_ || total <= 0) return;
    const int percent = static_cast<int>(100LL * done / total);
    // Redrawing only when the percentage moves keeps runs of millions of tiles from flooding the terminal.
    if (percent == shownPercent_ && done != total) return;
    shownPercent_ = percent;
    constexpr int kCells = 40;
    const int filled = percent * kCells / 100;
    const std::string bar = std::string(filled, '#') + std::string(kCells - filled, '.');
    std::fprintf(out_, "\r[%s] %3d%%  %d/%d tiles", bar.c_str(), percent, done, total);
    lineOpen_ = done != total;
    if (!lineOpen_) std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace bmputil
