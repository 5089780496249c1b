/*
 * Turns a MapPlan and a control-point fit into the reports the command line prints, each as
 * aligned plain text and as JSON. planText and planJson describe the same plan fields. pointsText
 * and pointsJson walk the same point set, pairing each point with its residual by index. planJson
 * takes the points report as an already rendered string and inserts it as is, so that string must
 * already be JSON, such as the result of pointsJson.
 */
#include "cli/PlanReport.h"

#include <cstdio>
#include <optional>

#include "cli/JsonText.h"
#include "support/NumberText.h"

namespace bmputil {
namespace {

std::string str(std::int64_t value) {
    return std::to_string(value);
}

std::string plural(std::int64_t count, const std::string& word) {
    // The plural is by bare count, so 1 gives "1 tile" and 0 or 2 give "0 tiles" or "2 tiles".
    return str(count) + " " + word + (count == 1 ? "" : "s");
}

std::string twoPlaces(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

std::string where(const ControlPoint& point) {
    // A point's label is preferred; without one it shows y then x, as latitude / longitude.
    return point.label.empty() ? coordinateText(point.y) + " / " + coordinateText(point.x) : point.label;
}

std::string distances(double pixels, double metres) {
    return twoPlaces(pixels) + " px " + twoPlaces(metres) + " m";
}

std::string jsonNumber(const std::optional<double>& value) {
    // An absent value becomes JSON null rather than a number.
    return value ? formatShortest(*value) : "null";
}

}  // namespace

std::string planText(const MapPlan& plan, const std::string& folder) {
    const TileGrid& grid = plan.grid;
    const std::vector<std::string> lines = mapInfoLines(plan.mapInfo);
    std::string text;
    text += "picture      " + str(plan.pictureWidth) + " x " + str(plan.pictureHeight) + " pixels\n";
    // Tiles are named from 0, so a plan of 6 tiles lists 0.bmp to the name of tile 5.
    text += "grid         " + plural(grid.cols, "column") + " x " + plural(grid.rows, "row") + ", " +
            plural(plan.tileCount(), "tile") + ": 0.bmp to " +
            tileFileName(static_cast<int>(plan.tileCount() - 1)) + "\n";
    text += "tile         " + str(grid.tileWidth) + " x " + str(grid.tileHeight) + " pixels, " +
            str(bitsPerPixel(plan.depth)) + " bits per pixel\n";
    text += "bytes        " + str(static_cast<std::int64_t>(plan.bytesPerTile)) + " per tile, " +
            str(static_cast<std::int64_t>(plan.bytesInAll)) + " in all with mapinfo.dat\n";
    text += "padding      " + plural(plan.paddingRight, "white pixel column") + " at the right, " +
            plural(plan.paddingBottom, "white pixel row") + " at the bottom\n";
    text += "folder       " + folder + "\n";
    text += "mapinfo.dat  " + plural(static_cast<std::int64_t>(lines.size()), "line") + "\n";
    // Each mapinfo.dat line follows its count, indented by two spaces.
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

std::string planJson(const MapPlan& plan, const std::string& folder, const std::vector<std::string>& warnings,
                     bool written, const std::string& points) {
    const TileGrid& grid = plan.grid;
    std::string json = "{\n";
    json += "  \"picture\": {\"width\": " + str(plan.pictureWidth) +
            ", \"height\": " + str(plan.pictureHeight) + "},\n";
    json += "  \"columns\": " + str(grid.cols) + ",\n";
    json += "  \"rows\": " + str(grid.rows) + ",\n";
    json += "  \"tiles\": " + str(plan.tileCount()) + ",\n";
    json += "  \"tileWidth\": " + str(grid.tileWidth) + ",\n";
    json += "  \"tileHeight\": " + str(grid.tileHeight) + ",\n";
    json += "  \"depth\": " + str(bitsPerPixel(plan.depth)) + ",\n";
    json += "  \"bytesPerTile\": " + str(static_cast<std::int64_t>(plan.bytesPerTile)) + ",\n";
    json += "  \"bytesInAll\": " + str(static_cast<std::int64_t>(plan.bytesInAll)) + ",\n";
    json += "  \"padding\": {\"right\": " + str(plan.paddingRight) +
            ", \"bottom\": " + str(plan.paddingBottom) + "},\n";
    json += "  \"folder\": " + jsonString(folder) + ",\n";
    json += "  \"mapinfo\": " + jsonList(mapInfoLines(plan.mapInfo)) + ",\n";
    // The points text is inserted without escaping and is left out entirely when empty.
    if (!points.empty()) json += "  \"controlPoints\": " + points + ",\n";
    json += "  \"warnings\": " + jsonList(warnings) + ",\n";
    // This field comes last and has no trailing comma, so the object stays valid JSON.
    json += "  \"written\": " + std::string(written ? "true" : "false") + "\n";
    return json + "}\n";
}

std::string pointsText(const ControlPointSet& set, const PointFit& fit, Language language) {
    std::string text =
        "fit          " + std::string(fitName(fit.kind)) + ": " + fit.reason.in(language) + "\n";
    text += "points       " + plural(static_cast<std::int64_t>(fit.used.size()), "point") +
            " in use; residual, then the error left out of the fit\n";
    for (std::size_t i = 0; i < set.points.size(); ++i) {
        const ControlPoint& point = set.points[i];
        text += "  " + str(static_cast<std::int64_t>(i + 1)) + "  " + formatShortest(point.pixelX) + "," +
                formatShortest(point.pixelY) + " = " + where(point);
        // A point has a residual only if the fit used it. The last residual whose index matches is
        // taken, and none means the point was left out.
        const PointResidual* residual = nullptr;
        for (const PointResidual& r : fit.residuals)
            if (r.point == i) residual = &r;
        if (residual == nullptr) {
            text += "  (left out)\n";
            continue;
        }
        text += "  " + distances(residual->pixels, residual->metres);
        // The left-out distances are shown only when both the pixel and the metre value are
        // present.
        if (residual->leftOutPixels && residual->leftOutMetres)
            text += ", " + distances(*residual->leftOutPixels, *residual->leftOutMetres);
        text += "\n";
    }
    // The RMSE line closes the report, after every point, whether or not it was used.
    return text + "RMSE         " + distances(fit.rmsePixels, fit.rmseMetres) + "\n";
}

std::string pointsJson(const ControlPointSet& set, const PointFit& fit, Language language) {
    std::string json = "{\"fit\": " + jsonString(fitName(fit.kind)) +
                       ", \"reason\": " + jsonString(fit.reason.in(language)) +
                       ", \"rmsePixels\": " + formatShortest(fit.rmsePixels) +
                       ", \"rmseMetres\": " + formatShortest(fit.rmseMetres) + ", \"points\": [";
    for (std::size_t i = 0; i < set.points.size(); ++i) {
        const ControlPoint& point = set.points[i];
        // A comma goes before every point but the first, and each point starts on its own indented
        // line.
        json += std::string(i == 0 ? "" : ",") +
                "\n    {\"number\": " + str(static_cast<std::int64_t>(i + 1)) + ", \"pixel\": [" +
                formatShortest(point.pixelX) + ", " + formatShortest(point.pixelY) +
                "], \"where\": " + jsonString(where(point));
        const PointResidual* residual = nullptr;
        for (const PointResidual& r : fit.residuals)
            if (r.point == i) residual = &r;
        // "enabled" is true exactly when a residual was found. Only then are the residual fields
        // written, with missing left-out values as null.
        json += std::string(", \"enabled\": ") + (residual != nullptr ? "true" : "false");
        if (residual != nullptr)
            json += ", \"residualPixels\": " + formatShortest(residual->pixels) +
                    ", \"residualMetres\": " + formatShortest(residual->metres) +
                    ", \"leftOutPixels\": " + jsonNumber(residual->leftOutPixels) +
                    ", \"leftOutMetres\": " + jsonNumber(residual->leftOutMetres);
        json += "}";
    }
    return json + "]}";
}

}  // namespace bmputil
