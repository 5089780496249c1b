#include "geo/TileService.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "geo/Gdal.h"
#include "geo/KeptAreas.h"
#include "geo/MercatorArea.h"
#include "geo/ServiceDescription.h"
#include "geo/TileFetch.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

constexpr int kTileSize = 256;
constexpr double kHalfWorld = 20037508.342789244;  // Web Mercator's x at longitude 180
constexpr double kMercatorLatitude = 85.05112877980659;

// The area's edges in pixels of the whole world at level z (x from the antimeridian, y from the north).
struct PixelBox {
    double left, top, right, bottom;
};

PixelBox pixelBox(const Edges& area, int z) {
    const double world = std::ldexp(static_cast<double>(kTileSize), z);
    const auto column = [&](double lon) { return (std::clamp(lon, -180.0, 180.0) + 180.0) / 360.0 * world; };
    const auto row = [&](double lat) {
        const double phi = std::clamp(lat, -kMercatorLatitude, kMercatorLatitude) * std::numbers::pi / 180.0;
        return (1.0 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2.0 * world;
    };
    return PixelBox{column(area.left), row(area.top), column(area.right), row(area.bottom)};
}

struct TileRange {
    int x0, y0, x1, y1;  // inclusive
    std::int64_t count() const { return std::int64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};

TileRange tileRange(const PixelBox& box, int z) {
    const int last = (1 << z) - 1;
    const auto first = [&](double pixel) {
        return std::clamp(static_cast<int>(std::floor(pixel / kTileSize)), 0, last);
    };
    const auto final = [&](double pixel) {
        return std::clamp(static_cast<int>(std::ceil(pixel / kTileSize)) - 1, 0, last);
    };
    return TileRange{first(box.left), first(box.top), std::max(first(box.left), final(box.right)),
                     std::max(first(box.top), final(box.bottom))};
}

fs::path cacheRoot(const TileRequest& request) {
    if (!request.cacheRoot.empty()) return request.cacheRoot;
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg != nullptr && fs::path(xdg).is_absolute()) return fs::path(xdg) / "bmputil" / "tiles";
    const char* home = std::getenv("HOME");
    return fs::path(home != nullptr ? home : ".") / ".cache" / "bmputil" / "tiles";
}

// How many of `range`'s tiles the cache holds, found by listing the level's folder rather than asking for
// every tile, so that a deep level's millions of tiles cost nothing.
std::int64_t countCached(const fs::path& folder, int z, const TileRange& range) {
    std::error_code error;
    const fs::path level = folder / std::to_string(z);
    if (!fs::is_directory(level, error)) return 0;
    const auto number = [](const std::string& text, int& value) {
        char* end = nullptr;
        const long parsed = std::strtol(text.c_str(), &end, 10);
        value = static_cast<int>(parsed);
        return end != text.c_str() && *end == '\0';
    };
    std::int64_t cached = 0;
    for (const fs::directory_entry& column : fs::directory_iterator(level, error)) {
        int x = 0;
        if (!number(column.path().filename().string(), x) || x < range.x0 || x > range.x1) continue;
        for (const fs::directory_entry& tile : fs::directory_iterator(column.path(), error)) {
            int y = 0;
            const std::string extension = tile.path().extension().string();
            if (number(tile.path().stem().string(), y) && y >= range.y0 && y <= range.y1 &&
                (extension == ".png" || extension == ".jpg" || extension == ".webp" || extension == ".none"))
                ++cached;
        }
    }
    return cached;
}

TileLevel levelOf(const Edges& area, int z, const fs::path& folder) {
    const PixelBox box = pixelBox(area, z);
    const TileRange range = tileRange(box, z);
    TileLevel level;
    level.zoom = z;
    level.width = std::max(1, static_cast<int>(std::lround(box.right - box.left)));
    level.height = std::max(1, static_cast<int>(std::lround(box.bottom - box.top)));
    level.tiles = range.count();
    level.cached = countCached(folder, z, range);
    return level;
}

void checkArea(const TileRequest& request) {
    const Edges& area = request.area;
    if (!(area.top > area.bottom && area.right > area.left) || area.top > 90 || area.bottom < -90 ||
        area.left < -180 || area.right > 180)
        throw ETiles::badSource(request.source, "the four corners do not enclose an area on the globe");
}

ServiceDescription serviceOf(const TileRequest& request) {
    ServiceDescription service = describeService(
        request.source, ServiceAccess{cacheRoot(request), request.offline, request.userAgent});
    if (!request.subdomains.empty()) service.subdomains = request.subdomains;
    return service;
}

TilePlan planFor(const TileRequest& request, const ServiceDescription& service) {
    checkArea(request);
    TilePlan plan;
    plan.cacheFolder = (cacheRoot(request) / cacheName(service)).string();
    plan.attribution = service.attribution;
    for (int z = service.minZoom; z <= service.maxZoom; ++z)
        plan.levels.push_back(levelOf(request.area, z, plan.cacheFolder));
    if (request.zoom) {
        if (*request.zoom < service.minZoom || *request.zoom > service.maxZoom)
            throw ETiles::badZoom(std::to_string(*request.zoom),
                                  std::to_string(service.minZoom) + "-" + std::to_string(service.maxZoom));
        plan.zoom = *request.zoom;
        return plan;
    }
    plan.zoom = service.minZoom;
    for (const TileLevel& level : plan.levels)
        if (level.width <= kMaxAreaPixels && level.height <= kMaxAreaPixels) plan.zoom = level.zoom;
    return plan;
}

}  // namespace

