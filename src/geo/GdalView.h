#pragma once
// A virtual dataset made from another (a window of it, say) as a tile source. Only src/geo includes this.

#include <memory>
#include <string>

#include "geo/Gdal.h"
#include "picture/TileSource.h"

namespace bmputil {

// `view`, which reads `source`, cut band by band like the picture openGdalSource opens; `source` stays open
// as long as the view. Samples that are not bytes are stretched by the source's range.
std::unique_ptr<TileSource> gdalViewSource(Dataset source, Dataset view, const std::string& name);

// `dataset` (made in memory, a mosaic say) cut band by band like the picture openGdalSource opens.
std::unique_ptr<TileSource> gdalSourceOf(Dataset dataset, const std::string& name);

}  // namespace bmputil
