#pragma once
// A WMTS service read from its capabilities document. Only src/geo includes this.

#include <string>

#include "geo/ServiceDescription.h"

namespace bmputil {

// The service that the capabilities `document`, fetched from `url`, offer for `choice`: the layer named (else
// the first), its tile address (its RESTful tile template, else the KVP GetTile address), and the levels of a
// tile matrix set in Web Mercator with 256-pixel tiles on the usual grid, each level under the service's own
// identifier. Raises ETiles::notCapabilities when `document` is no WMTS capabilities document,
// ETiles::noLayer when the layer named is not there, and ETiles::badSource naming `source` when the layer
// offers no such matrix set or no tile address.
ServiceDescription wmtsService(const std::string& source, const std::string& url, const std::string& document,
                               const WmtsChoice& choice);

// Replaces {TileMatrix}, {TileRow} and {TileCol} in a WMTS service's address for tile (x, y) of level z.
std::string wmtsTileUrl(const ServiceDescription& service, int z, int x, int y);

}  // namespace bmputil
