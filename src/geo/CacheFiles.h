#pragma once
// Files of the tile cache, read and written only as regular files in real folders below the cache's root.
// The root (one given, or the user's cache folder) is the user's choice and may be reached through a link;
// below it no symbolic link is ever followed: a link met on the way to a file is taken for no file when
// reading, and replaced by a real folder or file when writing. Each folder is opened from the one above it
// (openat with O_NOFOLLOW), so nothing in the cache can send a read or a write elsewhere. Only src/geo
// includes this.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bmputil {

struct CacheFileBytes {
    std::string bytes;
    std::time_t modified = 0;
};

// The bytes of the regular file `path` below `root`, nullopt when there is none (or a link or another kind
// of file stands there) or it holds more than `maxBytes`.
std::optional<CacheFileBytes> readCacheFile(const std::filesystem::path& root,
                                            const std::filesystem::path& path, std::uintmax_t maxBytes);

// Whether `path` below `root` is a regular file reached through real folders.
bool isCacheFile(const std::filesystem::path& root, const std::filesystem::path& path);

// Whether `folder` below `root` is a real folder reached through real folders.
bool isCacheFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

// Makes `folder` below `root` (and the root) a real folder: missing folders are made and links replaced.
// False when it cannot.
bool makeCacheFolder(const std::filesystem::path& root, const std::filesystem::path& folder);

// Writes `bytes` to `path` below `root` through a temporary name, so that the cache never holds half a
// file; a link at the name is replaced. False when it cannot.
bool writeCacheFile(const std::filesystem::path& root, const std::filesystem::path& path,
                    std::string_view bytes);

// Removes the file `path` below `root`, if it is one.
void removeCacheFile(const std::filesystem::path& root, const std::filesystem::path& path);

// Raises ETiles::cacheNotWritable naming `folder` when a file cannot be written there, so that a run does
// not fetch tiles only to throw them away.
void checkCacheWritable(const std::filesystem::path& root, const std::filesystem::path& folder);

}  // namespace bmputil
