#include "cli/CliOptions.h"

#include <string_view>

#include "mapgen/WarpedMap.h"

namespace bmputil {
namespace {

enum class Option {
    Cols,
    Rows,
    Depth,
    TwoBp,
    Top,
    Left,
    Bottom,
    Right,
    CornersFromPicture,
    Warp,
    Resample,
    CornersCrs,
    Out,
    Palette,
    Dither,
    Quiet,
    Strict,
    DryRun,
    Json,
    ToDegrees,
    Help,
    Version
};

struct KnownOption {
    std::string_view name;
    Option option;
    bool takesValue;
};

const KnownOption* findOption(std::string_view name) {
    // Unsized, so that adding an option is one line.
    static constexpr KnownOption kOptions[] = {
        {"cols", Option::Cols, true},
        {"rows", Option::Rows, true},
        {"depth", Option::Depth, true},
        {"2bp", Option::TwoBp, false},
        {"top", Option::Top, true},
        {"left", Option::Left, true},
        {"bottom", Option::Bottom, true},
        {"right", Option::Right, true},
        {"corners-from-picture", Option::CornersFromPicture, false},
        {"warp", Option::Warp, false},
        {"resample", Option::Resample, true},
        {"corners-crs", Option::CornersCrs, true},
        {"out", Option::Out, true},
        {"palette", Option::Palette, true},
        {"dither", Option::Dither, false},
        {"quiet", Option::Quiet, false},
        {"strict", Option::Strict, false},
        {"dry-run", Option::DryRun, false},
        {"json", Option::Json, false},
        {"to-degrees", Option::ToDegrees, true},
        {"help", Option::Help, false},
        {"version", Option::Version, false},
    };
    for (const KnownOption& known : kOptions)
        if (known.name == name) return &known;
    return nullptr;
}

std::string_view optionName(Option option) {
    switch (option) {
        case Option::Top:
            return "top";
        case Option::Left:
            return "left";
        case Option::Bottom:
            return "bottom";
        default:
            return "right";
    }
}

// What the options gathered so far ask for.
struct Parsed {
    RunCommand run;
    std::optional<std::string> toDegrees;
    std::vector<std::string> operands;
    std::optional<std::string> typedCorner;  // the first of --top, --left, --bottom, --right given
    std::optional<std::string> resample;
};

void apply(Option option, std::string value, Parsed& parsed) {
    GenerationRequest& request = parsed.run.request;
    const bool corner = option == Option::Top || option == Option::Left || option == Option::Bottom ||
                        option == Option::Right;
    if (corner && !parsed.typedCorner) parsed.typedCorner = std::string(optionName(option));
    switch (option) {
        case Option::Cols:
            request.colText = std::move(value);
            break;
        case Option::Rows:
            request.rowText = std::move(value);
            break;
        case Option::Depth:
            request.depthText = std::move(value);
            break;
        case Option::TwoBp:
            request.bmp = false;
            break;
        case Option::Top:
            request.latTop = std::move(value);
            break;
        case Option::Left:
            request.lonLeft = std::move(value);
            break;
        case Option::Bottom:
            request.latBottom = std::move(value);
            break;
        case Option::Right:
            request.lonRight = std::move(value);
            break;
        case Option::CornersFromPicture:
            parsed.run.cornersFromPicture = true;
            break;
        case Option::Warp:
            parsed.run.warp = true;
            break;
        case Option::Resample:
            parsed.resample = std::move(value);
            break;
        case Option::CornersCrs:
            parsed.run.cornersCrs = std::move(value);
            break;
        case Option::Out:
            parsed.run.outDir = std::move(value);
            break;
        case Option::Palette:
            request.palette = value == "adaptive" ? PaletteKind::Adaptive : PaletteKind::Standard;
            break;
        case Option::Dither:
            request.dither = true;
            break;
        case Option::Quiet:
            parsed.run.quiet = true;
            break;
        case Option::Strict:
            parsed.run.strict = true;
            break;
        case Option::DryRun:
            parsed.run.dryRun = true;
            break;
        case Option::Json:
            parsed.run.json = true;
            break;
        case Option::ToDegrees:
            parsed.toDegrees = std::move(value);
            break;
        case Option::Help:
        case Option::Version:
            break;  // handled by the caller
    }
}

std::string inQuotes(std::string_view text) {
    return "'" + std::string(text) + "'";
}

// Whether --warp, --resample and --corners-crs are given together with what they exclude or need; sets the
// resampling.
std::optional<UsageError> warpOptionsError(Parsed& parsed) {
    RunCommand& run = parsed.run;
    if (run.warp && parsed.typedCorner)
        return UsageError{"option '--warp' cannot be given with '--" + *parsed.typedCorner + "'"};
    if (run.cornersCrs && (run.warp || run.cornersFromPicture))
        return UsageError{std::string("option '--corners-crs' cannot be given with ") +
                          (run.warp ? "'--warp'" : "'--corners-from-picture'")};
    if (!parsed.resample) return std::nullopt;
    if (!run.warp) return UsageError{"option '--resample' needs '--warp'"};
    const std::optional<Resampling> resampling = resamplingNamed(*parsed.resample);
    if (!resampling)
        return UsageError{"invalid argument '" + *parsed.resample +
                          "' for '--resample' (nearest, bilinear, cubic or lanczos)"};
    run.resampling = *resampling;
    return std::nullopt;
}

// The command the options and operands make, once all of them are read.
CliCommand finish(Parsed parsed) {
    if (parsed.toDegrees) {
        if (!parsed.operands.empty()) return UsageError{"extra operand " + inQuotes(parsed.operands[0])};
        return ToDegreesCommand{*parsed.toDegrees};
    }
    if (parsed.run.cornersFromPicture && parsed.typedCorner)
        return UsageError{"option '--corners-from-picture' cannot be given with '--" + *parsed.typedCorner +
                          "'"};
    if (const std::optional<UsageError> error = warpOptionsError(parsed)) return *error;
    if (parsed.operands.empty()) return UsageError{"missing PICTURE operand"};
    if (parsed.operands.size() > 1) return UsageError{"extra operand " + inQuotes(parsed.operands[1])};
    parsed.run.request.fileName = parsed.operands[0];
    return parsed.run;
}

}  // namespace

CliCommand parseCommandLine(const std::vector<std::string>& args) {
    Parsed parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            parsed.operands.insert(parsed.operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                                   args.end());
            break;
        }
        if (arg.size() < 2 || arg[0] != '-') {
            parsed.operands.push_back(arg);
            continue;
        }
        if (arg[1] != '-') return UsageError{"invalid option -- " + inQuotes(arg.substr(1, 1))};
        const std::size_t equals = arg.find('=');
        const std::string_view name =
            std::string_view(arg).substr(2, equals == std::string::npos ? equals : equals - 2);
        const KnownOption* known = findOption(name);
        if (known == nullptr) return UsageError{"unrecognized option " + inQuotes(arg.substr(0, equals))};
        if (known->option == Option::Help) return HelpCommand{};
        if (known->option == Option::Version) return VersionCommand{};
        std::string value;
        if (!known->takesValue) {
            if (equals != std::string::npos)
                return UsageError{"option " + inQuotes("--" + std::string(name)) +
                                  " doesn't allow an argument"};
        } else if (equals != std::string::npos) {
            value = arg.substr(equals + 1);
        } else if (i + 1 < args.size()) {
            value = args[++i];
        } else {
            return UsageError{"option " + inQuotes(arg) + " requires an argument"};
        }
        if (known->option == Option::Palette && value != "standard" && value != "adaptive")
            return UsageError{"invalid argument " + inQuotes(value) +
                              " for '--palette' (standard or adaptive)"};
        apply(known->option, std::move(value), parsed);
    }
    return finish(std::move(parsed));
}

