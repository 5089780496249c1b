#pragma once
// Every caption and text of the window that follows the language, in one table: Japanese (the design's)
// and English. The engine's texts (errors, warnings, notices) come with both languages of their own.

#include <QString>
#include <cstdint>

#include "support/Language.h"

namespace bmputil {

enum class WindowText {
    ULLat,                // lbULLat
    ULLon,                // lbULLon
    LRLat,                // lbLRLat
    LRLon,                // lbLRLon
    Hdiv,                 // lbHdiv
    Vdiv,                 // lbVdiv
    Filename,             // lbFilename
    ColourDepth,          // lbCLDepth
    BitmapFormat,         // rgBMFmt
    AdaptivePalette,      // the picture's menu
    Dither,               // the picture's menu
    CornersFromPicture,   // the picture's menu
    Warp,                 // the picture's menu
    ShowTileGrid,         // the picture's menu
    FitPicture,           // the picture's menu
    CropToCorners,        // the picture's menu
    OpenTileSource,       // the picture's menu
    OpenTileSourceTitle,  // its dialog's title
    TileSourceCaption,    // ... above the template or file
    BrowseEllipsis,       // ... its Browse
    ZoomLevelCaption,     // ... above the levels
    ServiceLevel,         // ... a service's level: %1 zoom, %2 × %3 pixels, %4 tiles, %5 of them cached
    PackageLevel,         // ... a package's level: %1 zoom, %2 × %3 pixels
    ReadingService,       // ... while a service's description is fetched: %1 its address
    FetchingMap,          // the progress dialog's title while fetching
    FetchedOf,            // ... tiles fetched: %1 of %2, %3 the bytes
    AssemblingShare,      // ... the fetched map put together: %1 the share
    ReadsAs,              // a corner box's tooltip, before the degrees
    ChosenInMenu,         // Create Map's tooltip: %1 the menu's choices
    NoChoice,             // ... when none is chosen
    ChoiceSeparator,      // ... between two choices
    NoFileName,           // the outcome line: Create Map with an empty file name box
    NothingWritten,       // ... a large run the user said no to
    MapWritten,           // ... a run that ended well: %1 tiles, %2 the folder
    RunStopped,           // ... a run stopped: %1 whole tiles on disk
    LoadStopped,          // ... a load stopped
    LargeRunQuestion,     // before a large run: %1 tiles, %2 bytes in all, %3 the folder, %4 bytes free
    CreatingMap,          // the progress dialog's title while cutting
    LoadingPicture,       // ... while loading
    Cancel,               // ... its button
    ReadingFile,          // ... a load before its first band
    ReadingShare,         // ... a load: %1 the share of the file read, in per cent
    OpeningPicture,       // ... a run opening its picture
    ColourTableShare,     // ... a run making its adapted colour table: %1 the share of the picture read
    TileOf,               // ... a run writing its tiles: %1 the tile in hand, %2 the tiles in all
    EstimatingTimeLeft,   // ... no pace yet to go by
    MinutesLeft,          // ... %1 minutes
    SecondsLeft,          // ... %1 seconds
    OutputFolderTitle,    // the folder dialog of a map with no picture file of its own
    OtherMapInFolder,     // before writing there: %1 the folder, %2 the grid of the mapinfo.dat it holds
    WritingInto,          // the outcome line while such a map is cut: %1 the folder
    MapWrittenOne,        // the outcome line: a run of one tile that ended well, %1 the folder
    RunStoppedOne,        // ... a run stopped after its first tile: %1 the folder
    RunStoppedNone,       // ... a run stopped before its first whole tile: %1 the folder
    ServiceLevelOne,      // the tile dialog: a level of one tile, %1 zoom, %2 × %3 pixels, %4 cached
    DepthNotANumber,      // the colour depth box's mark: its text names no depth
    CountNotANumber,      // a count box's mark: its text is no whole number, %1 the text
    ServiceLevelMissing,  // the tile dialog: %1 zoom, %2 × %3 pixels, %4 tiles, %5 cached, %6 known missing
    FilterBitmaps,        // the file dialogs' types
    FilterOtherPictures,  // ... %1 the patterns
    FilterIcons,
    FilterMetafiles,
    FilterAllFiles,
    FilterTileSources,
    CheckMapSource,     // the placing dialog's check against a map: above the service or package
    CheckMapShow,       // ... its button that fetches the map
    CheckMapOpacity,    // ... the slider of the picture's opacity over the map
    CheckMapNeedsFit,   // ... while the points fix no fit
    CheckMapFetching,   // ... while the map is fetched
    CheckMapHint,       // ... once it shows
    CheckMapBeyond,     // ... when the placed picture reaches beyond the map shown
    PlaceByPoints,      // the picture's menu
    PlacingTitle,       // its dialog's title
    PlacingHint,        // ... above the picture
    PointNumberHeader,  // ... the table's columns
    PointUseHeader,
    PixelXHeader,
    PixelYHeader,
    LatitudeHeader,
    LongitudeHeader,
    ResidualPixelsHeader,
    ResidualMetresHeader,
    LeftOutHeader,
    PointsRmse,        // ... below the table: %1 pixels, %2 metres
    FitInUse,          // ... %1 the fit's name, %2 why it was chosen
    NoFit,             // ... %1 why the points fix none
    TransformCaption,  // ... the fit's choice
    FitAutomatic,      // ... its entries
    FitNorthUp,
    FitAffine,
    FitProjective,
    FitPolynomial,
    FitSpline,
    DeletePoint,  // ... its buttons
    ClearPoints,
    UndoStep,
    RedoStep,
    PointsReadBack,     // the outcome line: %1 points read from the file %2 beside the picture
    PlacedByPoints,     // Create Map's tooltip: %1 points in use, %2 the fit
    CornersFromPoints,  // the corner boxes' tooltip while points place the picture
    PointerAt,          // the placing dialog, under the picture: %1 x, %2 y of the pixel under the pointer
};

// The text in `language`.
QString windowText(WindowText text, Language language);

// `many` with its first placeholder filled by `count`, or `one` (which has no place for the count) when it
// is 1, so that English says "1 tile" and "2 tiles".
QString countedText(WindowText many, WindowText one, std::int64_t count, Language language);

// The outcome line of a run stopped after `tiles` whole tiles, in `folder`: what the run wrote there, and
// that the folder's other files are as they were.
QString stoppedRunText(std::int64_t tiles, const QString& folder, Language language);

}  // namespace bmputil
