#pragma once
// What a tile service is: where its tiles are and which levels it has. Only src/geo includes this.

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

// What a <GDAL_WMTS> file chooses among the service's offers; empty leaves the choice to us.
struct WmtsChoice {
    std::string layer, style, matrixSet, format;
};

// A WMTS service as a <GDAL_WMTS> file names it: the service itself is described by its capabilities.
struct WmtsReference {
    std::string source;           // the file
    std::string capabilitiesUrl;  // an http or https address
    WmtsChoice choice;
};

}  // namespace bmputil
