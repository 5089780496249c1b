#include "mapgen/MapPlan.h"

#include "mapgen/RunSetup.h"
#include "picture/BmpWriter.h"

namespace bmputil {

MapPlan planMap(const GenerationRequest& request, int pictureWidth, int pictureHeight) {
    const RunSetup setup = setUpRun(request, pictureWidth, pictureHeight);
    MapPlan plan;
    plan.pictureWidth = pictureWidth;
    plan.pictureHeight = pictureHeight;
    plan.grid = setup.grid;
    plan.depth = setup.encoder.depth();
    const bool hasPixels = plan.grid.tileWidth > 0 && plan.grid.tileHeight > 0;  // else the files stay empty
    if (hasPixels) plan.bytesPerTile = bmpFileSize(plan.depth, plan.grid.tileWidth, plan.grid.tileHeight);
    plan.paddingRight = static_cast<int>(plan.grid.gridWidth() - pictureWidth);
    plan.paddingBottom = static_cast<int>(plan.grid.gridHeight() - pictureHeight);
    plan.mapInfo = mapInfoFor(request, plan.grid, pictureWidth, pictureHeight);
    plan.bytesInAll = plan.bytesPerTile * static_cast<std::uint64_t>(plan.tileCount()) + plan.mapInfo.size();
    return plan;
}

std::vector<std::string> mapInfoLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace bmputil
