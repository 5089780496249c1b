#include "mapgen/PreparedRun.h"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <utility>

#include "mapgen/DitheredSource.h"
#include "mapgen/MapInfo.h"
#include "mapgen/TileWriter.h"
#include "picture/AdaptivePalette.h"
#include "picture/NearestColour.h"
#include "picture/RowEncoder.h"
#include "support/Exceptions.h"
#include "support/OutputFile.h"

namespace bmputil {
namespace {

// The colour-depth step: whatever fails while the depth's encoder is made, the tiles are made in full
// colour.
RowEncoder encoderFor(TileDepth depth) {
    try {
        return RowEncoder(depth);
    } catch (...) {
        return RowEncoder(TileDepth::Rgb24);
    }
}

// At 4 and 8 bits, with an adaptive palette: the encoder into a table made for the picture. Other depths
// keep their colours as they are.
RowEncoder adaptedEncoder(PaletteKind palette, TileSource& source, const TileGrid& grid,
                          const RowEncoder& encoder, const StepProgress& progress) {
    const TileDepth depth = encoder.depth();
    if (palette != PaletteKind::Adaptive || (depth != TileDepth::Pal4 && depth != TileDepth::Pal8))
        return encoder;
    const int colours = 1 << bitsPerPixel(depth);
    if (progress) progress(WriteStep::ColourTable, 0, source.height());
    return RowEncoder(depth, adaptivePalette(source, grid.tileHeight, colours, [&](int done, int total) {
                          if (progress) progress(WriteStep::ColourTable, done, total);
                      }));
}

// Dithering at 1 bit (on luminance) and into the encoder's table at 4 and 8 bits, giving the values the
// encoder stores, through the encoder's own lookup of a table made for the picture; none at other depths.
std::optional<Ditherer> dithererFor(bool dither, const RowEncoder& encoder, int width) {
    if (!dither) return std::nullopt;
    switch (encoder.depth()) {
        case TileDepth::Mono1:
            return Ditherer::blackAndWhite(width, encoder.storedValues());
        case TileDepth::Pal4:
        case TileDepth::Pal8:
            if (std::shared_ptr<const NearestColour> adapted = encoder.adaptedLookup())
                return Ditherer(std::move(adapted), width, encoder.storedValues());
            return Ditherer(encoder.table(), width, encoder.storedValues());
        default:
            return std::nullopt;
    }
}

// The rows top to top + count − 1 that lie inside the picture.
SourceBand rowsOf(TileSource& source, int top, int count) {
    return source.band(top, std::max(0, std::min(count, source.height() - top)));
}

// Writes every tile in row-major order and returns the last one as the viewer would show it, or an empty
// bitmap when it is not wanted. Tiles side by side share the band of their tile row, read once. A tile in
// strips alone in its row is read in strips too, so that the source holds a strip rather than the band; the
// last tile is then made strip by strip with its file.
Bitmap writeTiles(const PreparedRun& run, TileSource& source, const RowEncoder& encoder,
                  const StepProgress& progress, const StopAsked& stop) {
    const TileGrid& grid = run.plan.grid;
    TileWriter writer(encoder, grid.tileWidth, grid.tileHeight, run.tileBufferBytes);
    const bool readInStrips = writer.inStrips() && grid.cols == 1;
    const int tileCount = static_cast<int>(grid.tileCount());
    if (progress) progress(WriteStep::Tiles, 0, tileCount);
    SourceBand band;
    Rect rect;
    Bitmap lastTile;  // made with the last tile's strips
    int number = 0;
    for (int row = 0; row < grid.rows; ++row) {
        const int top = row * grid.tileHeight;
        if (!readInStrips) band = rowsOf(source, top, grid.tileHeight);
        for (int col = 0; col < grid.cols; ++col) {
            rect = sourceRectOf(grid, row, col, source.width(), source.height());
            const std::string name = tileFileName(number);
            if (writer.inStrips()) {
                const TileRows rows = [&](int first, int count) {
                    return readInStrips ? rowsOf(source, top + first, count) : band;
                };
                const bool last = readInStrips && run.lastTileWanted && number == tileCount - 1;
                writer.saveInStrips(
                    rows, top, rect.left, rect.right, run.folder / name, name, [&] { source.checkBand(); },
                    last ? &lastTile : nullptr);
            } else {
                writer.encode(band, rect.left, rect.right);
                source.checkBand();
                writer.save(run.folder / name, name);
            }
            ++number;
            if (progress) progress(WriteStep::Tiles, number, tileCount);
            if (stop && stop()) throw EAbort();
        }
    }
    if (!run.lastTileWanted || readInStrips) return lastTile;
    return writer.reduced(band, rect.left, rect.right);
}

// What would make the run fail part-way is raised before its first file: a floating-point fault of moving
// the corners to the grid (the arithmetic needs nothing a tile gives, so a run never leaves new tiles beside
// an old mapinfo.dat for it), a folder that is missing or is no folder, a disk without room for the files.
// Leftovers of killed runs are removed first, so that their room counts as free.
void checkBeforeTiles(const PreparedRun& run) {
    if (run.plan.mapInfoFailure) std::rethrow_exception(run.plan.mapInfoFailure);
    removeAbandonedTemporaries(run.folder);
    checkOutputFolder(run.folder, run.plan.bytesPerTile, run.plan.tileCount());
}

}  // namespace

PreparedRun::PreparedRun() = default;
PreparedRun::PreparedRun(PreparedRun&&) noexcept = default;
PreparedRun& PreparedRun::operator=(PreparedRun&&) noexcept = default;
PreparedRun::~PreparedRun() = default;

PreparedRun prepare(const MapRequest& request, OpenedSource& opened) {
    // The cut-out's share on the map is warned about after the others, with the tiles a service lacks.
    const SourceFacts& facts = opened.facts;
    const SourceFacts checked{facts.width, facts.height, facts.edges};
    PreparedRun run;
    run.source = opened.source.get();
    run.plan = planFor(request, checked);
    run.warnings = checkRequest(request, checked, request.folder);
    if (opened.missingTiles > 0) run.warnings.push_back(missingTilesWarning(opened.missingTiles));
    if (facts.covered < 1.0) run.warnings.push_back(outsideMapWarning(facts.covered));
    if (opened.pointFit)
        for (const LocalizedText& doubt : opened.pointFit->warnings)
            run.warnings.push_back(RequestWarning{WarningKind::DoubtedPoint, {}, doubt});
    run.palette = request.palette;
    run.dither = request.dither;
    run.folder = request.folder;
    return run;
}

PreparedRun prepare(const MapRequest& request, const Notify& notify, const FetchReport& fetching) {
    OpenedSource opened = open(request, notify, fetching);
    PreparedRun run = prepare(request, opened);
    run.owned = std::move(opened.source);
    return run;
}

Bitmap write(PreparedRun& run, const Progress& progress, const StopAsked& stop) {
    if (!progress) return write(run, StepProgress{}, stop);
    return write(
        run,
        [&progress](WriteStep step, int done, int total) {
            if (step == WriteStep::Tiles && done > 0) progress(done, total);
        },
        stop);
}

Bitmap write(PreparedRun& run, const StepProgress& progress, const StopAsked& stop) {
    if (run.source == nullptr) throw std::logic_error("a run planned without its source cannot be written");
    checkBeforeTiles(run);
    TileSource& source = *run.source;
    const TileGrid& grid = run.plan.grid;
    const RowEncoder encoder =
        adaptedEncoder(run.palette, source, grid, encoderFor(run.plan.depth), progress);
    std::optional<DitheredSource> dithered;
    if (std::optional<Ditherer> ditherer = dithererFor(run.dither, encoder, source.width()))
        dithered.emplace(source, std::move(*ditherer));
    Bitmap lastTile = writeTiles(run, dithered ? *dithered : source, encoder, progress, stop);
    writeMapInfo(run.folder, run.plan.mapInfo);
    return lastTile;
}

}  // namespace bmputil
