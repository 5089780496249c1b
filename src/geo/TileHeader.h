#pragma once
// What a tile's first bytes say it is, read without decoding it: its kind and size in pixels, and whether
// the file ends as one of its kind ends. A tile is judged by this before any decoder allocates its pixels,
// and a cached tile cut short is found without decoding it. Only src/geo includes this.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace bmputil {

// The largest tile body and tile taken: a tile of a few hundred pixels a side takes tens of kilobytes.
constexpr std::size_t kMaxTileBytes = std::size_t{4} << 20;
constexpr const char* kMaxTileBytesText = "4 MB";
constexpr int kMaxTilePixels = 1024;

struct TileShape {
    const char* extension = "";  // "png", "jpg" or "webp"
    const char* decoder = "";    // the GDAL driver that decodes it: "PNG", "JPEG" or "WEBP"
    std::int64_t width = 0, height = 0;
    bool whole = false;  // the bytes end as a file of the kind ends
};

// The shape of the PNG, JPEG or WebP picture in `bytes`; nullopt when they are none of these or their
// header is cut short.
std::optional<TileShape> tileShape(std::span<const std::uint8_t> bytes);

}  // namespace bmputil
