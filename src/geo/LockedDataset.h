#pragma once
// A dataset read by several threads at once through one lock: each call passes to the dataset underneath
// while holding it, so that warps on different threads can share the picture they read. Only src/geo
// includes this.

#include <gdal.h>

#include <memory>
#include <mutex>

namespace bmputil {

// A view of `dataset` (which must outlive it) whose every call, on the dataset, its bands, their masks and
// overviews, holds `lock` while it runs. Closed with GDALClose.
GDALDatasetH lockedView(GDALDatasetH dataset, std::shared_ptr<std::recursive_mutex> lock);

}  // namespace bmputil
