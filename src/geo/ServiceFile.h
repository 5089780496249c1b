#pragma once
// A tile service read from the text the user gave, without asking the network anything, and the addresses
// of its tiles. Only src/geo includes this.

#include <cstddef>
#include <string>
#include <variant>

#include "geo/ServiceDescription.h"

namespace bmputil {

// The service `source` names: an http or https address template, or the path of a map source file
// (<customMapSource>, <customWmsMapSource>, <GDAL_WMS> with a TMS or WMS service), or the reference to
// the capabilities that a <GDAL_WMTS> file holds. Raises ETiles when it is none of these or asks for
// something other than http or https.
std::variant<ServiceDescription, WmtsReference> readService(const std::string& source);

// Raises ETiles::badSource naming `source` when `url` is not a plain http or https address.
void checkServiceAddress(const std::string& source, const std::string& url);

// The address of tile (x, y) of level z, rows counted from the north; `turn` picks the {s} subdomain.
std::string tileUrl(const ServiceDescription& service, int z, int x, int y, std::size_t turn);

}  // namespace bmputil
