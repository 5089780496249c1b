#pragma once
// Maps drawn in a projected coordinate system (UTM, a national grid, Web Mercator) reprojected to WGS84
// latitude and longitude, so that latitude and longitude run along the rows and columns of the tiles, as the
// viewer's straight interpolation between the corners assumes.

#include <string>

#include "geo/Georeference.h"
#include "geo/WarpedPicture.h"

namespace bmputil {

// The picture at `path` reprojected to WGS84 latitude and longitude on the grid GDAL suggests for it (the one
// gdalwarp picks when given only the target system), with square pixels of about the source's resolution.
// Pixels are computed as the tile loop asks for them, a block at a time, so memory stays bounded whatever the
// size. A colour table is expanded to colours first, so that resampling mixes colours, not indices; an alpha
// band or a no-data value of the source shows as white. A last band (second or fourth) that GDAL does not
// call alpha is left out, with the notice saying so; samples that are not bytes are stretched by the
// source's range, as when the picture is cut unwarped.
//
// Raises EPictureRead when GDAL cannot open the file, when it is cut short or has more than four bands;
// EGeoreference naming the file whose coordinate system cannot be read; EWarp when the picture has no
// coordinate system to reproject from or GDAL cannot reproject it.
WarpedPicture openWarped(const std::string& path, Resampling resampling);

// How many threads the warps made from now on run on, each warping rows of blocks of its own: 2 unless set.
// The tiles are the same whatever the number; 1 warps on one thread, its kernel sharing each block's rows
// out to a thread per core.
void setWarpThreads(int threads);

}  // namespace bmputil
