#include "cli/PlanReport.h"

#include "cli/JsonText.h"

namespace bmputil {
namespace {

std::string str(std::int64_t value) {
    return std::to_string(value);
}

std::string plural(std::int64_t count, const std::string& word) {
    return str(count) + " " + word + (count == 1 ? "" : "s");
}

}  // namespace

std::string planText(const MapPlan& plan, const std::string& folder) {
    const TileGrid& grid = plan.grid;
    const std::vector<std::string> lines = mapInfoLines(plan.mapInfo);
    std::string text;
    text += "picture      " + str(plan.pictureWidth) + " x " + str(plan.pictureHeight) + " pixels\n";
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
    for (const std::string& line : lines) text += "  " + line + "\n";
    return text;
}

std::string planJson(const MapPlan& plan, const std::string& folder, const std::vector<std::string>& warnings,
                     bool written) {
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
    json += "  \"warnings\": " + jsonList(warnings) + ",\n";
    json += "  \"written\": " + std::string(written ? "true" : "false") + "\n";
    return json + "}\n";
}

}  // namespace bmputil
