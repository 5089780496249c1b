#pragma once
// A map run in two steps: prepare works out the plan and the warnings over the opened source (see
// OpenedSource.h) without writing anything; write cuts the tiles and writes mapinfo.dat. Both front ends
// fill a MapRequest, open and prepare it, show what they need of the plan and the warnings, and write it.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "geo/TileService.h"
#include "mapgen/MapPlan.h"
#include "mapgen/MapRequest.h"
#include "mapgen/OpenedSource.h"
#include "mapgen/RequestCheck.h"
#include "mapgen/TileWriter.h"
#include "picture/Bitmap.h"
#include "picture/TileSource.h"
#include "support/Language.h"

namespace bmputil {

// Called after each saved tile.
using Progress = std::function<void(int tilesDone, int tileCount)>;
// The long steps of write, in their order; the colour table is made only for an adapted table at 4 and 8
// bits.
enum class WriteStep { ColourTable, Tiles };
// Called with `done` 0 as a step begins, then after each of its units: the rows of the picture read for
// the colour table, the tiles saved.
using StepProgress = std::function<void(WriteStep step, int done, int total)>;
// Asked after each saved tile; true stops the run there with EAbort, before mapinfo.dat.
using StopAsked = std::function<bool()>;

struct PreparedRun {
    // Made and destroyed in PreparedRun.cpp, with the source it may own.
    PreparedRun();
    PreparedRun(PreparedRun&&) noexcept;
    PreparedRun& operator=(PreparedRun&&) noexcept;
    ~PreparedRun();

    std::unique_ptr<TileSource> owned;  // the source prepare opened, when it opened one
    TileSource* source = nullptr;       // what the tiles are cut from; none for a plan only
    MapPlan plan;
    std::vector<RequestWarning> warnings;  // with the free space of the folder
    PaletteKind palette = PaletteKind::Standard;
    bool dither = false;
    std::filesystem::path folder;
    // Whether write gives back the last tile (the window shows it); the command line, which does not, saves
    // the memory of a whole tile.
    bool lastTileWanted = true;
    // The most bytes of a tile's rows held at once: a larger tile is read and written in strips of rows.
    std::size_t tileBufferBytes = kTileBufferBytes;
};

// Prepares `request` over `opened`, which the caller keeps alive while the run lasts: the plan, raising the
// errors of planFor, and the warnings. A tile service opened for its plan only gives a run that can be
// shown but not written.
PreparedRun prepare(const MapRequest& request, OpenedSource& opened);

// Opens the source of `request` (see open) and prepares the run over it, which keeps it.
PreparedRun prepare(const MapRequest& request, const Notify& notify = {}, const FetchReport& fetching = {});

// Writes tiles 0.bmp, 1.bmp, ... row by row into the run's folder, then mapinfo.dat. Returns the last tile
// in the colours of the chosen depth (an empty bitmap unless lastTileWanted). Files written before a failure
// stay. Raises before the first file what would fail part-way: the planned mapinfo.dat's floating-point fault
// (EInvalidOp, EOverflow, EZeroDivide), then EOutputFolder for a folder that is missing, is no folder or has
// too little free space.
Bitmap write(PreparedRun& run, const Progress& progress = {}, const StopAsked& stop = {});

// The same, telling each step as it begins and goes on.
Bitmap write(PreparedRun& run, const StepProgress& progress, const StopAsked& stop = {});

}  // namespace bmputil
