#include "mapgen/CreateMap.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "mapgen/MapInfo.h"
#include "mapgen/RunSetup.h"
#include "mapgen/TileGrid.h"
#include "mapgen/TileWriter.h"
#include "picture/AdaptivePalette.h"
#include "picture/DitheredSource.h"
#include "picture/RowEncoder.h"
#include "picture/TileDepth.h"

namespace bmputil {
namespace {

// At 4 and 8 bits, with an adaptive palette: the encoder into a table made for the picture. Other depths
// keep their colours as they are.
RowEncoder adaptedEncoder(const GenerationRequest& request, TileSource& source, const TileGrid& grid,
                          const RowEncoder& encoder) {
    const TileDepth depth = encoder.depth();
    if (request.palette != PaletteKind::Adaptive || (depth != TileDepth::Pal4 && depth != TileDepth::Pal8))
        return encoder;
    const int colours = 1 << bitsPerPixel(depth);
    return RowEncoder(depth, adaptivePalette(source, grid.tileHeight, colours));
}

// Dithering at 1 bit (on luminance) and into the encoder's table at 4 and 8 bits; none at other depths.
std::optional<Ditherer> dithererFor(const GenerationRequest& request, const RowEncoder& encoder, int width) {
    if (!request.dither) return std::nullopt;
    switch (encoder.depth()) {
        case TileDepth::Mono1:
            return Ditherer::blackAndWhite(width);
        case TileDepth::Pal4:
        case TileDepth::Pal8:
            return Ditherer(encoder.table(), width);
        default:
            return std::nullopt;
    }
}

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
            source.checkBand();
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
    const RowEncoder encoder = adaptedEncoder(request, source, setup.grid, setup.encoder);
    std::optional<DitheredSource> dithered;
    if (std::optional<Ditherer> ditherer = dithererFor(request, encoder, source.width()))
        dithered.emplace(source, std::move(*ditherer));
    Bitmap lastTile = writeTiles(setup.grid, dithered ? *dithered : source, encoder, folder, progress);
    writeMapInfo(folder, mapInfoFor(request, setup.grid, source.width(), source.height()));
    return lastTile;
}

std::optional<Bitmap> createMap(const GenerationRequest& request, const Picture& source,
                                const std::filesystem::path& folder, const Progress& progress) {
    PictureSource pictureSource(source);
    return createMap(request, pictureSource, folder, progress);
}

}  // namespace bmputil
