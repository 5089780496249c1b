/*
 * Builds and writes mapinfo.dat. adjustToGrid stretches the bottom and right edges from the
 * picture's size to the padded grid's size. mapInfoText lays out the twelve lines from those edges
 * and the grid, and writeMapInfo writes the text through an OutputFile. Each arithmetic step runs
 * in long double and is tested after it is done, so a fault surfaces as one of the run's exception
 * types.
 */
#include "mapgen/MapInfo.h"

#include <cmath>
#include <span>

#include "support/Exceptions.h"
#include "support/FloatFaults.h"
#include "support/NumberText.h"
#include "support/OutputFile.h"

namespace bmputil {
namespace {

using Extended = long double;

// Tests the result of one operation against both of its operands. isInvalidOperation decides which
// combinations count as invalid.
Extended checkInvalid(Extended result, Extended x, Extended y) {
    if (isInvalidOperation(result, x, y)) throw EInvalidOp();
    return result;
}

// A zero divisor is sorted by the dividend. A finite non-zero dividend raises EZeroDivide and 0
// raises EInvalidOp. ±∞ or NaN yields x times the divisor's sign, e.g. +∞ ÷ −0 = −∞.
Extended divide(Extended x, Extended y) {
    if (y == 0) {
        if (std::isfinite(x) && x != 0) throw EZeroDivide();
        if (x == 0) throw EInvalidOp();
        return x * std::copysign(1.0L, y);  // ±∞ or not-a-number over ±0
    }
    return checkInvalid(x / y, x, y);
}

// Raises EOverflow where overflowsDouble says the long double lies beyond the double range, before
// the cast.
double toDouble(Extended x) {
    if (overflowsDouble(x)) throw EOverflow();
    return static_cast<double>(x);
}

// (from − to) × gridSize ÷ sourceSize, left to right in extended precision, rounded to double.
double scaledSpan(double from, double to, std::int64_t gridSize, int sourceSize) {
    // e.g. top 50, bottom 40, grid height 300 over a 250-pixel picture: 10 × 300 ÷ 250 = 12,
    // rounded to double only at the end.
    const Extended difference = checkInvalid(Extended{from} - to, from, to);
    const Extended size = static_cast<Extended>(gridSize);
    const Extended product = checkInvalid(difference * size, difference, size);
    return toDouble(divide(product, static_cast<Extended>(sourceSize)));
}

}  // namespace

Edges adjustToGrid(const Edges& parsed, const TileGrid& grid, int sourceWidth, int sourceHeight) {
    Edges adjusted = parsed;
    const double dLat = scaledSpan(parsed.top, parsed.bottom, grid.gridHeight(), sourceHeight);
    // With the numbers above, the new bottom is 50 − 12 = 38, so the extent reaches the grid's
    // padding rows below the picture.
    adjusted.bottom = toDouble(checkInvalid(Extended{parsed.top} - dLat, parsed.top, dLat));
    // The pair is taken as right − left, the reverse of the latitude's top − bottom, so dLon is
    // added to left rather than subtracted.
    const double dLon = scaledSpan(parsed.right, parsed.left, grid.gridWidth(), sourceWidth);
    adjusted.right = toDouble(checkInvalid(Extended{parsed.left} + dLon, parsed.left, dLon));
    return adjusted;
}

// Every line ends in CR LF, the last included. Three header lines come first, then columns and
// rows, the four corners with six decimals, tile width and height, and a number chosen by the
// format.
std::string mapInfoText(const Edges& adjusted, const TileGrid& grid, bool bmp) {
    const char* const kEnd = "\r\n";
    std::string text;
    text += std::string("Quorel CE") + kEnd;
    text += std::string("101") + kEnd;
    text += std::string(bmp ? "bmp" : "2bp") + kEnd;
    for (const int count : {grid.cols, grid.rows}) text += formatInteger(count) + kEnd;
    for (const double degrees : {adjusted.top, adjusted.left, adjusted.bottom, adjusted.right})
        text += formatFixed6(degrees) + kEnd;
    for (const int size : {grid.tileWidth, grid.tileHeight}) text += formatInteger(size) + kEnd;
    text += formatInteger(bmp ? 8 : 2) + kEnd;
    return text;
}

void writeMapInfo(const std::filesystem::path& folder, const std::string& text) {
    // The second argument is the name the file's errors quote. commit follows the single write, so
    // an exception from write skips it.
    OutputFile file(folder / kMapInfoFileName, kMapInfoFileName);
    file.write(std::as_bytes(std::span(text.data(), text.size())));
    file.commit();
}

}  // namespace bmputil
