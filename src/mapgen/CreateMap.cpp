#include "mapgen/CreateMap.h"

#include <algorithm>

#include "mapgen/MapInfo.h"
#include "mapgen/RunSetup.h"
#include "mapgen/TileGrid.h"
#include "mapgen/TileWriter.h"

namespace bmputil {
namespace {

// The rows of tile row `row` that lie inside the picture.
SourceBand bandOf(TileSource& source, const TileGrid& grid, int row) {
    const int top = row * grid.tileHeight;
    const int count = std::max(0, std::min(grid.tileHeight, source.height() - top));
    return source.band(top, count);
}

// Writes every tile in row-major order and returns the last one as the viewer would show it.
Bitmap writeTiles(const TileGrid& grid, TileSource& source, const RowEncoder& encoder,
                  const std::filesystem::path& folder, const Progress& progress) {
    TileWriter writer(encoder, grid.tileWidth, grid.tileHeight);
    const int tileCount = static_cast<int>(grid.tileCount());
    SourceBand band;
    Rect rect;
    int number = 0;
    for (int row = 0; row < grid.rows; ++row) {
        band = bandOf(source, grid, row);
        for (int col = 0; col < grid.cols; ++col) {
            rect = sourceRectOf(grid, row, col, source.width(), source.height());
            writer.encode(band, rect.left, rect.right);
            const std::string name = tileFileName(number);
            writer.save(folder / name, name);
            ++number;
            if (progress) progress(number, tileCount);
        }
    }
    return writer.reduced(band, rect.left, rect.right);
}

}  // namespace

std::optional<Bitmap> createMap(const GenerationRequest& request, TileSource& source,
                                const std::filesystem::path& folder, const Progress& progress) {
    if (request.fileName.empty()) return std::nullopt;
    const RunSetup setup = setUpRun(request, source.width(), source.height());
    Bitmap lastTile = writeTiles(setup.grid, source, setup.encoder, folder, progress);
    writeMapInfo(folder, mapInfoFor(request, setup.grid, source.width(), source.height()));
    return lastTile;
}

std::optional<Bitmap> createMap(const GenerationRequest& request, const Picture& source,
                                const std::filesystem::path& folder, const Progress& progress) {
    PictureSource pictureSource(source);
    return createMap(request, pictureSource, folder, progress);
}

}  // namespace bmputil
