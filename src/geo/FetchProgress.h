#pragma once
// How far a fetch of tiles has come, told to whoever waits for it.

#include <cstdint>
#include <functional>

namespace bmputil {

struct FetchProgress {
    std::int64_t done = 0, total = 0;  // tiles fetched (or found missing) and to fetch
    std::uint64_t bytes = 0;           // bytes received
};

// Called on the calling thread about ten times a second while tiles are fetched; it may throw (EAbort) to
// stop, which ends every transfer within a fraction of a second.
using FetchReport = std::function<void(const FetchProgress&)>;

}  // namespace bmputil
