#pragma once
// What a tile service is: where its tiles are and which levels it has, read from the text the user gave.
// Only src/geo includes this.

#include <filesystem>
#include <string>
#include <vector>

namespace bmputil {

struct ServiceDescription {
    enum class Kind { Xyz, Wms, Wmts };
    Kind kind = Kind::Xyz;
    std::string name;  // the source's own name, empty for a bare template
    // Xyz: the address with {z} {x} {y} {-y} {s} {q}. Wms: the GetMap address up to its parameters. Wmts:
    // the whole tile address with {TileMatrix} {TileRow} {TileCol}.
    std::string url;
    std::vector<std::string> subdomains;
    int minZoom = 0, maxZoom = 19;
    std::string attribution;
    // Wms only.
    std::string layers, styles, version = "1.1.1", format = "image/png", crs = "EPSG:3857";
    // Wmts only: the service's identifier of each level's tile matrix, by level (empty below minZoom).
    std::vector<std::string> matrices;
};

// What reading a service may need besides its text: the cache that keeps the documents it fetches (a WMTS
// service's capabilities), whether the network may be used, and the User-Agent to use.
struct ServiceAccess {
    std::filesystem::path cacheRoot;
    bool offline = false;
    std::string userAgent;
};

// The service `source` names: an http or https address template, or the path of a map source file
// (<customMapSource>, <customWmsMapSource>, <GDAL_WMS> with a TMS or WMS service, or <GDAL_WMTS>, whose
// capabilities are read from the copy kept in the cache or fetched). Raises ETiles when it is none of these,
// asks for something other than http or https, or its capabilities cannot be had or offer no level of Web
// Mercator tiles.
ServiceDescription describeService(const std::string& source, const ServiceAccess& access);

// The address of tile (x, y) of level z, rows counted from the north; `turn` picks the {s} subdomain.
std::string tileUrl(const ServiceDescription& service, int z, int x, int y, std::size_t turn);

}  // namespace bmputil
