#pragma once
// One request for a map run, read once from the window's controls or the command line's options: what
// the run cuts, where its corners come from, the counts, the depth and the format, and where it writes.

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geo/Warp.h"
#include "picture/Picture.h"
#include "picture/TileDepth.h"
#include "support/Edges.h"

namespace bmputil {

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

using CornerOrigin = std::variant<TypedCorners, CornersInCrs, CornersFromPicture, Warped>;

// A map fetched from a tile service for the area of the typed corners (see geo/TileService.h).
struct TileServiceSource {
    std::string service;  // an http(s) address template or the path of a map source file
    std::vector<std::string> subdomains;
    std::optional<int> zoom;
    int connections = 2;
    std::string cache;  // empty: the user's cache folder
    bool offline = false;
    std::int64_t maxTiles = 2500;
    std::string userAgent;  // "bmputil/<version>"
};

// The picture a run cuts: its file, and the picture already loaded from it, which is cut instead of
// reading the file again (a warped run always reads the file); or the tiles of a service.
struct MapSource {
    std::string file;
    const Picture* loaded = nullptr;
    std::optional<TileServiceSource> tiles = std::nullopt;
    // Cut only the area of the typed corners out of the georeferenced picture (see openCropped).
    bool crop = false;
    Resampling cropResampling = Resampling::Bilinear;  // for a picture that is not in latitude and longitude
    // The level of a tile package (.mbtiles, .gpkg); empty: its deepest. A package is always reprojected:
    // cut out with `crop`, else whole as a warped picture is, its grid's edges being the corners.
    std::optional<int> zoom = std::nullopt;
    // Two or more pictures mosaicked into one map, cut as one picture is (`file` is the first); a .vrt file
    // as `file` is such a mosaic too (see geo/Mosaic.h).
    std::vector<std::string> sheets = {};
};

// The defaults of a run are the texts a GenerationRequest starts with (see mapRequestOf).
struct MapRequest {
    MapSource source;
    CornerOrigin corners = TypedCorners{};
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

// The request of those texts: typed corners, the file as the source, the current folder.
MapRequest mapRequestOf(const GenerationRequest& texts);

}  // namespace bmputil
