#pragma once
// Maps for an area fetched from a tile service: an address template ({z} {x} {y}, {-y}, {s}, {q}), a map
// source file of the kinds users share (<customMapSource>, <customWmsMapSource>) or a GDAL service
// description (<GDAL_WMS> with a TMS or WMS service, <GDAL_WMTS>). Tiles are fetched once into an on-disk
// cache, with a bounded number of connections, and the area is cut from the cached tiles reprojected to
// latitude and longitude.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "geo/FetchProgress.h"
#include "geo/Georeference.h"
#include "geo/Warp.h"

namespace bmputil {

struct TileRequest {
    std::string source;                   // the template, or the path of a map source file
    std::vector<std::string> subdomains;  // what {s} takes in turn; empty: the source's own, else a b c
    std::optional<int> zoom;              // empty: the deepest level within kMaxAreaPixels
    int connections = 2;
    std::string cacheRoot;  // empty: $XDG_CACHE_HOME/bmputil/tiles, else ~/.cache/bmputil/tiles
    bool offline = false;   // use the cache only
    std::int64_t maxTiles = 2500;
    Edges area;             // WGS84 edges of the area
    std::string userAgent;  // "bmputil/<version>"
};

// The default zoom level is the deepest at which the area is at most this many pixels each way.
constexpr int kMaxAreaPixels = 10000;

struct TileLevel {
    int zoom = 0;
    std::int64_t width = 0, height = 0;  // the area's size in pixels at this level
    std::int64_t tiles = 0;              // tiles that cover the area
    std::int64_t cached = 0;             // of those, how many the cache already holds
    std::int64_t missing = 0;            // of the cached, how many the service is known not to have
};

struct TilePlan {
    std::string cacheFolder;        // where this service's tiles are kept
    std::vector<TileLevel> levels;  // every level the service offers, shallow to deep
    int zoom = 0;                   // the level used
    std::string attribution;        // the service's own words about its data, when it names them
};

struct TileMap {
    WarpedPicture picture;     // the area in latitude and longitude; its edges are the area's
    std::int64_t missing = 0;  // tiles the service has not (404 or 204), shown white
    std::int64_t fetched = 0;  // tiles fetched in this run
};

// The levels of the service for the area and the level a run would use. Raises ETiles for a source it
// cannot use, a zoom level the service does not offer, or a level at which the area is too large for a map;
// EAbort when a stop is asked for.
TilePlan planTiles(const TileRequest& request);

// Fetches the tiles of the area not yet cached and gives the area reprojected to latitude and longitude.
// Raises ETiles when there are more tiles to fetch than allowed, when offline it finds tiles missing or
// damaged, when the cache cannot be written, or when a tile cannot be fetched (after retries for 408, 429 and
// 5xx) or is not a picture; the cap and offline are judged from the counts before any tile is listed, and
// nothing is read from the tiles before every one is in the cache. A cached tile that is cut short or no
// picture is fetched again.
TileMap openTiles(const TileRequest& request, const FetchReport& report);

}  // namespace bmputil
