/*
 * Builds the dry-run listings of zoom levels as text and draws the progress line of a tile fetch.
 * levelsText marks the level whose zoom equals the plan's and takes its uncached tiles as the
 * count to fetch, while packageLevelsText marks the zoom asked for or, with none, the last level
 * listed. FetchBar measures time from its construction and rewrites one line on each update,
 * ending that line when done reaches total or, through its destructor, when the bar is left
 * unfinished.
 */
#include "cli/TileReport.h"

namespace bmputil {

std::string levelsText(const TilePlan& plan) {
    std::string text = "zoom levels (width x height, tiles, cached):\n";
    char line[160];
    std::int64_t toFetch = 0;
    for (const TileLevel& level : plan.levels) {
        const bool used = level.zoom == plan.zoom;
        std::snprintf(line, sizeof line, "  %c %2d  %6lld x %-6lld %10lld tiles %10lld cached\n",
                      used ? '*' : ' ', level.zoom, static_cast<long long>(level.width),
                      static_cast<long long>(level.height), static_cast<long long>(level.tiles),
                      static_cast<long long>(level.cached));
        text += line;
        // toFetch stays 0 when no level has the plan's zoom; a used level of 1200 tiles with 300
        // cached gives 900.
        if (used) toFetch = level.tiles - level.cached;
    }
    std::snprintf(line, sizeof line, "zoom %d: %lld tiles to fetch\n", plan.zoom,
                  static_cast<long long>(toFetch));
    text += line;
    text += "cache: " + plan.cacheFolder + "\n";
    if (!plan.attribution.empty()) text += "attribution: " + plan.attribution + "\n";
    return text;
}

std::string packageLevelsText(const std::vector<PackageLevel>& levels, std::optional<int> zoom) {
    std::string text = "zoom levels (width x height):\n";
    char line[80];
    for (const PackageLevel& level : levels) {
        // With no zoom given, the last entry of `levels` is marked, matched by address; an empty
        // vector never reaches back().
        const bool used = zoom ? level.zoom == *zoom : &level == &levels.back();
        std::snprintf(line, sizeof line, "  %c %2d  %6d x %d\n", used ? '*' : ' ', level.zoom, level.width,
                      level.height);
        text += line;
    }
    return text;
}

FetchBar::FetchBar(bool enabled, std::FILE* out) : enabled_(enabled), out_(out) {}

FetchBar::~FetchBar() {
    if (lineOpen_) std::fputc('\n', out_);
}

void FetchBar::update(const FetchProgress& progress) {
    if (!enabled_ || progress.total <= 0) return;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    char left[40] = "";
    // The estimate assumes an even rate: 20 seconds for 100 of 400 tiles gives 20 / 100 × 300 = 60
    // seconds, shown as "1:00". It is skipped at 0 done, which would divide by zero, and at the
    // end.
    if (progress.done > 0 && progress.done < progress.total) {
        const auto remaining = static_cast<long long>(seconds / static_cast<double>(progress.done) *
                                                      static_cast<double>(progress.total - progress.done));
        std::snprintf(left, sizeof left, ", about %lld:%02lld left", remaining / 60, remaining % 60);
    }
    // The trailing spaces cover what a longer earlier line left behind, since the carriage return
    // only moves back to the line's start.
    std::fprintf(out_, "\rfetching %lld/%lld tiles, %.1f MB%s   ", static_cast<long long>(progress.done),
                 static_cast<long long>(progress.total), static_cast<double>(progress.bytes) / 1e6, left);
    lineOpen_ = progress.done != progress.total;
    if (!lineOpen_) std::fputc('\n', out_);
    std::fflush(out_);
}

}  // namespace bmputil
