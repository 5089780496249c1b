#pragma once
// A dataset already open, warped to latitude and longitude whole or over a given area (for maps cut out of
// a bigger one). Only src/geo includes this.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "geo/CroppedPicture.h"
#include "geo/Gdal.h"
#include "geo/WarpedPicture.h"
#include "picture/TileSource.h"
#include "support/Edges.h"
#include "support/Language.h"

namespace bmputil {

// GDAL's name of the resampling.
const char* gdalName(Resampling resampling);

// What the warp reads of a picture: a colour table's colours as red, green, blue and alpha bands, so that
// resampling mixes colours, not indices; a last band that GDAL does not call alpha (near-infrared, or
// undefined) left out, with a notice, since the warp would carry it as a colour or as transparency.
struct WarpInput {
    Dataset between;  // empty when the picture is warped as it is
    std::optional<LocalizedText> notice;
};

// `source`'s WarpInput. Raises EPictureRead when it has more than four bands, EWarp naming `name` when GDAL
// cannot make the bands.
WarpInput warpInput(GDALDatasetH source, const std::string& name);

// How many threads a warp runs on (see setWarpThreads).
int warpThreads();

// Makes the warped dataset that reads `from`, a view of the dataset warped; called once for each thread of
// the warp, every call with the same grid, so that every thread's blocks are the blocks of one warp.
using WarpMaker = std::function<Dataset(GDALDatasetH from)>;

// The picture warped by `make` as a tile source, a row of blocks at a time, the rows of blocks shared out
// between warpThreads() threads. It holds `source` and `between` (the dataset warped when not empty),
// released after the warped datasets. Samples that are not bytes are stretched by the range of the dataset
// warped.
std::unique_ptr<TileSource> warpedSource(Dataset source, Dataset between, const WarpMaker& make,
                                         const std::string& name);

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
