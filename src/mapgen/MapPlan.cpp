#include "mapgen/MapPlan.h"

#include <cstdint>
#include <limits>

#include "mapgen/MapInfo.h"
#include "picture/BmpWriter.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();

// Counts below 1 would make no tile and a meaningless mapinfo.dat; counts whose products leave 32 bits
// would wrap tile numbers and grid sizes. Both are refused before anything is written.
std::exception_ptr countsError(const TileGrid& grid, const Count& cols, const Count& rows) {
    if (grid.cols < 1) return std::make_exception_ptr(ERangeError::countBelowOne(cols.text));
    if (grid.rows < 1) return std::make_exception_ptr(ERangeError::countBelowOne(rows.text));
    if (grid.gridWidth() > kLimit) return std::make_exception_ptr(ERangeError::countTooLarge(cols.text));
    if (grid.gridHeight() > kLimit) return std::make_exception_ptr(ERangeError::countTooLarge(rows.text));
    if (grid.tileCount() > kLimit)
        return std::make_exception_ptr(
            ERangeError::countTooLarge(grid.cols >= grid.rows ? cols.text : rows.text));
    return nullptr;
}

// mapinfo.dat's text, or the floating-point error of moving the corners to the grid, kept for the run to
// raise before its first tile.
void planMapInfo(MapPlan& plan, bool formatBmp) {
    try {
        const Edges adjusted = adjustToGrid(plan.edges, plan.grid, plan.pictureWidth, plan.pictureHeight);
        plan.mapInfo = mapInfoText(adjusted, plan.grid, formatBmp);
    } catch (const Exception&) {
        plan.mapInfoFailure = std::current_exception();
    }
}

}  // namespace

MapPlan::MapPlan() = default;
MapPlan::MapPlan(const MapPlan&) = default;
MapPlan::MapPlan(MapPlan&&) noexcept = default;
MapPlan& MapPlan::operator=(const MapPlan&) = default;
MapPlan& MapPlan::operator=(MapPlan&&) noexcept = default;
MapPlan::~MapPlan() = default;

std::int64_t MapPlan::tileCount() const {
    return grid.tileCount();
}

Edges edgesOf(const MapRequest& request, const SourceFacts& facts) {
    if (facts.edges) return *facts.edges;
    if (const TypedCorners* typed = typedDegreesOf(request.placement)) return typed->degrees;
    return Edges{};
}

std::variant<TileGrid, std::exception_ptr> gridOf(const Count& cols, const Count& rows, int width,
                                                  int height) {
    if (!cols.value) return std::make_exception_ptr(EConvertError::columns(cols.text));
    if (!rows.value) return std::make_exception_ptr(EConvertError::rows(rows.text));
    if (*cols.value == 0 || *rows.value == 0) return std::make_exception_ptr(EDivByZero());
    const TileGrid grid = tileGridFor(width, height, *cols.value, *rows.value);
    if (std::exception_ptr error = countsError(grid, cols, rows)) return error;
    return grid;
}

MapPlan planFor(const MapRequest& request, const SourceFacts& facts) {
    const auto grid = gridOf(request.cols, request.rows, facts.width, facts.height);
    if (const auto* error = std::get_if<std::exception_ptr>(&grid)) std::rethrow_exception(*error);
    MapPlan plan;
    plan.pictureWidth = facts.width;
    plan.pictureHeight = facts.height;
    plan.grid = std::get<TileGrid>(grid);
    plan.depth = request.depth;
    // A tile whose file would pass the 32-bit size fields of a BMP file (just under 4 GiB) cannot be written
    // at all, so it is refused before the first file rather than when that file is made.
    if (!fitsBmp(plan.depth, plan.grid.tileWidth, plan.grid.tileHeight))
        throw ERangeError::tileTooLarge(plan.grid.tileWidth, plan.grid.tileHeight, bitsPerPixel(plan.depth));
    const bool hasPixels = plan.grid.tileWidth > 0 && plan.grid.tileHeight > 0;  // else the files stay empty
    if (hasPixels) plan.bytesPerTile = bmpFileSize(plan.depth, plan.grid.tileWidth, plan.grid.tileHeight);
    plan.paddingRight = static_cast<int>(plan.grid.gridWidth() - facts.width);
    plan.paddingBottom = static_cast<int>(plan.grid.gridHeight() - facts.height);
    plan.edges = edgesOf(request, facts);
    planMapInfo(plan, request.formatBmp);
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
