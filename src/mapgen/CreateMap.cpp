#include "mapgen/CreateMap.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "angle/AngleUnit.h"
#include "mapgen/MapInfo.h"
#include "mapgen/TileGrid.h"
#include "mapgen/TileWriter.h"
#include "picture/AdaptivePalette.h"
#include "picture/BmpWriter.h"
#include "picture/DitheredSource.h"
#include "picture/RowEncoder.h"
#include "picture/TileDepth.h"
#include "support/Exceptions.h"
#include "support/StrToInt.h"

namespace bmputil {
namespace {

// Counts below 1 would make no tile and a meaningless mapinfo.dat; counts whose products leave 32 bits
// would wrap tile numbers and grid sizes. Both are refused before anything is written.
void checkCounts(const TileGrid& grid, const GenerationRequest& request) {
    if (grid.cols < 1) throw ERangeError::countBelowOne(request.colText);
    if (grid.rows < 1) throw ERangeError::countBelowOne(request.rowText);
    constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
    if (grid.gridWidth() > kLimit) throw ERangeError::countTooLarge(request.colText);
    if (grid.gridHeight() > kLimit) throw ERangeError::countTooLarge(request.rowText);
    if (grid.tileCount() > kLimit)
        throw ERangeError::countTooLarge(grid.cols >= grid.rows ? request.colText : request.rowText);
}

// A tile whose file would pass the 32-bit size fields of a BMP file (just under 4 GiB) cannot be written at
// all, so it is refused before the first file rather than when that file is made.
void checkTileFits(const TileGrid& grid, TileDepth depth) {
    if (!fitsBmp(depth, grid.tileWidth, grid.tileHeight)) throw EWriteError();
}

// The colour-depth step: whatever fails while the depth is set up, the tiles are saved in full colour.
RowEncoder encoderFor(const std::string& depthText) {
    try {
        return RowEncoder(tileDepthFor(StrToInt(depthText)));
    } catch (...) {
        return RowEncoder(TileDepth::Rgb24);
    }
}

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

// Corner texts are read in the order top, bottom, left, right.
Corners parseCorners(const GenerationRequest& request) {
    Corners corners;
    corners.latTop = TAngle(request.latTop.c_str());
    corners.latBottom = TAngle(request.latBottom.c_str());
    corners.lonLeft = TAngle(request.lonLeft.c_str());
    corners.lonRight = TAngle(request.lonRight.c_str());
    return corners;
}

}  // namespace

std::optional<Bitmap> createMap(const GenerationRequest& request, TileSource& source,
                                const std::filesystem::path& folder, const Progress& progress) {
    if (request.fileName.empty()) return std::nullopt;
    const int cols = StrToInt(request.colText);
    const int rows = StrToInt(request.rowText);
    const TileGrid grid = tileGridFor(source.width(), source.height(), cols, rows);
    checkCounts(grid, request);
    RowEncoder encoder = encoderFor(request.depthText);
    checkTileFits(grid, encoder.depth());
    encoder = adaptedEncoder(request, source, grid, encoder);
    std::optional<DitheredSource> dithered;
    if (std::optional<Ditherer> ditherer = dithererFor(request, encoder, source.width()))
        dithered.emplace(source, std::move(*ditherer));
    Bitmap lastTile = writeTiles(grid, dithered ? *dithered : source, encoder, folder, progress);
    const Corners corners = adjustToGrid(parseCorners(request), grid, source.width(), source.height());
    writeMapInfo(folder, mapInfoText(corners, grid, request.bmp));
    return lastTile;
}

std::optional<Bitmap> createMap(const GenerationRequest& request, const Picture& source,
                                const std::filesystem::path& folder, const Progress& progress) {
    PictureSource pictureSource(source);
    return createMap(request, pictureSource, folder, progress);
}

}  // namespace bmputil
