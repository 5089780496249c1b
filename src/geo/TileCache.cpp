/*
 * Maps a tile service and its tile keys to files under the cache root, and reads back what is kept
 * there. tileCacheRoot picks the root and cacheName names a service's folder below it. tilePath,
 * keptAreaFile and capabilitiesFile build paths from those. cachedTile, cachedTileLooksWhole and
 * keptDocument read through CacheFiles' checks, while countCached lists the folders directly.
 */
#include "geo/TileCache.h"

#include <cctype>
#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <span>
#include <system_error>

#include "geo/CacheFiles.h"
#include "geo/TileHeader.h"
#include "support/NameHash.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Tried in this order by cachedTile, so a tile cached under more than one kind is found under the
// first kind listed here, and any picture beats a .none marker.
constexpr const char* kPictureExtensions[] = {"png", "jpg", "webp"};
// 86400 seconds: a kept document older than this is not used unless the caller accepts any age.
constexpr std::time_t kKeptDocumentSeconds = 24 * 60 * 60;

// Feeds the parts to NameHash in the given order and returns its hex text, turning free text into
// a file name.
std::string hashOf(std::initializer_list<std::string> parts) {
    NameHash hash;
    for (const std::string& part : parts) hash.add(part);
    return hash.hex();
}

}  // namespace

fs::path tileCacheRoot(const std::string& chosen) {
    if (!chosen.empty()) return chosen;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    // A relative XDG_CACHE_HOME is passed over as if unset; with HOME unset as well, the cache
    // goes to ./.cache/bmputil/tiles in the working folder.
    if (xdg != nullptr && fs::path(xdg).is_absolute()) return fs::path(xdg) / "bmputil" / "tiles";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : ".") / ".cache" / "bmputil" / "tiles";
}

std::string cacheName(const ServiceDescription& service) {
    std::string name;
    for (const char c : service.name)
        if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_') name += c;
    // Example: a service named "OSM Standard!" keeps "OSMStandard", and one named "!!" becomes
    // "tiles". Services that differ in address, layers, styles, system or format get different
    // hashes, so they get different folders.
    if (name.empty()) name = "tiles";
    return name.substr(0, 64) + "-" +
           hashOf({service.url, service.layers, service.styles, service.crs, service.format});
}

fs::path tilePath(const fs::path& folder, const TileKey& key, const char* extension) {
    return folder / std::to_string(key.z) / std::to_string(key.x) / (std::to_string(key.y) + "." + extension);
}

bool isNoTile(const fs::path& path) {
    return path.extension() == std::string(".") + kNoTile;
}

std::optional<fs::path> cachedTile(const fs::path& root, const fs::path& folder, const TileKey& key) {
    for (const char* extension : kPictureExtensions) {
        fs::path path = tilePath(folder, key, extension);
        if (isCacheFile(root, path)) return path;
    }
    fs::path none = tilePath(folder, key, kNoTile);
    if (isCacheFile(root, none)) return none;
    return std::nullopt;
}

bool cachedTileLooksWhole(const fs::path& root, const fs::path& path) {
    // A .none marker is taken as whole without being read, since fetching writes it empty.
    if (isNoTile(path)) return true;
    const std::optional<CacheFileBytes> file = readCacheFile(root, path, kMaxTileBytes);
    if (!file) return false;
    const std::optional<TileShape> shape =
        tileShape({reinterpret_cast<const std::uint8_t*>(file->bytes.data()), file->bytes.size()});
    // The extension must match the kind the header shows, so JPEG bytes kept as 2.png count as not
    // whole.
    return shape && shape->whole && shape->width >= 1 && shape->height >= 1 &&
           shape->width <= kMaxTilePixels && shape->height <= kMaxTilePixels &&
           path.extension() == std::string(".") + shape->extension;
}

// Found by listing the level's folder rather than asking for every tile, so that a deep level's millions of
// tiles cost nothing. Only real folders and regular files count: a link in the cache is no tile.
std::pair<std::int64_t, std::int64_t> countCached(const fs::path& root, const fs::path& folder, int z,
                                                  const TileRange& range) {
    std::error_code error;
    const fs::path level = folder / std::to_string(z);
    // With the error_code overloads, a folder that cannot be listed yields no entries instead of
    // throwing, so it counts as holding nothing.
    if (!isCacheFolder(root, level)) return {0, 0};
    const auto number = [](const std::string& text, int& value) {
        char* end = nullptr;
        const long parsed = std::strtol(text.c_str(), &end, 10);
        value = static_cast<int>(parsed);
        // True only when strtol reads the whole name: "5" gives 5, while "5a" and "" do not count.
        return end != text.c_str() && *end == '\0';
    };
    std::int64_t cached = 0, missing = 0;
    for (const fs::directory_entry& column : fs::directory_iterator(level, error)) {
        // Checked once per column folder, so a stop is seen between the columns of a large level.
        throwIfStopRequested();
        int x = 0;
        if (!number(column.path().filename().string(), x) || x < range.x0 || x > range.x1 ||
            !column.is_directory(error) || column.is_symlink(error))
            continue;
        for (const fs::directory_entry& tile : fs::directory_iterator(column.path(), error)) {
            int y = 0;
            const std::string extension = tile.path().extension().string();
            if (number(tile.path().stem().string(), y) && y >= range.y0 && y <= range.y1 &&
                (extension == ".png" || extension == ".jpg" || extension == ".webp" ||
                 extension == ".none") &&
                fs::is_regular_file(tile.symlink_status(error))) {
                ++cached;
                // A .none file counts both as cached and as missing.
                if (extension == ".none") ++missing;
            }
        }
    }
    return {cached, missing};
}

fs::path keptAreaFile(const fs::path& folder, const std::string& name) {
    return folder / "areas" / (name + ".bmp");
}

fs::path capabilitiesFile(const fs::path& root, const std::string& url) {
    // Kept under the root rather than a service folder, so services with one address share one
    // document.
    return root / "capabilities" / (hashOf({url}) + ".xml");
}

std::optional<std::string> keptDocument(const fs::path& root, const fs::path& path, bool anyAge) {
    std::optional<CacheFileBytes> file = readCacheFile(root, path, kMaxDocumentBytes);
    // Example: a document written 25 hours ago is 90000 seconds old, over 86400, so it is passed
    // over unless `anyAge`.
    if (!file || (!anyAge && std::time(nullptr) - file->modified > kKeptDocumentSeconds)) return std::nullopt;
    return std::move(file->bytes);
}

void keepDocument(const fs::path& root, const fs::path& path, const std::string& text) {
    // writeCacheFile's answer is not looked at: a failed write only leaves the document to be
    // fetched again.
    writeCacheFile(root, path, text);
}

}  // namespace bmputil
