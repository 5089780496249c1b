/*
 * Turns the command-line arguments into one command. parseCommandLine looks up each "--name" in
 * the kOptions table, whose setters store the values and flags into a Parsed record. finish then
 * checks which options exclude or need each other, converts the raw texts, and returns a help,
 * version, to-degrees, usage-error or run command. RunCommand::mapRequest later turns a run into
 * the map request by choosing one placement from its flags. The same table also yields the --help
 * text and a bash completion script, so a row added to kOptions appears in the parser, the help
 * and the completion alike.
 */
#include "cli/CliOptions.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "mapgen/GeoModuleLoader.h"
#include "mapgen/OpenedSource.h"
#include "mapgen/WarpedMap.h"

namespace bmputil {
namespace {

// What parsing has gathered so far.
struct Parsed {
    // The command being built: options write into its request fields and flags directly, and
    // finish returns it when no check fails.
    RunCommand run;
    // When set, finish returns a to-degrees command at once and drops every other option; only
    // operands are refused.
    std::optional<std::string> toDegrees;
    std::vector<std::string> operands;
    std::optional<std::string> typedCorner;  // the first of --top, --left, --bottom, --right given
    // These stay raw texts until finish checks them, because what they mean depends on other
    // options: --tiles, a tile package, --warp or the control points.
    std::optional<std::string> resample, transform;
    std::optional<std::string> tiles, subdomains, zoom, connections, cache, maxTiles;
    bool offline = false;
};

// What the shell's completion offers for an option's value.
enum class Offer {
    Nothing,  // a free text, or no value at all
    Words,    // one of the row's words
    Folders,
    Files,
};

// One option: its name, the name of its value in the help (none for a flag), its help (lines after the
// first indented by the table's own indent; "{}" stands for the default the row gives), what it sets and
// what the completion offers for its value.
struct OptionRow {
    std::string_view name;
    std::string_view value;
    std::string_view help;
    // Null for rows whose help holds no "{}"; helpOf calls it only when it finds "{}" in the help.
    std::string (*byDefault)(const GenerationRequest& defaults);
    // Null only for --help and --version, which parseCommandLine returns before any setter is
    // called; flags receive an empty string.
    void (*set)(Parsed& parsed, std::string value);
    Offer offer = Offer::Nothing;
    // Compared as a whole text, so rows with exactly the same list share one case arm in the
    // completion script.
    std::string_view words = {};  // separated by blanks
};

// Keeps the name of the first corner option only, for the error messages; later corners still
// overwrite their own text. For example, "--left 5 --top 3" keeps "left".
void setCorner(Parsed& parsed, std::string_view name, std::string& text, std::string value) {
    if (!parsed.typedCorner) parsed.typedCorner = std::string(name);
    text = std::move(value);
}

// Every option, in the order --help lists them; the help and the parser are both read from here.
constexpr OptionRow kOptions[] = {
    {"cols", "TEXT", "tile columns (default {})", [](const GenerationRequest& d) { return d.colText; },
     [](Parsed& p, std::string v) { p.run.request.colText = std::move(v); }},
    {"rows", "TEXT", "tile rows (default {})", [](const GenerationRequest& d) { return d.rowText; },
     [](Parsed& p, std::string v) { p.run.request.rowText = std::move(v); }},
    {"depth", "TEXT",
     "bits per pixel: 1, 4, 8, 16 or 24 (default {}); any other number,\n"
     "or a text that is not a number, gives 24",
     [](const GenerationRequest& d) { return d.depthText; },
     [](Parsed& p, std::string v) { p.run.request.depthText = std::move(v); }, Offer::Words, "1 4 8 16 24"},
    {"2bp", "", "write tile format 2BP into mapinfo.dat (default {})",
     [](const GenerationRequest& d) { return std::string(d.bmp ? "BMP" : "2BP"); },
     [](Parsed& p, std::string) { p.run.request.bmp = false; }},
    {"top", "TEXT", "latitude of the top edge (default {})",
     [](const GenerationRequest& d) { return d.latTop; },
     [](Parsed& p, std::string v) { setCorner(p, "top", p.run.request.latTop, std::move(v)); }},
    {"left", "TEXT", "longitude of the left edge (default {})",
     [](const GenerationRequest& d) { return d.lonLeft; },
     [](Parsed& p, std::string v) { setCorner(p, "left", p.run.request.lonLeft, std::move(v)); }},
    {"bottom", "TEXT", "latitude of the bottom edge (default {})",
     [](const GenerationRequest& d) { return d.latBottom; },
     [](Parsed& p, std::string v) { setCorner(p, "bottom", p.run.request.latBottom, std::move(v)); }},
    {"right", "TEXT", "longitude of the right edge (default {})",
     [](const GenerationRequest& d) { return d.lonRight; },
     [](Parsed& p, std::string v) { setCorner(p, "right", p.run.request.lonRight, std::move(v)); }},
    {"corners-from-picture", "",
     "the four edges from the picture's georeference (GeoTIFF keys, a\n"
     "world file, a .aux.xml or an OziExplorer .map), in WGS84 degrees;\n"
     "of several sheets, the edges of their mosaic",
     nullptr, [](Parsed& p, std::string) { p.run.cornersFromPicture = true; }},
    {"warp", "",
     "reproject the picture from its coordinate system (UTM, a national\n"
     "grid, Web Mercator, ...) to WGS84 latitude and longitude, areas\n"
     "outside the map white, and take the corners from the new grid",
     nullptr, [](Parsed& p, std::string) { p.run.warp = true; }},
    {"crop", "",
     "cut only the area of the four corners out of the georeferenced\n"
     "picture: one in latitude and longitude on its own pixels (the area\n"
     "widened to the next pixel edges), any other reprojected over the\n"
     "area; mapinfo.dat gives the cut-out's edges",
     nullptr, [](Parsed& p, std::string) { p.run.crop = true; }},
    {"resample", "METHOD", "with --warp or --crop: nearest, bilinear (default), cubic or lanczos", nullptr,
     [](Parsed& p, std::string v) { p.resample = std::move(v); }, Offer::Words,
     "nearest bilinear cubic lanczos"},
    {"corners-crs", "CRS",
     "the typed corners are in the coordinate system CRS (EPSG:4301 for\n"
     "the Tokyo datum, ...): top and left are converted to WGS84 as\n"
     "one point, bottom and right as another",
     nullptr, [](Parsed& p, std::string v) { p.run.cornersCrs = std::move(v); }},
    {"point", "TEXT",
     "a control point, 'X,Y = LATITUDE / LONGITUDE': its pixel position\n"
     "from the picture's top-left corner (fractions allowed) and where\n"
     "it lies, in any text a corner takes (with --corners-crs: NORTHING\n"
     "/ EASTING); once for each point, 2 or more; the picture is placed\n"
     "by the fit through them, cut as it is when the fit is north-up,\n"
     "else warped to latitude and longitude (see --resample); with\n"
     "--crop, only the area of the four corners is cut out of it",
     nullptr, [](Parsed& p, std::string v) { p.run.points.push_back(std::move(v)); }},
    {"load-points", "FILE",
     "the control points of FILE instead: a GIS .points file, an\n"
     "OziExplorer .map or the GCPs of a GDAL .aux.xml",
     nullptr, [](Parsed& p, std::string v) { p.run.pointsFile = std::move(v); }, Offer::Files},
    {"transform", "KIND",
     "the fit through the points: north-up (2 points or more), affine\n"
     "(3), projective (4), polynomial (6) or spline (10); by default\n"
     "north-up for 2 points, affine for more, projective for 5 or more\n"
     "when it leaves less than half the affine fit's error",
     nullptr, [](Parsed& p, std::string v) { p.transform = std::move(v); }, Offer::Words,
     "north-up affine projective polynomial spline"},
    {"save-points", "FILE", "write the points with their residuals to FILE (.points format)", nullptr,
     [](Parsed& p, std::string v) { p.run.savePoints = std::move(v); }, Offer::Files},
    {"save-world-file", "",
     "write a world file and a .prj of a north-up or affine fit beside\n"
     "the picture, which --corners-from-picture (a north-up fit) or\n"
     "--warp (an affine one) reads next time",
     nullptr, [](Parsed& p, std::string) { p.run.saveWorldFile = true; }},
    {"out", "DIR", "write the files into DIR (default: the current folder)", nullptr,
     [](Parsed& p, std::string v) { p.run.outDir = std::move(v); }, Offer::Folders},
    {"palette", "KIND",
     "colour tables of 4- and 8-bit tiles: standard, the fixed tables\n"
     "(default), or adaptive, one table made for the whole picture",
     nullptr,
     [](Parsed& p, std::string v) {
         // Only "standard" or "adaptive" reach this setter, since parseCommandLine refuses any
         // other --palette value first.
         p.run.request.palette = v == "adaptive" ? PaletteKind::Adaptive : PaletteKind::Standard;
     },
     Offer::Words, "standard adaptive"},
    {"dither", "", "diffuse the colour error of 1-, 4- and 8-bit tiles (Floyd-Steinberg)", nullptr,
     [](Parsed& p, std::string) { p.run.request.dither = true; }},
    {"quiet", "", "show no progress", nullptr, [](Parsed& p, std::string) { p.run.quiet = true; }},
    {"strict", "", "refuse a request that gives warnings, before anything is written", nullptr,
     [](Parsed& p, std::string) { p.run.strict = true; }},
    {"dry-run", "",
     "write nothing; print the plan: grid, tile size, bytes, padding and\n"
     "the lines of mapinfo.dat",
     nullptr, [](Parsed& p, std::string) { p.run.dryRun = true; }},
    {"json", "", "print the plan (and after a run, its outcome) as one JSON object", nullptr,
     [](Parsed& p, std::string) { p.run.json = true; }},
    {"tiles", "SERVICE",
     "cut the area of the four corners from a tile service instead of a\n"
     "picture: an address with {z} {x} {y} ({-y} counts rows from the\n"
     "south, {s} a subdomain, {q} a quadkey), or a map source file\n"
     "(<customMapSource>, <customWmsMapSource>, <GDAL_WMS>,\n"
     "<GDAL_WMTS>); the map is reprojected to latitude and longitude\n"
     "over the area",
     nullptr, [](Parsed& p, std::string v) { p.tiles = std::move(v); }, Offer::Files},
    {"zoom", "Z",
     "with --tiles: the zoom level (default: the deepest at which the\n"
     "area is at most 10000 x 10000 pixels); with a tile package\n"
     "(.mbtiles, .gpkg): its level (default the deepest); --dry-run\n"
     "lists the levels",
     nullptr, [](Parsed& p, std::string v) { p.zoom = std::move(v); }},
    {"subdomains", "LIST", "with --tiles: what {s} takes in turn, comma-separated (default a,b,c)", nullptr,
     [](Parsed& p, std::string v) { p.subdomains = std::move(v); }},
    {"connections", "N", "with --tiles: connections at once, 1 to 16 (default {})",
     [](const GenerationRequest&) { return std::to_string(TileRequest{}.connections); },
     [](Parsed& p, std::string v) { p.connections = std::move(v); }},
    {"cache", "DIR",
     "with --tiles: keep the tiles in DIR (default\n"
     "$XDG_CACHE_HOME/bmputil/tiles, one folder per service)",
     nullptr, [](Parsed& p, std::string v) { p.cache = std::move(v); }, Offer::Folders},
    {"offline", "", "with --tiles: use the cached tiles only", nullptr,
     [](Parsed& p, std::string) { p.offline = true; }},
    {"max-tiles", "N", "with --tiles: fetch at most N tiles (default {})",
     [](const GenerationRequest&) { return std::to_string(TileRequest{}.maxTiles); },
     [](Parsed& p, std::string v) { p.maxTiles = std::move(v); }},
    {"to-degrees", "TEXT", "print the decimal degrees of the angle TEXT and exit", nullptr,
     [](Parsed& p, std::string v) { p.toDegrees = std::move(v); }},
    {"help", "", "display this help and exit", nullptr, nullptr},  // parsing ends at once
    {"version", "", "output version information and exit", nullptr, nullptr},
};

// A linear search by exact name, so long options cannot be abbreviated.
const OptionRow* findOption(std::string_view name) {
    for (const OptionRow& row : kOptions)
        if (row.name == name) return &row;
    return nullptr;
}

std::string inQuotes(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Whether the one picture given is a tile package, which is always reprojected: whole unless --crop is given.
bool isPackageRun(const Parsed& parsed) {
    // Only a single operand without --tiles can be a package; sourceNamed decides what the operand
    // is.
    return !parsed.tiles && parsed.operands.size() == 1 &&
           std::holds_alternative<TilePackage>(sourceNamed(parsed.operands[0]));
}

// Whether --warp, --resample and --corners-crs are given together with what they exclude or need; sets the
// resampling.
std::optional<UsageError> warpOptionsError(Parsed& parsed) {
    RunCommand& run = parsed.run;
    const bool package = isPackageRun(parsed);
    // A package is cut whole, so typed corners or --corners-crs mean something only with --crop.
    // The error names the first corner option given, or else corners-crs.
    if (package && !run.crop && (parsed.typedCorner || run.cornersCrs))
        return UsageError{"option '--" + (parsed.typedCorner ? *parsed.typedCorner : "corners-crs") +
                          "' needs '--crop' with a tile package, which is otherwise cut whole"};
    // --crop places the picture by the typed corners, so it cannot be combined with a placement
    // taken from the picture itself.
    if (run.crop && (run.warp || run.cornersFromPicture))
        return UsageError{std::string("option '--crop' cannot be given with ") +
                          (run.warp ? "'--warp'" : "'--corners-from-picture'")};
    if (run.warp && parsed.typedCorner)
        return UsageError{"option '--warp' cannot be given with '--" + *parsed.typedCorner + "'"};
    if (run.cornersCrs && (run.warp || run.cornersFromPicture))
        return UsageError{std::string("option '--corners-crs' cannot be given with ") +
                          (run.warp ? "'--warp'" : "'--corners-from-picture'")};
    // Without --resample there is nothing more to check, and run.resampling keeps its default.
    if (!parsed.resample) return std::nullopt;
    // A tile package or placement by points is also reprojected, so --resample is accepted there
    // without --warp or --crop.
    if (!run.warp && !run.crop && !package && !run.placedByPoints())
        return UsageError{"option '--resample' needs '--warp' or '--crop'"};
    const std::optional<Resampling> resampling = resamplingNamed(*parsed.resample);
    if (!resampling)
        return UsageError{"invalid argument '" + *parsed.resample +
                          "' for '--resample' (nearest, bilinear, cubic or lanczos)"};
    run.resampling = *resampling;
    return std::nullopt;
}

// A whole number from `low` to `high` given to the option `name`, or the usage error about it.
std::variant<std::int64_t, UsageError> numberFor(const std::string& name, const std::string& text,
                                                 std::int64_t low, std::int64_t high) {
    // errno is reset because strtoll reports out-of-range values only through it. An empty text,
    // trailing characters, ERANGE, or a value outside [low, high] all give the same message. For
    // example, "12x" stops at 'x' and fails, while " 5" and "+5" pass, since strtoll skips leading
    // white space and takes a sign.
    char* end = nullptr;
    errno = 0;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > high)
        return UsageError{"invalid argument " + inQuotes(text) + " for '--" + name +
                          "' (a whole number from " + std::to_string(low) + " to " + std::to_string(high) +
                          ")"};
    return static_cast<std::int64_t>(value);
}

// Splits at commas and drops empty items: "a,,b," gives a and b, and an empty text gives no items.
std::vector<std::string> commaList(const std::string& text) {
    std::vector<std::string> items;
    std::size_t start = 0;
    for (std::size_t comma = text.find(',');; comma = text.find(',', start)) {
        // When no comma is left, substr with npos takes the rest of the text.
        const std::string item = text.substr(start, comma == std::string::npos ? comma : comma - start);
        if (!item.empty()) items.push_back(item);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return items;
}

// The tile service the options name, or the usage error of its options.
std::optional<UsageError> tileOptionsError(Parsed& parsed) {
    bool any = parsed.subdomains || parsed.zoom || parsed.connections || parsed.cache || parsed.maxTiles ||
               parsed.offline;
    // With a tile package and no --tiles, --zoom picks the package's level instead. It is consumed
    // here, so the check below no longer counts it as a tile option.
    if (!parsed.tiles && parsed.zoom && isPackageRun(parsed)) {
        const auto zoom = numberFor("zoom", *parsed.zoom, 0, 30);
        if (const auto* error = std::get_if<UsageError>(&zoom)) return *error;
        parsed.run.packageZoom = static_cast<int>(std::get<std::int64_t>(zoom));
        parsed.zoom.reset();
        any = parsed.subdomains || parsed.connections || parsed.cache || parsed.maxTiles || parsed.offline;
    }
    // Without --tiles, any remaining tile option is an error naming the first of them in this
    // fixed order.
    if (!parsed.tiles) {
        if (!any) return std::nullopt;
        const char* name = parsed.subdomains    ? "subdomains"
                           : parsed.zoom        ? "zoom"
                           : parsed.connections ? "connections"
                           : parsed.cache       ? "cache"
                           : parsed.maxTiles    ? "max-tiles"
                                                : "offline";
        return UsageError{
            std::string("option '--") + name +
            (parsed.zoom ? "' needs '--tiles' or a tile package (.mbtiles, .gpkg)" : "' needs '--tiles'")};
    }
    RunCommand& run = parsed.run;
    // Fetched tiles replace the picture, so placements read from the picture have nothing to work
    // on.
    if (run.warp || run.cornersFromPicture)
        return UsageError{std::string("option '--tiles' cannot be given with ") +
                          (run.warp ? "'--warp'" : "'--corners-from-picture'")};
    TileRequest tiles;
    tiles.source = *parsed.tiles;
    if (parsed.subdomains) tiles.subdomains = commaList(*parsed.subdomains);
    tiles.offline = parsed.offline;
    if (parsed.cache) tiles.cacheRoot = *parsed.cache;
    // The three numbers are checked in this order, and the first invalid one is reported.
    const struct {
        const char* name;
        const std::optional<std::string>& text;
        std::int64_t low, high;
    } numbers[] = {{"zoom", parsed.zoom, 0, 30},
                   {"connections", parsed.connections, 1, 16},
                   {"max-tiles", parsed.maxTiles, 0, 100000000}};
    // -1 marks that no zoom was given, which leaves tiles.zoom as TileRequest sets it. The other
    // two start from TileRequest's defaults, so an option not given keeps them.
    std::int64_t values[3] = {-1, tiles.connections, tiles.maxTiles};
    for (std::size_t i = 0; i < 3; ++i) {
        if (!numbers[i].text) continue;
        const auto number = numberFor(numbers[i].name, *numbers[i].text, numbers[i].low, numbers[i].high);
        if (const auto* error = std::get_if<UsageError>(&number)) return *error;
        values[i] = std::get<std::int64_t>(number);
    }
    if (values[0] >= 0) tiles.zoom = static_cast<int>(values[0]);
    tiles.connections = static_cast<int>(values[1]);
    tiles.maxTiles = values[2];
    run.tiles = std::move(tiles);
    return std::nullopt;
}

// The fit called `name` on the command line.
std::optional<FitKind> fitNamed(std::string_view name) {
    constexpr struct {
        std::string_view name;
        FitKind kind;
    } kFits[] = {{"north-up", FitKind::NorthUp},
                 {"affine", FitKind::Affine},
                 {"projective", FitKind::Projective},
                 {"polynomial", FitKind::Polynomial},
                 {"spline", FitKind::Spline}};
    for (const auto& fit : kFits)
        if (fit.name == name) return fit.kind;
    return std::nullopt;
}

// Whether the control-point options are given together with what they exclude or need; sets the fit.
std::optional<UsageError> pointOptionsError(Parsed& parsed) {
    RunCommand& run = parsed.run;
    // Without any control point, the options that only act on a fit are errors, naming the first
    // of transform, save-points and save-world-file.
    if (!run.placedByPoints()) {
        const char* name = parsed.transform    ? "transform"
                           : run.savePoints    ? "save-points"
                           : run.saveWorldFile ? "save-world-file"
                                               : nullptr;
        if (name == nullptr) return std::nullopt;
        return UsageError{std::string("option '--") + name + "' needs '--point' or '--load-points'"};
    }
    const std::string option = run.pointsFile ? "'--load-points'" : "'--point'";
    // Points come from one place only: typed or from a file.
    if (!run.points.empty() && run.pointsFile)
        return UsageError{"option '--point' cannot be given with '--load-points'"};
    // These placements take the picture's position from elsewhere, so they conflict with a fit
    // through points.
    const char* other = run.warp                 ? "warp"
                        : run.cornersFromPicture ? "corners-from-picture"
                        : parsed.tiles           ? "tiles"
                                                 : nullptr;
    if (other != nullptr) return UsageError{"option " + option + " cannot be given with '--" + other + "'"};
    // Typed corners alongside points can only mean an area to cut out, which needs --crop.
    if (parsed.typedCorner && !run.crop)
        return UsageError{"option " + option + " cannot be given with '--" + *parsed.typedCorner +
                          "' (the corners of an area to cut out need '--crop')"};
    if (parsed.operands.size() > 1 || isPackageRun(parsed))
        return UsageError{"option " + option + " needs a single picture, not sheets or a tile package"};
    if (parsed.transform) {
        run.transform = fitNamed(*parsed.transform);
        if (!run.transform)
            return UsageError{"invalid argument " + inQuotes(*parsed.transform) +
                              " for '--transform' (north-up, affine, projective, polynomial or spline)"};
    }
    // Without --transform, the count is checked against a north-up fit's minimum. Only points
    // typed with --point are counted here; those of --load-points are read later, in mapRequest.
    const std::size_t needed = pointsNeeded(run.transform.value_or(FitKind::NorthUp));
    if (!run.points.empty() && run.points.size() < needed)
        return UsageError{std::string("a ") + fitName(run.transform.value_or(FitKind::NorthUp)) +
                          " fit needs at least " + std::to_string(needed) + " points, and " +
                          std::to_string(run.points.size()) + " '--point' given"};
    // Only a north-up or affine fit is kept when no --transform is given, since a world file holds
    // no other kind.
    if (run.saveWorldFile && run.transform && *run.transform != FitKind::NorthUp &&
        *run.transform != FitKind::Affine)
        return UsageError{"option '--save-world-file' needs a north-up or affine fit"};
    return std::nullopt;
}

// The command the options and operands make, once all of them are read.
CliCommand finish(Parsed parsed) {
    // --to-degrees ends the checks here, before any conflict between the other options is looked
    // at.
    if (parsed.toDegrees) {
        if (!parsed.operands.empty()) return UsageError{"extra operand " + inQuotes(parsed.operands[0])};
        return ToDegreesCommand{*parsed.toDegrees};
    }
    if (parsed.run.cornersFromPicture && parsed.typedCorner)
        return UsageError{"option '--corners-from-picture' cannot be given with '--" + *parsed.typedCorner +
                          "'"};
    // The checks run in this order and the first error is returned. Each check also fills in
    // fields (transform, resampling, packageZoom, tiles) that the following steps and mapRequest
    // read.
    if (const std::optional<UsageError> error = pointOptionsError(parsed)) return *error;
    if (const std::optional<UsageError> error = warpOptionsError(parsed)) return *error;
    if (const std::optional<UsageError> error = tileOptionsError(parsed)) return *error;
    // A tile service replaces the picture, so any operand is extra.
    if (parsed.run.tiles) {
        if (!parsed.operands.empty()) return UsageError{"extra operand " + inQuotes(parsed.operands[0])};
        return parsed.run;
    }
    if (parsed.operands.empty()) return UsageError{"missing PICTURE operand"};
    // Several operands are the sheets of a mosaic. Either way, the first operand also names the
    // request's file.
    if (parsed.operands.size() > 1) parsed.run.sheets = parsed.operands;
    parsed.run.request.fileName = parsed.operands[0];
    return parsed.run;
}

}  // namespace

CliCommand parseCommandLine(const std::vector<std::string>& args) {
    Parsed parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Everything after "--" is an operand, even a text beginning with '-'.
        if (arg == "--") {
            parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                   args.end());
            break;
        }
        // A lone "-" and any text not starting with '-' is an operand.
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        // Short options are not supported, so a standalone "-35" fails with "invalid option --
        // '3'". A negative number is only read as a value right after an option that takes one.
        if (arg[1] != '-') return UsageError{"invalid option -- " + inQuotes(arg.substr(1, 1))};
        const std::size_t equals = arg.find('=');
        // The name lies between "--" and the first '='; for example, "--top=-35" gives the name
        // "top" and the value "-35".
        const std::string_view name =
            std::string_view(arg).substr(2, equals == std::string::npos ? equals : equals - 2);
        const OptionRow* known = findOption(name);
        if (known == nullptr) return UsageError{"unrecognized option " + inQuotes(arg.substr(0, equals))};
        // Help and version return at once, so a later invalid argument is never reported.
        if (known->name == "help") return HelpCommand{};
        if (known->name == "version") return VersionCommand{};
        std::string value;
        // A flag refuses "=value", but a following argument is left to be read as an operand or
        // option.
        if (known->value.empty()) {
            if (equals != std::string::npos)
                return UsageError{"option " + inQuotes("--" + std::string(name)) +
                                  " doesn't allow an argument"};
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so "--top -35"
            // works, and "--out --quiet" takes "--quiet" as the folder.
            value = args[++i];
        } else {
            return UsageError{"option " + inQuotes(arg) + " requires an argument"};
        }
        if (known->name == "palette" && value != "standard" && value != "adaptive")
            return UsageError{"invalid argument " + inQuotes(value) +
                              " for '--palette' (standard or adaptive)"};
        // A value given twice overwrites the first one, except that --point appends and the corner
        // name keeps the first.
        known->set(parsed, std::move(value));
    }
    return finish(std::move(parsed));
}

