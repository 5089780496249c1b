/*
 * Turns a tile request into a plan of zoom levels, then into a reprojected picture of the area.
 * serviceOf reads the source, resolving a <GDAL_WMTS> reference through a kept or freshly fetched
 * capabilities document. planFor checks the area, counts covering and cached tiles at every level
 * and picks one. openTiles repeats both, enforces the cap and offline rule, fetches what the cache
 * lacks, then lists the tiles from the cache alone and cuts the area, reusing a kept cut when
 * there is one.
 */
#include "geo/TileService.h"

#include <tuple>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <string>
#include <variant>

#include "geo/CacheFiles.h"
#include "geo/Gdal.h"
#include "geo/HttpGet.h"
#include "geo/KeptAreas.h"
#include "geo/MercatorArea.h"
#include "geo/ServiceFile.h"
#include "geo/TileCache.h"
#include "geo/TileFetch.h"
#include "geo/WebMercator.h"
#include "geo/WmtsCapabilities.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

TileLevel levelOf(const Edges& area, int z, const fs::path& root, const fs::path& folder) {
    const PixelArea box = pixelArea(area, z);
    const TileRange range = tileRange(box, z);
    TileLevel level;
    level.zoom = z;
    // Rounded to whole pixels but never below 1: a box 0.4 pixels wide rounds to 0 and counts as
    // 1.
    level.width = std::max<std::int64_t>(1, std::llround(box.right - box.left));
    level.height = std::max<std::int64_t>(1, std::llround(box.bottom - box.top));
    level.tiles = range.count();
    std::tie(level.cached, level.missing) = countCached(root, folder, z, range);
    return level;
}

void checkArea(const TileRequest& request) {
    const Edges& area = request.area;
    // Written as a negation so that a NaN edge, which fails every comparison, is refused too;
    // equal edges, or a left edge east of the right, enclose nothing.
    if (!(area.top > area.bottom && area.right > area.left) || area.top > 90 || area.bottom < -90 ||
        area.left < -180 || area.right > 180)
        throw ETiles::badSource(shownAddress(request.source),
                                "the four corners do not enclose an area on the globe");
}

// A <GDAL_WMTS> file's service, from its capabilities. They are kept in the cache and fetched again once a
// day, so that planning a run, or running it again, asks the service nothing; offline, any kept copy does.
ServiceDescription wmtsServiceOf(const WmtsReference& wmts, const TileRequest& request) {
    const fs::path root = tileCacheRoot(request.cacheRoot);
    const fs::path kept = capabilitiesFile(root, wmts.capabilitiesUrl);
    ServiceDescription service;
    if (const std::optional<std::string> text = keptDocument(root, kept, request.offline)) {
        service = wmtsService(wmts.source, wmts.capabilitiesUrl, *text, wmts.choice);
    } else {
        // Offline with no kept copy, the run cannot go on; the error names the folder the copy
        // would be in.
        if (request.offline)
            throw ETiles::capabilitiesNotCached(shownAddress(wmts.capabilitiesUrl),
                                                kept.parent_path().string());
        const std::string fetched = fetchCapabilities(wmts.capabilitiesUrl, request.userAgent);
        service = wmtsService(wmts.source, wmts.capabilitiesUrl, fetched, wmts.choice);
        // Kept only after wmtsService has read it, so a document it throws on is not kept and is
        // fetched again next run.
        keepDocument(root, kept, fetched);
    }
    checkServiceAddress(wmts.source, service.url);
    return service;
}

ServiceDescription serviceOf(const TileRequest& request) {
    const std::variant<ServiceDescription, WmtsReference> read = readService(request.source);
    ServiceDescription service = std::holds_alternative<WmtsReference>(read)
                                     ? wmtsServiceOf(std::get<WmtsReference>(read), request)
                                     : std::get<ServiceDescription>(read);
    // The source's own subdomains apply unless it has none, which gives a, b, c; a non-empty
    // request list replaces either.
    if (service.subdomains.empty()) service.subdomains = {"a", "b", "c"};
    if (!request.subdomains.empty()) service.subdomains = request.subdomains;
    return service;
}

TilePlan planFor(const TileRequest& request, const ServiceDescription& service) {
    checkArea(request);
    TilePlan plan;
    plan.cacheFolder = (tileCacheRoot(request.cacheRoot) / cacheName(service)).string();
    plan.attribution = service.attribution;
    // One level per zoom from minZoom up, so a level's index is its zoom minus minZoom, as used
    // below and in openTiles; the cache is counted for every level, not only the one used.
    for (int z = service.minZoom; z <= service.maxZoom; ++z)
        plan.levels.push_back(levelOf(request.area, z, tileCacheRoot(request.cacheRoot), plan.cacheFolder));
    if (request.zoom) {
        if (*request.zoom < service.minZoom || *request.zoom > service.maxZoom)
            throw ETiles::badZoom(std::to_string(*request.zoom),
                                  std::to_string(service.minZoom) + "-" + std::to_string(service.maxZoom));
        plan.zoom = *request.zoom;
    } else {
        // Levels run shallow to deep, so the last that fits wins: an area 6000 pixels wide at one
        // level and 12000 at the next keeps the first. When none fits, minZoom is used.
        plan.zoom = service.minZoom;
        for (const TileLevel& level : plan.levels)
            if (level.width <= kMaxAreaPixels && level.height <= kMaxAreaPixels) plan.zoom = level.zoom;
    }
    const TileLevel& used = plan.levels[static_cast<std::size_t>(plan.zoom - service.minZoom)];
    // openTiles narrows width and height to int, so larger sizes stop here.
    if (used.width > std::numeric_limits<int>::max() || used.height > std::numeric_limits<int>::max())
        throw ETiles::areaTooLarge(std::to_string(used.width), std::to_string(used.height),
                                   std::to_string(plan.zoom));
    return plan;
}

}  // namespace

