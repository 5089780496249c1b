#pragma once
// Several map sheets as one map: pictures given together, or the sheets a .vrt file lists (SheetList.h),
// mosaicked in memory by GDAL's VRT builder. The mosaic is in the first sheet's coordinate system; a sheet in
// another is reprojected into it first, straight onto the mosaic's grid at about its own resolution. A lone
// .vrt gives the mosaic its own grid. Where no sheet lies the map is white; where sheets overlap, the later
// one shows, except where it is itself transparent. The mosaic is then cut as one picture would be.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "geo/Warp.h"
#include "picture/TileSource.h"
#include "support/Edges.h"
#include "support/Language.h"

namespace bmputil {

// How the mosaic is cut, as a picture is: on its pixels with corners given elsewhere, on its pixels with the
// corners of its georeference, reprojected whole to latitude and longitude, or an area cut out of it.
enum class SheetsCut { AsTyped, FromGeoreference, Warped, Cropped };

struct SheetsRequest {
    std::vector<std::string> sheets;  // two or more pictures or .vrt files, or one .vrt file
    SheetsCut cut = SheetsCut::AsTyped;
    Edges area;                                    // the area cut out (Cropped)
    Resampling resampling = Resampling::Bilinear;  // for a sheet or a mosaic that is reprojected
};

struct SheetsPicture {
    std::unique_ptr<TileSource> source;
    std::optional<Edges> edges;  // the corners the cut gives, none for AsTyped
    std::optional<LocalizedText> notice;
    double covered = 1.0;  // for Cropped: the share of the area on the map
};

// The sheets' mosaic cut as asked. Each sheet, a .vrt's too, is opened as a picture named on the command line
// is; a stop asked for between two is answered there. Raises EPictureRead naming a sheet that cannot be
// opened (for a .vrt, one whose sources are not all local picture files, or that says more than where they
// lie), EGeoreference naming a sheet without a placement, EWarp when a sheet cannot be reprojected, EAbort
// for a stop, and the errors of the cut.
SheetsPicture openSheets(const SheetsRequest& request);

}  // namespace bmputil