// Starts from the plain request, then overrides the source (tiles before sheets) and the
// placement. The placement comes from the first of warp, crop without tiles, corners-from-picture,
// or corners-crs without points; control points then replace whichever was chosen.
MapRequest RunCommand::mapRequest() const {
    MapRequest typed = mapRequestOf(request);
    if (tiles)
        typed.source = *tiles;
    else if (!sheets.empty())
        typed.source = Sheets{sheets};
    // packageZoom is copied only when the source is a tile package.
    if (auto* package = std::get_if<TilePackage>(&typed.source)) package->zoom = packageZoom;
    // std::get throws std::bad_variant_access if the request's placement is not TypedCorners.
    const TypedCorners corners = std::get<TypedCorners>(typed.placement);
    std::variant<TypedCorners, CornersInCrs> area = corners;
    if (cornersCrs) area = CornersInCrs{corners, *cornersCrs};
    Placement placement = corners;
    if (warp)
        placement = Warped{resampling};
    else if (crop && !tiles)
        placement = CutOutArea{area, resampling};
    else if (cornersFromPicture)
        placement = CornersFromPicture{};
    else if (cornersCrs && !placedByPoints())
        placement = std::get<CornersInCrs>(area);
    if (placedByPoints()) {
        ControlPoints placed;
        // Points from the file come first, and typed points are appended. pointOptionsError
        // refuses having both, so only one of the two sources fills the list.
        if (pointsFile) placed.points = geoFunctions().readControlPointFile(*pointsFile);
        for (const std::string& text : points)
            placed.points.points.push_back(parseControlPoint(text, cornersCrs.has_value()));
        if (cornersCrs) placed.points.crs = *cornersCrs;
        placed.fit = transform;
        placed.resampling = resampling;
        if (crop) placed.area = area;
        placement = std::move(placed);
    }
    // placementFor gets the source as well, so it can adapt the chosen placement to it.
    typed.placement = placementFor(typed.source, std::move(placement), resampling);
    typed.folder = outDir;
    return typed;
}

