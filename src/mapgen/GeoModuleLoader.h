#pragma once
// Finds and loads the GDAL-backed readers (the module bmputil_gdal) the first time a picture needs them.

#include "geo/GeoModule.h"

namespace bmputil {

// The module's functions. It is looked for beside the program as the build tree lays it out, then where the
// package installs it. Raises EPictureRead::noGdal when it cannot be loaded. Safe from any thread.
const GeoFunctions& geoFunctions();

}  // namespace bmputil
