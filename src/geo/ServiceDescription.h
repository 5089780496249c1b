#pragma once
// What a tile service is: where its tiles are and which levels it has, read from the text the user gave.
// Only src/geo includes this.

#include <string>
#include <vector>

namespace bmputil {

struct ServiceDescription {
    enum class Kind { Xyz, Wms };
    Kind kind = Kind::Xyz;
    std::string name;  // the source's own name, empty for a bare template
    // Xyz: the address with {z} {x} {y} {-y} {s} {q}. Wms: the GetMap address up to its parameters.
    std::string url;
    std::vector<std::string> subdomains;
    int minZoom = 0, maxZoom = 19;
    std::string attribution;
    // Wms only.
    std::string layers, styles, version = "1.1.1", format = "image/png", crs = "EPSG:3857";
};

// The service `source` names: an http or https address template, or the path of a map source file
// (<customMapSource>, <customWmsMapSource>, or <GDAL_WMS> with a TMS or WMS service). Raises ETiles when it
// is none of these or asks for something other than http or https.
ServiceDescription describeService(const std::string& source);

// The address of tile (x, y) of level z, rows counted from the north; `turn` picks the {s} subdomain.
std::string tileUrl(const ServiceDescription& service, int z, int x, int y, std::size_t turn);

// A name for the service's cache folder: its own name cleaned to letters, digits and - _, then a hash of
// its address, so that two services of the same name do not share tiles.
std::string cacheName(const ServiceDescription& service);

}  // namespace bmputil