// The world file name takes the first and last letters of the extension plus 'w': "map.tif" gives
// "map.tfw" and "map.jpeg" gives "map.jgw". Without an extension, or with a bare ".", the
// extension becomes ".wld".
std::string worldFileOf(const std::string& picture) {
    const std::filesystem::path path(picture);
    const std::string extension = path.extension().string();
    if (extension.size() < 2) return std::filesystem::path(path).replace_extension(".wld").string();
    const std::string world = {'.', extension[1], extension.back(), 'w'};
    return std::filesystem::path(path).replace_extension(world).string();
}

namespace {

// One option's lines of the help: the option and its value in a column of 21, the help beside it (below it
// when the column is too narrow), later lines of the help indented further.
std::string helpOf(const OptionRow& row, const GenerationRequest& defaults) {
    constexpr std::size_t kColumn = 21;
    std::string text = "  --" + std::string(row.name);
    if (!row.value.empty()) text += " " + std::string(row.value);
    // An option text of 20 characters or more would touch its help, so the help starts on the next
    // line at column 21. For example, "  --corners-from-picture" is 24 characters and wraps, while
    // "  --out DIR" (11) is padded with 10 blanks.
    text += text.size() < kColumn - 1 ? std::string(kColumn - text.size(), ' ')
                                      : "\n" + std::string(kColumn, ' ');
    std::string help(row.help);
    // Only the first "{}" is replaced by the default.
    if (const auto slot = help.find("{}"); slot != std::string::npos)
        help.replace(slot, 2, row.byDefault(defaults));
    // Each later help line gets 23 blanks, two deeper than the column. The search resumes after
    // the newline just handled, inside the inserted blanks.
    for (std::size_t at = help.find('\n'); at != std::string::npos; at = help.find('\n', at + 1))
        help.insert(at + 1, std::string(kColumn + 2, ' '));
    return text + help + "\n";
}

}  // namespace