TilePlan planTiles(const TileRequest& request) {
    return planFor(request, serviceOf(request));
}

TileMap openTiles(const TileRequest& request, const FetchReport& report) {
    const ServiceDescription service = serviceOf(request);
    const TilePlan plan = planFor(request, service);
    const TileLevel& level = plan.levels[static_cast<std::size_t>(plan.zoom - service.minZoom)];
    const fs::path folder = plan.cacheFolder;
    const TileRange range = tileRange(pixelBox(request.area, plan.zoom), plan.zoom);
    std::vector<TileKey> keys;
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x)
            if (!cachedTile(folder, TileKey{plan.zoom, x, y})) keys.push_back(TileKey{plan.zoom, x, y});
    const auto count = static_cast<std::int64_t>(keys.size());
    if (request.offline && count > 0)
        throw ETiles::notCached(std::to_string(count), std::to_string(level.tiles), folder.string());
    if (count > request.maxTiles)
        throw ETiles::tooMany(std::to_string(count), std::to_string(level.tiles - count),
                              std::to_string(request.maxTiles));
    TileMap map;
    map.fetched = count;
    fetchTiles(service, keys, folder, FetchSettings{request.userAgent, request.connections}, report);
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x) {
            const std::optional<fs::path> path = cachedTile(folder, TileKey{plan.zoom, x, y});
            if (path && path->extension() == ".none") ++map.missing;
        }
    // A level the service does not reach answers 404 for every tile: a map of white is no map.
    if (map.missing > 0 && map.missing == level.tiles)
        throw ETiles::noneThere(std::to_string(level.tiles), std::to_string(plan.zoom));
    MercatorTiles tiles{plan.zoom, range.x0, range.y0, range.x1 - range.x0 + 1, range.y1 - range.y0 + 1, {}};
    for (int y = range.y0; y <= range.y1; ++y)
        for (int x = range.x0; x <= range.x1; ++x) {
            const std::optional<fs::path> path = cachedTile(folder, TileKey{plan.zoom, x, y});
            tiles.files.push_back(path && path->extension() != ".none" ? std::optional(path->string())
                                                                       : std::nullopt);
        }
    // The area cut before from these very tiles is read as it was kept; else it is resampled, and kept.
    const fs::path kept =
        keptAreaPath(folder, request.userAgent, tiles, request.area, level.width, level.height);
    map.picture.source = keptArea(kept, level.width, level.height);
    if (!map.picture.source)
        map.picture.source =
            keepingArea(mercatorArea(std::move(tiles), request.area, level.width, level.height), kept);
    map.picture.edges = request.area;
    return map;
}

}  // namespace bmputil
