#pragma once
// Checks of a request before it is cut. The angle reader is lenient on purpose (letters are skipped, an
// unreadable text is 0), so a slip in a corner only shows on the handheld; these checks point at such
// slips, and at tiles that would be wasted or would not fit. They only warn: a run goes on as before.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mapgen/MapPlan.h"
#include "mapgen/MapRequest.h"
#include "support/Language.h"

namespace bmputil {

// The inputs a warning is about, so that the window can mark their boxes.
enum class RequestField { LatTop, LonLeft, LatBottom, LonRight, Cols, Rows, Folder };

enum class WarningKind {
    HasLetter,     // a corner text holds a letter, which never changes the sign
    ReadsAsZero,   // a corner text that is not a zero reads as 0
    OutOfRange,    // a latitude beyond ±90 or a longitude beyond ±180 (infinities and not-a-number too)
    TopNotNorth,   // the top latitude is not greater than the bottom one
    LeftNotWest,   // the left longitude is not less than the right one
    PixelShape,    // the corners make pixels of a shape no map has
    WhiteColumns,  // whole columns of tiles lie right of the picture
    WhiteRows,     // whole rows of tiles lie below the picture
    NoSpace,       // the files would not fit in the output folder's free space
    MissingTiles,  // tiles a tile service does not have, shown white
    OutsideMap,    // part or all of a cut-out's area lies outside the map, shown white
    DoubtedPoint,  // a control point lies far from where the others put it: mistyped?
};

struct RequestWarning {
    WarningKind kind;
    std::vector<RequestField> fields;
    LocalizedText text;
};

// Warnings about the corners and the grid of `request` over a source of `facts`, corners first (top, left,
// bottom, right), then the pairs, a cut-out's area off the map, the pixel shape and the grid. Counts that the
// run would refuse give no grid warning: the run's own error tells. The texts of typed corners are checked
// too.
std::vector<RequestWarning> checkRequest(const MapRequest& request, const SourceFacts& facts);

// The same, and whether the files fit in the free space of `folder` (skipped when the folder cannot be
// asked, as the run then fails on its own).
std::vector<RequestWarning> checkRequest(const MapRequest& request, const SourceFacts& facts,
                                         const std::filesystem::path& folder);

// The warnings about a control point's latitude or longitude typed as `text`, as a corner's text is checked:
// a letter that is skipped, a text that reads as 0, a value out of range. `name` names it.
std::vector<LocalizedText> checkCoordinateText(const std::string& text, bool latitude,
                                               const LocalizedText& name);

// The warning for an area of which only the share `covered` lies on the map; the rest is white.
RequestWarning outsideMapWarning(double covered);

// The warning for tiles the service did not have, which are white.
RequestWarning missingTilesWarning(std::int64_t count);

// What a run needs on the disk of its folder, counted in whole blocks.
struct SpaceNeed {
    std::uint64_t bytesPerTile = 0;  // one tile file as it lies on the disk
    std::int64_t tiles = 0;
    std::uint64_t bytes = 0;  // everything the run adds, less what the files it replaces held
};

// The need of `tiles` files of `tileFileSize` bytes and mapinfo.dat, in `folder` as it is now.
SpaceNeed spaceNeedOf(std::uint64_t tileFileSize, std::int64_t tiles, const std::filesystem::path& folder);

// Raises, before any file is written, what would make a run fail part-way through writing into `folder`:
// EOutputFolder when it is missing or is no folder, or when its disk has less free space than `tiles` files
// of `tileFileSize` bytes and mapinfo.dat need (not checked when the free space cannot be asked).
void checkOutputFolder(const std::filesystem::path& folder, std::uint64_t tileFileSize, std::int64_t tiles);

// The warning when `need` is more than `available`.
std::optional<RequestWarning> spaceWarning(const SpaceNeed& need, std::uintmax_t available);

}  // namespace bmputil