// The defaults in the help are those of a request no option has changed.
std::string helpText() {
    // A default-constructed request supplies the defaults that fill each "{}".
    const GenerationRequest defaults;
    std::string help =
        "Usage: bmputil-cli [OPTION]... PICTURE\n"
        "  or:  bmputil-cli [OPTION]... SHEET SHEET...\n"
        "  or:  bmputil-cli --tiles SERVICE --top ... --left ... --bottom ... --right ... [OPTION]...\n"
        "  or:  bmputil-cli --to-degrees TEXT\n"
        "Cut the map picture PICTURE into numbered BMP tiles (0.bmp, 1.bmp, ... row by row from the\n"
        "top left) and write mapinfo.dat for the Quorel CE map viewer. PICTURE is a BMP, PNG, JPEG,\n"
        "TIFF or GeoTIFF, GIF, WebP or JPEG 2000 file, or a tile package (MBTiles .mbtiles,\n"
        "GeoPackage .gpkg), which is reprojected to latitude and longitude whole or with --crop.\n"
        "Several georeferenced SHEETs, or a .vrt file, are mosaicked into one map in the first\n"
        "sheet's coordinate system (the others reprojected into it), white where no sheet lies,\n"
        "the later sheet shown where they overlap; the mosaic is then cut as one picture is.\n"
        "\n";
    // The options appear in table order, the same order the parser and the completion use.
    for (const OptionRow& row : kOptions) help += helpOf(row, defaults);
    return help +
           "\n"
           "Angles are decimal degrees or degrees, minutes and seconds with any one character\n"
           "between the numbers (35.5, 35 30, 35:30:15.5, 35^30'15). Values may begin with '-'\n"
           "(--top -35 or --top=-35).\n"
           "\n"
           "Warnings about the request (a letter in a corner, top not north of bottom, tiles\n"
           "outside the picture, too little free space, ...) go to standard error, one line\n"
           "each starting with 'warning:'; the run goes on unless --strict is given.\n"
           "\n"
           "With --tiles, each request to the service waits at most GDAL_HTTP_TIMEOUT seconds (from\n"
           "the environment; default 30) for its answer.\n"
           "\n"
           "Exit status: 0 on success, 1 if the job fails, 2 on a usage error. SIGINT (Ctrl-C) or\n"
           "SIGTERM stops a run after the tile in hand, without mapinfo.dat (status 130 or 143).\n";
}

