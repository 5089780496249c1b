#pragma once
// Every caption and text of the window that follows the language, in one table: Japanese (the design's)
// and English. The engine's texts (errors, warnings, notices) come with both languages of their own.

#include <QString>

#include "support/Language.h"

namespace bmputil {

enum class WindowText {
    ULLat,               // lbULLat
    ULLon,               // lbULLon
    LRLat,               // lbLRLat
    LRLon,               // lbLRLon
    Hdiv,                // lbHdiv
    Vdiv,                // lbVdiv
    Filename,            // lbFilename
    ColourDepth,         // lbCLDepth
    BitmapFormat,        // rgBMFmt
    AdaptivePalette,     // the picture's menu
    Dither,              // the picture's menu
    CornersFromPicture,  // the picture's menu
    Warp,                // the picture's menu
    ShowTileGrid,        // the picture's menu
    ReadsAs,             // a corner box's tooltip, before the degrees
};

// The text in `language`.
QString windowText(WindowText text, Language language);

}  // namespace bmputil
