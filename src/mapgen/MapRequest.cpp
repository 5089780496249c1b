/*
 * Turns the window's texts into a MapRequest. Counts keep their typed text beside the parsed
 * value, the depth and corners are read once, and the source kind is chosen from the file name's
 * extension. placementFor and typedDegreesOf let later code query the placement without repeating
 * its variant tests. fileOf gives back the name a source was made from.
 */
#include "mapgen/MapRequest.h"

#include <utility>

#include "angle/AngleUnit.h"
#include "geo/GdalExtensions.h"
#include "support/StrToInt.h"

namespace bmputil {

// tryStrToInt reads the text before it is moved into the Count, so the two statements cannot swap.
// An unparsed text keeps an empty value.
Count countOf(std::string text) {
    const std::optional<int> value = tryStrToInt(text);
    return Count{std::move(text), value};
}

// Any text tryStrToInt rejects falls back to Rgb24. A parsed number goes to tileDepthFor, which
// decides what it maps to.
TileDepth depthOf(const std::string& text) {
    const std::optional<int> value = tryStrToInt(text);
    return value ? tileDepthFor(*value) : TileDepth::Rgb24;
}

// The texts are moved into the result first and parsed from there, in the order top, left, bottom,
// right, matching the Edges fields they fill.
TypedCorners typedCorners(std::array<std::string, 4> texts) {
    TypedCorners corners{std::move(texts), {}};
    corners.degrees.top = DmsToDegrees(corners.texts[0].c_str());
    corners.degrees.left = DmsToDegrees(corners.texts[1].c_str());
    corners.degrees.bottom = DmsToDegrees(corners.texts[2].c_str());
    corners.degrees.right = DmsToDegrees(corners.texts[3].c_str());
    return corners;
}

// Only a tile package changes the placement. Anything but a cut-out becomes Warped with the given
// resampling, so typed corners are dropped for packages.
Placement placementFor(const MapSource& source, Placement placement, Resampling resampling) {
    if (std::holds_alternative<TilePackage>(source) && !std::holds_alternative<CutOutArea>(placement))
        return Warped{resampling};
    return placement;
}

// A cut-out counts only when its area is typed in degrees; one in another system gives nullptr.
// The pointer points into `placement`.
const TypedCorners* typedDegreesOf(const Placement& placement) {
    if (const auto* typed = std::get_if<TypedCorners>(&placement)) return typed;
    if (const auto* cut = std::get_if<CutOutArea>(&placement)) return std::get_if<TypedCorners>(&cut->area);
    return nullptr;
}

// The folder is not set here and keeps MapRequest's default. The source is only named, not opened.
MapRequest mapRequestOf(const GenerationRequest& texts) {
    MapRequest request;
    request.source = sourceNamed(texts.fileName);
    request.placement = typedCorners({texts.latTop, texts.lonLeft, texts.latBottom, texts.lonRight});
    request.cols = countOf(texts.colText);
    request.rows = countOf(texts.rowText);
    request.depth = depthOf(texts.depthText);
    request.palette = texts.palette;
    request.dither = texts.dither;
    request.formatBmp = texts.bmp;
    return request;
}

MapSource sourceNamed(std::string name) {
    const std::string_view extension = pictureExtension(name);
    if (equalsIgnoringCase(extension, "vrt")) return Sheets{{std::move(name)}};
    if (isPackageExtension(extension)) return TilePackage{std::move(name)};
    return SinglePicture{std::move(name)};
}

// Returns a reference, so the empty answer for a service or an empty sheet list is a
// function-level static that outlives every call.
const std::string& fileOf(const MapSource& source) {
    static const std::string none;
    struct File {
        const std::string& operator()(const SinglePicture& picture) const { return picture.file; }
        const std::string& operator()(const Sheets& sheets) const {
            return sheets.files.empty() ? none : sheets.files.front();
        }
        const std::string& operator()(const TilePackage& package) const { return package.file; }
        const std::string& operator()(const TileService&) const { return none; }
    };
    return std::visit(File{}, source);
}

}  // namespace bmputil