namespace {

std::string dashed(const OptionRow& row) {
    return "--" + std::string(row.name);
}

// The options whose values the completion offers as `offer` (with `words`, for Offer::Words).
std::vector<std::string> optionsOffering(Offer offer, std::string_view words = {}) {
    // Only options that take a value are offered; flags never get a case arm, since the word after
    // a flag is not its value.
    std::vector<std::string> options;
    for (const OptionRow& row : kOptions)
        if (!row.value.empty() && row.offer == offer && (offer != Offer::Words || row.words == words))
            options.push_back(dashed(row));
    return options;
}

// `items` joined by `separator` in lines of at most 100 columns, the first beginning at `column`: a line
// that would grow longer ends at its separator, blanks dropped, and `lineEnd`; the next begins with
// `indent`.
std::string joined(const std::vector<std::string>& items, std::string_view separator, std::size_t column,
                   std::string_view lineEnd, std::string_view indent) {
    std::string text;
    // A broken line ends with the separator minus its trailing blanks, so " | " becomes " |".
    std::string_view breakAt = separator.substr(0, separator.find_last_not_of(' ') + 1);
    for (std::size_t i = 0; i < items.size(); ++i) {
        // The column starts at `column`, so the first line's prefix counts. An item longer than
        // the limit still goes on a line of its own.
        if (i > 0 && column + separator.size() + items[i].size() > 100) {
            text.append(breakAt).append(lineEnd).append("\n").append(indent);
            column = indent.size();
        } else if (i > 0) {
            text += separator;
            column += separator.size();
        }
        text += items[i];
        column += items[i].size();
    }
    return text;
}

// One arm of the script's case over the word before the cursor.
std::string caseArm(const std::vector<std::string>& options, const std::string& body) {
    if (options.empty()) return {};
    // Options start at column 8 and break with " \" so bash reads the pattern as one line; the arm
    // ends with ";;".
    return "        " + joined(options, " | ", 8, " \\", "            ") + ")\n" + body + "            ;;\n";
}

std::string offered(const std::string& compgen) {
    // mapfile takes one completion per line of compgen's output. The return keeps the option
    // completion below from running.
    return "            mapfile -t COMPREPLY < <(compgen " + compgen + " -- \"$cur\")\n            return\n";
}

// The arms of the case: the words of each list, folders, files, and free texts, which offer nothing.
std::string caseArms() {
    std::string arms;
    std::vector<std::string_view> lists;
    for (const OptionRow& row : kOptions) {
        // One arm per distinct word list; later rows with the same list are already in the first
        // one's arm.
        if (row.offer != Offer::Words || std::find(lists.begin(), lists.end(), row.words) != lists.end())
            continue;
        lists.push_back(row.words);
        arms +=
            caseArm(optionsOffering(Offer::Words, row.words), offered("-W '" + std::string(row.words) + "'"));
    }
    // compopt -o filenames makes bash treat the replies as file names; its error output is
    // discarded.
    const std::string names = "            compopt -o filenames 2>/dev/null\n";
    arms += caseArm(optionsOffering(Offer::Folders), names + offered("-d"));
    arms += caseArm(optionsOffering(Offer::Files), names + offered("-f"));
    // Free-text options get an arm that offers nothing, so their value is never completed as an
    // option or a file.
    return arms +
           caseArm(optionsOffering(Offer::Nothing), "            return # free text: nothing to offer\n");
}

}  // namespace

