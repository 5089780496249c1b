#pragma once
// Where the tile cache keeps what. Below its root:
//   capabilities/HASH.xml       a WMTS service's capabilities document, HASH that of its address
//   SERVICE/Z/X/Y.png           tile (X, Y) of level Z as the service gave it (.png, .jpg or .webp)
//   SERVICE/Z/X/Y.none          a tile the service does not have
//   SERVICE/areas/HASH.bmp      the picture of an area cut before, and beside it HASH.sum (see KeptAreas.h)
// SERVICE is the service's cacheName. Every file is read and written through CacheFiles.h. Only src/geo
// includes this.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "geo/ServiceDescription.h"
#include "geo/WebMercator.h"

namespace bmputil {

// The largest capabilities document fetched or read from the cache.
constexpr std::uintmax_t kMaxDocumentBytes = 32 << 20;

// The cache's root: `chosen` when not empty, else $XDG_CACHE_HOME/bmputil/tiles, else
// ~/.cache/bmputil/tiles.
std::filesystem::path tileCacheRoot(const std::string& chosen);

// A name for the service's cache folder: its own name cleaned to letters, digits and - _, then a hash of
// its address, so that two services of the same name do not share tiles.
std::string cacheName(const ServiceDescription& service);

// The file of tile `key` in the service folder `folder` with the extension `extension` ("png", "jpg",
// "webp", or kNoTile).
std::filesystem::path tilePath(const std::filesystem::path& folder, const TileKey& key,
                               const char* extension);

// The extension of the file that stands for a tile the service does not have.
constexpr const char* kNoTile = "none";

// Whether the cached file `path` stands for a tile the service does not have.
bool isNoTile(const std::filesystem::path& path);

// The cached file of a tile: z/x/y.png (.jpg, .webp) for a picture, z/x/y.none for a tile the service does
// not have; nullopt when the cache holds neither as a regular file below `root`, the cache's root.
std::optional<std::filesystem::path> cachedTile(const std::filesystem::path& root,
                                                const std::filesystem::path& folder, const TileKey& key);

// Whether the cached tile `path` below `root` looks whole: a regular file within the bounds, whose header
// gives a picture of at most kMaxTilePixels a side and whose bytes end as its kind ends. A .none file always
// does. Reads the header and the end of the file only.
bool cachedTileLooksWhole(const std::filesystem::path& root, const std::filesystem::path& path);

// How many of `range`'s tiles of level z the cache holds in `folder`, and of those how many stand for
// tiles the service does not have.
std::pair<std::int64_t, std::int64_t> countCached(const std::filesystem::path& root,
                                                  const std::filesystem::path& folder, int z,
                                                  const TileRange& range);

// The file of the kept picture named `name` (a hash) in the service folder `folder`.
std::filesystem::path keptAreaFile(const std::filesystem::path& folder, const std::string& name);

// The file of the capabilities document fetched from `url`.
std::filesystem::path capabilitiesFile(const std::filesystem::path& root, const std::string& url);

// The text of the document kept at `path` when it was kept less than a day ago, or at any time when
// `anyAge`; nullopt when there is none to use.
std::optional<std::string> keptDocument(const std::filesystem::path& root, const std::filesystem::path& path,
                                        bool anyAge);

// Keeps `text` at `path`, written to a temporary name and renamed into place. A cache that cannot be
// written is left as it is: the document is only kept to spare the next run a request.
void keepDocument(const std::filesystem::path& root, const std::filesystem::path& path,
                  const std::string& text);

}  // namespace bmputil
