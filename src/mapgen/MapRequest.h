#pragma once
// One request for a map run, read once from the window's controls or the command line's options: what
// the run cuts (its source), where it lies (its placement), the counts, the depth and the format, and where
// it writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geo/ControlPoints.h"
#include "geo/PointFit.h"
#include "geo/TileService.h"
#include "geo/Warp.h"
#include "picture/Picture.h"
#include "picture/TileDepth.h"
#include "support/Edges.h"

namespace bmputil {

// What a run cuts: a picture file, several sheets mosaicked into one map, a tile package at one of its
// levels, or the tiles of a service. A name is sorted into its kind once, here (see sourceNamed); the
// opening code (see OpenedSource.h) handles each kind, and nothing else looks at a name's extension.

// A picture file, and the picture already loaded from it, which is cut instead of reading the file again
// (a warped or cut-out run always reads the file).
struct SinglePicture {
    std::string file;
    const Picture* loaded = nullptr;
};

// Two or more pictures mosaicked into one map, cut as one picture is, or one .vrt file that lists them
// (see geo/Mosaic.h).
struct Sheets {
    std::vector<std::string> files;
};

// A tile package (.mbtiles, .gpkg) at a level; empty: its deepest. A package is always reprojected (see
// placementFor).
struct TilePackage {
    std::string file;
    std::optional<int> zoom = std::nullopt;
};

// A map fetched from a tile service; its area is the placement's (see geo/TileService.h).
using TileService = TileRequest;

using MapSource = std::variant<SinglePicture, Sheets, TilePackage, TileService>;

// The source that `name` names, by its extension: a .vrt file is sheets, an .mbtiles or .gpkg file a tile
// package at its deepest level, any other name a picture file.
MapSource sourceNamed(std::string name);

// The file the source is named by: the picture file, the first sheet, the package; empty for a service.
const std::string& fileOf(const MapSource& source);

enum class PaletteKind { Standard, Adaptive };

// A tile count as typed, and its value where the text is a whole number in the 32-bit range; the errors
// about a count quote its text.
struct Count {
    std::string text;
    std::optional<int> value;
};
Count countOf(std::string text);

// The colour-depth step's reading of a text: the depth it names, 24 bits for any text that is not a whole
// number.
TileDepth depthOf(const std::string& text);

// Corners typed as texts, top, left, bottom, right: the texts (the warnings quote them) and the degrees
// they read as.
struct TypedCorners {
    std::array<std::string, 4> texts{"0", "0", "0", "0"};
    Edges degrees;
};
TypedCorners typedCorners(std::array<std::string, 4> texts);

// Typed corners in another coordinate system ("EPSG:4301", a PROJ string, WKT), converted to WGS84 as two
// points, upper-left and lower-right.
struct CornersInCrs {
    TypedCorners typed;
    std::string crs;
};

// The edges of the picture's georeference.
struct CornersFromPicture {};

// The picture reprojected to WGS84 latitude and longitude; the corners are its grid's edges.
struct Warped {
    Resampling resampling = Resampling::Bilinear;
};

// Only the area of the typed corners, cut out of the georeferenced picture (see openCropped), reprojected
// with `resampling` where the picture is not in latitude and longitude.
struct CutOutArea {
    std::variant<TypedCorners, CornersInCrs> area;
    Resampling resampling = Resampling::Bilinear;
};

// The picture placed by the fit through control points (see geo/PointFit.h): of `fit` when given, else the
// kind the points call for. A fit north-up within a tenth of a pixel is cut as it is with the fit's corners,
// any other warped by it to latitude and longitude with `resampling`. With an `area`, only the area is cut
// out of the placed picture, widened to the next pixel edges, white where it lies off the picture.
struct ControlPoints {
    ControlPointSet points;  // their system is that of --corners-crs
    std::optional<FitKind> fit = std::nullopt;
    Resampling resampling = Resampling::Bilinear;
    std::optional<std::variant<TypedCorners, CornersInCrs>> area = std::nullopt;
};

// Where the picture lies on the map.
using Placement =
    std::variant<TypedCorners, CornersInCrs, CornersFromPicture, Warped, CutOutArea, ControlPoints>;

// The placement a run of `source` takes: a tile package is always reprojected, cut out, else whole as a
// warped picture is (with `resampling`); every other source takes `placement` as it is.
Placement placementFor(const MapSource& source, Placement placement, Resampling resampling);

// The corners of `placement` typed in degrees: the typed corners, or the area of a cut-out typed so;
// nullptr for the others.
const TypedCorners* typedDegreesOf(const Placement& placement);

// The defaults of a run are the texts a GenerationRequest starts with (see mapRequestOf).
struct MapRequest {
    MapSource source = SinglePicture{};
    Placement placement = TypedCorners{};
    Count cols, rows;
    TileDepth depth = TileDepth::Rgb24;
    PaletteKind palette = PaletteKind::Standard;  // the colour table of 4- and 8-bit tiles
    bool dither = false;                          // Floyd-Steinberg at 1 bit (on luminance), 4 and 8 bits
    bool formatBmp = true;                        // mapinfo.dat's tile format: BMP, or 2BP
    std::filesystem::path folder = ".";
};

// The inputs of a run as the window's controls hold them, texts as typed; mapRequestOf reads them.
struct GenerationRequest {
    std::string fileName;
    std::string colText = "3", rowText = "4", depthText = "1";
    std::string latTop = "0", lonLeft = "0", latBottom = "0", lonRight = "0";
    bool bmp = true;
    PaletteKind palette = PaletteKind::Standard;
    bool dither = false;
};

// The request of those texts: typed corners, the source the file name names, the current folder.
MapRequest mapRequestOf(const GenerationRequest& texts);

}  // namespace bmputil