// The option list starts at column 19, the width of "    local options='", so its lines stay
// within 100 columns.
std::string bashCompletion() {
    std::vector<std::string> options;
    for (const OptionRow& row : kOptions) options.push_back(dashed(row));
    return "# bash completion for bmputil-cli                              -*- shell-script -*-\n"
           "# Made from bmputil-cli's table of options: completes the long options, the words some of them\n"
           "# take, folders and files where a value names one, and files as the picture.\n"
           "# Plain bash: works with or without the bash-completion package.\n"
           "\n"
           "_bmputil_cli() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]}\n"
           "    local prev=\n"
           "    ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    local options='" +
           joined(options, " ", 19, "", "        ") +
           "'\n"
           "    COMPREPLY=()\n"
           "\n"
           "    case $prev in\n" +
           caseArms() +
           "    esac\n"
           "\n"
           "    if [[ $cur == -* ]]; then\n"
           "        mapfile -t COMPREPLY < <(compgen -W \"$options\" -- \"$cur\")\n"
           "        return\n"
           "    fi\n"
           "    # The picture: any file, since the program says itself what it cannot read.\n"
           "    compopt -o filenames 2>/dev/null\n"
           "    mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
           "}\n"
           "complete -F _bmputil_cli bmputil-cli\n";
}

}  // namespace bmputil
