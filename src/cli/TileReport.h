#pragma once
// What the command line prints about a tile service or package: the levels of a dry run, and the fetch's
// progress.

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "geo/Package.h"
#include "geo/TileService.h"

namespace bmputil {

// One line per level: zoom, the area's pixel size, tiles and cached tiles, the level used marked; then the
// cache folder, the tiles a run would fetch, and the service's attribution when it names one.
std::string levelsText(const TilePlan& plan);

// One line per level of a tile package: zoom and pixel size, the level used (`zoom`, empty: the deepest)
// marked.
std::string packageLevelsText(const std::vector<PackageLevel>& levels, std::optional<int> zoom);

// A one-line count of the tiles fetched, the bytes and the time left, redrawn in place on standard error.
class FetchBar {
  public:
    explicit FetchBar(bool enabled, std::FILE* out = stderr);
    ~FetchBar();
    FetchBar(const FetchBar&) = delete;
    FetchBar& operator=(const FetchBar&) = delete;

    void update(const FetchProgress& progress);

  private:
    bool enabled_;
    std::FILE* out_;
    bool lineOpen_ = false;
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace bmputil