TilePlan planTiles(const TileRequest& request) {
    return planFor(request, serviceOf(request));
}

// The keys of the tiles of `range` that are to be fetched: those the cache lacks, and those it holds cut
// short or as no picture (removed here; an offline request refuses them instead, naming the file).
std::vector<TileKey> tilesToFetch(const fs::path& root, const fs::path& folder, int z, const TileRange& range,
                                  bool offline) {
    std::vector<TileKey> keys;
    for (int y = range.y0; y <= range.y1; ++y) {
        // Checked once per row, so a stop asked for during a long listing is seen between rows.
        throwIfStopRequested();
        for (int x = range.x0; x <= range.x1; ++x) {
            const TileKey key{z, x, y};
            const std::optional<fs::path> path = cachedTile(root, folder, key);
            // A whole cached tile is kept; a damaged one is deleted so that it is fetched again,
            // except offline, where nothing may be fetched.
            if (path && !cachedTileLooksWhole(root, *path)) {
                if (offline) throw ETiles::damagedTile(path->string(), "cut short, or not a picture");
                removeCacheFile(root, *path);
                keys.push_back(key);
            } else if (!path) {
                keys.push_back(key);
            }
        }
    }
    return keys;
}

TileMap openTiles(const TileRequest& request, const FetchReport& report) {
    const ServiceDescription service = serviceOf(request);
    const TilePlan plan = planFor(request, service);
    const TileLevel& level = plan.levels[static_cast<std::size_t>(plan.zoom - service.minZoom)];
    const fs::path root = tileCacheRoot(request.cacheRoot);
    const fs::path folder = plan.cacheFolder;
    const TileRange range = tileRange(pixelArea(request.area, plan.zoom), plan.zoom);
    // Judged from the counts before any tile is listed: a deep level over a large area has more tiles than
    // could be listed in a run's time and memory.
    const std::int64_t uncached = level.tiles - level.cached;
    // Offline, any tile not in the cache ends the run before the cache is walked.
    if (request.offline && uncached > 0)
        throw ETiles::notCached(std::to_string(uncached), std::to_string(level.tiles), folder.string());
    if (uncached > request.maxTiles)
        throw ETiles::tooMany(std::to_string(uncached), std::to_string(level.cached),
                              std::to_string(request.maxTiles));
    const std::vector<TileKey> keys = tilesToFetch(root, folder, plan.zoom, range, request.offline);
    const auto count = static_cast<std::int64_t>(keys.size());
    // Listing can add damaged cached tiles to those the counts called uncached, so the cap is
    // checked again: 2490 uncached plus 15 damaged is 2505, over a cap of 2500.
    if (count > request.maxTiles)
        throw ETiles::tooMany(std::to_string(count), std::to_string(level.tiles - count),
                              std::to_string(request.maxTiles));
    // A run with nothing to fetch skips this check.
    if (!keys.empty()) checkCacheWritable(root, folder);
    TileMap map;
    map.fetched = count;
    // Its outcome is not used: missing tiles are counted from the cache below, including those
    // cached by earlier runs.
    fetchTiles(service, keys, folder, FetchSettings{request.userAgent, request.connections, root}, report);
    MercatorTiles tiles{plan.zoom, range.x0, range.y0, range.x1 - range.x0 + 1, range.y1 - range.y0 + 1,
                        {},        root};
    // Files are pushed row by row with x varying fastest, matching the column count above; an
    // absent or no-tile entry is nullopt.
    for (int y = range.y0; y <= range.y1; ++y) {
        throwIfStopRequested();
        for (int x = range.x0; x <= range.x1; ++x) {
            const std::optional<fs::path> path = cachedTile(root, folder, TileKey{plan.zoom, x, y});
            const bool there = path && !isNoTile(*path);
            if (!there) ++map.missing;
            tiles.files.push_back(there ? std::optional(path->string()) : std::nullopt);
        }
    }
    // A level the service does not reach answers 404 for every tile: a map of white is no map.
    if (map.missing > 0 && map.missing == level.tiles)
        throw ETiles::noneThere(std::to_string(level.tiles), std::to_string(plan.zoom));
    const int width = static_cast<int>(level.width), height = static_cast<int>(level.height);
    // The area cut before from these very tiles is read as it was kept; else it is resampled, and kept.
    const fs::path kept = keptAreaPath(folder, request.userAgent, tiles, request.area, width, height);
    map.picture.source = keptArea(root, kept, width, height);
    // With no kept cut for these tiles, edges and size, the area is resampled from the tiles and
    // kept for later runs.
    if (!map.picture.source)
        map.picture.source =
            keepingArea(root, mercatorArea(std::move(tiles), request.area, width, height), kept);
    map.picture.edges = request.area;
    return map;
}

}  // namespace bmputil
