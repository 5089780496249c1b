#pragma once
// Tiles fetched into the on-disk cache with a bounded number of connections. Only src/geo includes this.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "geo/FetchProgress.h"
#include "geo/ServiceDescription.h"
#include "geo/WebMercator.h"

namespace bmputil {

struct FetchOutcome {
    std::int64_t missing = 0;  // answered 404 or 204
};

struct FetchSettings {
    std::string userAgent;
    int connections = 2;
    std::filesystem::path cacheRoot;  // `folder` lies below it
};

// Fetches `keys` into `folder`. Each body is bounded (kMaxTileBytes), and each tile is checked to be a PNG,
// JPEG or WebP picture of at most kMaxTilePixels a side, by its header, then to decode whole, before it is
// written (to a temporary name, then renamed). 408, 429 and 5xx answers, timeouts and broken connections
// are tried again after a pause (the server's Retry-After when it gives one; one longer than a run waits
// fails at once); a tile that still fails, or any other answer (another status, a redirect to another
// server, a body too large), stops every transfer and raises ETiles naming its address, query values
// hidden. `report` is called on this thread as described
// for FetchReport; what it throws ends the fetch and is thrown on, within a second, while a transfer still
// waiting for its answer is dropped within a tenth of a second.
FetchOutcome fetchTiles(const ServiceDescription& service, const std::vector<TileKey>& keys,
                        const std::filesystem::path& folder, const FetchSettings& settings,
                        const FetchReport& report);

// The capabilities document at `url`, fetched once with the User-Agent and timeouts that tiles are fetched
// with. Raises ETiles::capabilitiesFailed naming `url` and the HTTP status or fault, and EAbort within a
// tenth of a second of a stop asked for by a signal.
std::string fetchCapabilities(const std::string& url, const std::string& userAgent);

}  // namespace bmputil
