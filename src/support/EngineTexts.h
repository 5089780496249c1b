#pragma once
// Every warning and notice the engine gives, in one table: Japanese and English. A text's values go in at
// "%1",
// "%2", ... in either language. The errors' texts live with the errors, in Exceptions.cpp.

#include <initializer_list>
#include <string>
#include <utility>

#include "support/Language.h"

namespace bmputil {

enum class EngineText {
    UpperLeftLatitude,    // a corner's name
    UpperLeftLongitude,   // ...
    LowerRightLatitude,   // ...
    LowerRightLongitude,  // ...
    HasLetter,            // %1 the corner's name, %2 its text quoted, %3 what it reads as
    ReadsAsZero,          // %1 the corner's name, %2 its text quoted
    OutOfRange,           // %1 the corner's name, %2 its value, %3 the limit (90 or 180)
    OutOfRangePast180,    // %1 the corner's name, %2 its value
    TopNotNorth,          // %1 the top's name, %2 its value, %3 the bottom's name, %4 its value
    TopIsBottom,          // ... the two the same
    LeftNotWest,          // %1 the left's name, %2 its value, %3 the right's name, %4 its value
    LeftIsRight,          // ... the two the same
    PixelShape,           // %1 the pixel's shape, %2 the widest a map has
    WhiteColumns,         // %1 the tile columns, %2 those outside the picture
    WhiteRows,            // %1 the tile rows, %2 those outside the picture
    NoSpace,              // %1 bytes free, %2 bytes needed, %3 the tiles, %4 the tiles that fit
    AreaOutsideMap,       // a cut-out's area all outside the map
    AreaPartOutsideMap,   // %1 the share of the area outside the map, in per cent
    MissingTile,          // one tile a tile service does not have
    MissingTiles,         // %1 the tiles a tile service does not have
    AssumedWgs84,         // %1 the picture, whose georeference names no coordinate system
    ControlPointsTaken,   // %1 the file of the control points, %2 the pixels they lie off north-up
    LeanTaken,            // %1 the picture, %2 the pixels its rotation terms move a corner
    LastBandLeftOut,      // %1 the picture, %2 its last band's number
    PointLatitude,        // a control point's latitude as a corner's name is used: %1 the point's number
    PointLongitude,       // ... its longitude
};

// A value put into a text: the same in both languages (a number, a text as typed) or a text of each.
struct TextValue {
    TextValue(std::string same) : japanese(same), english(std::move(same)) {}
    TextValue(const char* same) : TextValue(std::string(same)) {}
    TextValue(const LocalizedText& text) : japanese(text.japanese), english(text.english) {}
    std::string japanese, english;
};

// The text with `values` in place of "%1", "%2", ...; the values are put in as they are, never read for
// markers of their own.
LocalizedText engineText(EngineText text, std::initializer_list<TextValue> values = {});

}  // namespace bmputil
