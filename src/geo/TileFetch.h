#pragma once
// Tiles fetched into the on-disk cache with a bounded number of connections. Only src/geo includes this.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "geo/ServiceDescription.h"
#include "geo/TileService.h"
#include "geo/WebMercator.h"

namespace bmputil {

// The largest tile body and tile taken: a tile of a few hundred pixels a side takes tens of kilobytes.
constexpr std::size_t kMaxTileBytes = std::size_t{4} << 20;
constexpr const char* kMaxTileBytesText = "4 MB";
constexpr int kMaxTilePixels = 1024;

// The cached file of a tile: z/x/y.png (.jpg, .webp) for a picture, z/x/y.none for a tile the service does
// not have; nullopt when the cache holds neither as a regular file below `root`, the cache's root.
std::optional<std::filesystem::path> cachedTile(const std::filesystem::path& root,
                                                const std::filesystem::path& folder, const TileKey& key);

// Whether the cached tile `path` below `root` looks whole: a regular file within the bounds, whose header
// gives a picture of at most kMaxTilePixels a side and whose bytes end as its kind ends. A .none file always
// does. Reads the header and the end of the file only.
bool cachedTileLooksWhole(const std::filesystem::path& root, const std::filesystem::path& path);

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

// The text of the document kept at `path` when it was kept less than a day ago, or at any time when
// `anyAge`; nullopt when there is none to use.
std::optional<std::string> keptDocument(const std::filesystem::path& root, const std::filesystem::path& path,
                                        bool anyAge);

// Keeps `text` at `path`, written to a temporary name and renamed into place. A cache that cannot be
// written is left as it is: the document is only kept to spare the next run a request.
void keepDocument(const std::filesystem::path& root, const std::filesystem::path& path,
                  const std::string& text);

}  // namespace bmputil
