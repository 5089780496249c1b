#pragma once
// The command line of bmputil-cli, parsed GNU style: long options with "--name value" or "--name=value"
// (a value may begin with "-"), options and the picture in any order, "--" ends the options.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "geo/PointFit.h"
#include "geo/Warp.h"
#include "mapgen/MapRequest.h"

namespace bmputil {

// Cut PICTURE into tiles.
struct RunCommand {
    GenerationRequest request;  // fileName is PICTURE
    std::string outDir = ".";
    bool quiet = false;
    bool strict = false;              // refuse a request with warnings before anything is written
    bool dryRun = false;              // write nothing, print the plan
    bool json = false;                // print the plan (and after a run, its outcome) as JSON
    bool cornersFromPicture = false;  // the four corner texts come from the picture's georeference
    bool warp = false;  // reproject the picture to latitude and longitude, corners from its grid
    bool crop = false;  // cut out only the area of the typed corners
    Resampling resampling = Resampling::Bilinear;
    std::optional<std::string> cornersCrs;  // the coordinate system the typed corners are in
    std::optional<TileRequest> tiles;       // the area from a tile service instead of a picture
    std::optional<int> packageZoom;         // the level of a tile package picture; empty: the deepest
    std::vector<std::string> sheets;        // two or more pictures, mosaicked into one map
    std::vector<std::string> points;        // control points as typed, "x,y = latitude / longitude"
    std::optional<std::string> pointsFile;  // a file of control points
    std::optional<FitKind> transform;       // the fit through the points; empty: the points choose
    std::optional<std::string> savePoints;  // where to keep the points with their residuals
    bool saveWorldFile = false;             // keep a north-up or affine fit beside the picture

    // Whether the picture is placed by control points.
    bool placedByPoints() const { return !points.empty() || pointsFile.has_value(); }

    // The request these options make: the texts read once, the corners' origin, the output folder. The
    // points typed and read from a file raise EControlPoint when they are malformed.
    MapRequest mapRequest() const;
};

struct ToDegreesCommand {
    std::string text;
};

struct HelpCommand {};
struct VersionCommand {};

// A usage error: the one-line reason, without the program name.
struct UsageError {
    std::string reason;
};

using CliCommand = std::variant<RunCommand, ToDegreesCommand, HelpCommand, VersionCommand, UsageError>;

// Parses the arguments after the program name. --help and --version win when met before any error.
CliCommand parseCommandLine(const std::vector<std::string>& args);

// The text --help prints.
std::string helpText();

// The world file of the picture `picture`: its extension's first and last letters and "w" (map.bmp:
// map.bpw), as GDAL looks for it; ".wld" for a name without an extension.
std::string worldFileOf(const std::string& picture);

// The bash completion of bmputil-cli, made from the same table of options as the help and the parser.
std::string bashCompletion();

}  // namespace bmputil