MapRequest RunCommand::mapRequest() const {
    MapRequest typed = mapRequestOf(request);
    if (warp)
        typed.corners = Warped{resampling};
    else if (cornersFromPicture)
        typed.corners = CornersFromPicture{};
    else if (cornersCrs)
        typed.corners = CornersInCrs{std::get<TypedCorners>(typed.corners), *cornersCrs};
    typed.folder = outDir;
    return typed;
}

// The defaults in the help are those of a request no option has changed.
std::string helpText() {
    const GenerationRequest defaults;
    const auto option = [](const char* text, const std::string& byDefault) {
        return std::string(text) + " (default " + byDefault + ")\n";
    };
    std::string help =
        "Usage: bmputil-cli [OPTION]... PICTURE\n"
        "  or:  bmputil-cli --to-degrees TEXT\n"
        "Cut the map picture PICTURE into numbered BMP tiles (0.bmp, 1.bmp, ... row by row from the\n"
        "top left) and write mapinfo.dat for the Quorel CE map viewer. PICTURE is a BMP, PNG, JPEG,\n"
        "TIFF or GeoTIFF, GIF, WebP or JPEG 2000 file.\n"
        "\n";
    help += option("  --cols TEXT        tile columns", defaults.colText);
    help += option("  --rows TEXT        tile rows", defaults.rowText);
    help += "  --depth TEXT       bits per pixel: 1, 4, 8, 16 or 24 (default " + defaults.depthText +
            "); any other number,\n"
            "                       or a text that is not a number, gives 24\n";
    help +=
        option("  --2bp              write tile format 2BP into mapinfo.dat", defaults.bmp ? "BMP" : "2BP");
    help += option("  --top TEXT         latitude of the top edge", defaults.latTop);
    help += option("  --left TEXT        longitude of the left edge", defaults.lonLeft);
    help += option("  --bottom TEXT      latitude of the bottom edge", defaults.latBottom);
    help += option("  --right TEXT       longitude of the right edge", defaults.lonRight);
    return help +
           "  --corners-from-picture\n"
           "                     the four edges from the picture's georeference (GeoTIFF keys, a\n"
           "                       world file, a .aux.xml or an OziExplorer .map), in WGS84 degrees\n"
           "  --warp             reproject the picture from its coordinate system (UTM, a national\n"
           "                       grid, Web Mercator, ...) to WGS84 latitude and longitude, areas\n"
           "                       outside the map white, and take the corners from the new grid\n"
           "  --resample METHOD  with --warp: nearest, bilinear (default), cubic or lanczos\n"
           "  --corners-crs CRS  the typed corners are in the coordinate system CRS (EPSG:4301 for\n"
           "                       the Tokyo datum, ...): top and left are converted to WGS84 as\n"
           "                       one point, bottom and right as another\n"
           "  --out DIR          write the files into DIR (default: the current folder)\n"
           "  --palette KIND     colour tables of 4- and 8-bit tiles: standard, the fixed tables\n"
           "                       (default), or adaptive, one table made for the whole picture\n"
           "  --dither           diffuse the colour error of 1-, 4- and 8-bit tiles (Floyd-Steinberg)\n"
           "  --quiet            show no progress\n"
           "  --strict           refuse a request that gives warnings, before anything is written\n"
           "  --dry-run          write nothing; print the plan: grid, tile size, bytes, padding and\n"
           "                       the lines of mapinfo.dat\n"
           "  --json             print the plan (and after a run, its outcome) as one JSON object\n"
           "  --to-degrees TEXT  print the decimal degrees of the angle TEXT and exit\n"
           "  --help             display this help and exit\n"
           "  --version          output version information and exit\n"
           "\n"
           "Angles are decimal degrees or degrees, minutes and seconds with any one character\n"
           "between the numbers (35.5, 35 30, 35:30:15.5, 35^30'15). Values may begin with '-'\n"
           "(--top -35 or --top=-35).\n"
           "\n"
           "Warnings about the request (a letter in a corner, top not north of bottom, tiles\n"
           "outside the picture, too little free space, ...) go to standard error, one line\n"
           "each starting with 'warning:'; the run goes on unless --strict is given.\n"
           "\n"
           "Exit status: 0 on success, 1 if the job fails, 2 on a usage error. SIGINT (Ctrl-C) or\n"
           "SIGTERM stops a run after the tile in hand, without mapinfo.dat (status 130 or 143).\n";
}

}  // namespace bmputil
