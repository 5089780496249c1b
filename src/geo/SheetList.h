#pragma once
// A user's .vrt read as the list of sheets it places, by GDAL's XML parser and never by its VRT reader: each
// source's file and where it lies, the grid they lie on and its coordinate system. Whatever else a VRT can
// say (raw bands, pixel functions, derived, warped or nested datasets, a network or virtual file name, bands
// mixed or scaled) is refused naming the element, compared as GDAL compares names: without regard to case.
// Only src/geo includes this.

#include <gdal.h>

#include <optional>
#include <string>
#include <vector>

#include "geo/Georeference.h"

namespace bmputil {

// A window in pixels: columns from `left`, rows from `top`.
struct PixelWindow {
    double left = 0, top = 0, width = 0, height = 0;
};

struct ListedSheet {
    std::string name;  // as the .vrt writes it
    std::string path;  // where it is: a name relative to the .vrt resolved when the .vrt says so
    std::optional<PixelWindow> window;  // SrcRect: the part of the sheet shown, whole pixels; all when none
    std::optional<PixelWindow> place;  // DstRect: where that lies on the grid; the window's numbers when none
    std::vector<std::optional<double>> noData;  // a ComplexSource's NODATA, band by band
};

struct SheetList {
    std::string file;  // the .vrt
    int width = 0;     // the grid, in pixels
    int height = 0;
    std::optional<GeoTransform> transform;      // the grid's placement, north-up
    std::optional<std::string> system;          // the text of its coordinate system
    int bands = 0;                              // taken from each sheet, band k from band k
    std::vector<GDALDataType> dataTypes;        // band by band
    std::vector<std::optional<double>> noData;  // a band's NoDataValue
    std::vector<std::optional<std::vector<GDALColorEntry>>> colourTables;  // a band's ColorTable
    std::vector<ListedSheet> sheets;  // in the order they are drawn, the later over the earlier
};

// The .vrt at `path` as a list of sheets; nothing is opened but the .vrt itself. Raises EPictureRead naming
// the .vrt and the element when it says anything else.
SheetList readSheetList(const std::string& path);

// Raises EPictureRead naming the .vrt with `why`.
[[noreturn]] void refuseSheetList(const SheetList& list, const std::string& why);

}  // namespace bmputil
