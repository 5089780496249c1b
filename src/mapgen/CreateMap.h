#pragma once
// The Create Map command over the texts of a request: prepare and write in one call.

#include <filesystem>
#include <optional>

#include "mapgen/MapRequest.h"
#include "mapgen/PreparedRun.h"
#include "picture/Bitmap.h"
#include "picture/Picture.h"
#include "picture/TileSource.h"

namespace bmputil {

// Runs the command into `folder`: does nothing and returns nothing when the file name is empty; otherwise
// converts the column count, then the row count, sizes the grid, writes tiles 0.bmp, 1.bmp, ... row by
// row, and last mapinfo.dat. Returns the last tile in the colours of the chosen depth.
//
// Failures raise the exceptions of support/Exceptions.h and end the run where they happen; files written
// before stay. A count of 0 raises EDivByZero; a count below 1, or counts whose tile number or grid size
// would leave 32 bits, raise ERangeError before any file is written, and so does a tile too large for a BMP
// file at the chosen depth; so do corners whose move to the grid meets a floating-point fault (EInvalidOp,
// EOverflow, EZeroDivide) and a folder that is missing, is no folder or lacks the space (EOutputFolder).
// A colour-depth text that is not a whole number gives 24-bit tiles.
std::optional<Bitmap> createMap(const GenerationRequest& request, TileSource& source,
                                const std::filesystem::path& folder, const Progress& progress = {});

// The same over a loaded picture; an icon or a metafile raises EInvalidOperation before any file.
std::optional<Bitmap> createMap(const GenerationRequest& request, const Picture& source,
                                const std::filesystem::path& folder, const Progress& progress = {});

}  // namespace bmputil
