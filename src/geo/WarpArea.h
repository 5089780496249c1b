#pragma once
// A dataset already open, warped to latitude and longitude whole or over a given area (for maps cut out of
// a bigger one). Only src/geo includes this.

#include <memory>
#include <string>

#include "geo/CroppedPicture.h"
#include "geo/Gdal.h"
#include "geo/WarpedPicture.h"
#include "picture/TileSource.h"
#include "support/Edges.h"

namespace bmputil {

// GDAL's name of the resampling.
const char* gdalName(Resampling resampling);

// The warped dataset `warped` as a tile source, a row of its blocks at a time; it holds the datasets it reads
// from (`source`, and `between` where one stands between), released after it. Samples that are not bytes are
// stretched by the range of `rangesFrom`, the dataset that was warped.
std::unique_ptr<TileSource> warpedSource(Dataset source, Dataset between, Dataset warped,
                                         GDALDatasetH rangesFrom, const std::string& name);

// `source` (placed in its own coordinate system) reprojected to WGS84 on the `width` × `height` grid whose
// outer edges are `area`; white where the source has no pixel. `sourceCrs`, when not empty, is the source's
// system (its .prj's), else the dataset's own. Raises EWarp naming `name`.
WarpedPicture warpOverArea(Dataset source, const std::string& name, const Edges& area, int width, int height,
                           Resampling resampling, const std::string& sourceCrs = {});

// openWarped over a dataset already open, `name` being its file.
WarpedPicture warpWhole(Dataset source, const std::string& name, Resampling resampling);

// openCropped over a dataset already open, `name` being its file; `system` is the system its .prj names,
// empty when the dataset names its own or none.
CroppedPicture cropDataset(Dataset source, const std::string& name, const Edges& area, Resampling resampling,
                           const std::string& system = {});

}  // namespace bmputil
