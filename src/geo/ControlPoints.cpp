/*
 * Reads one control point's text into a pixel position and coordinates, checking each part in turn
 * and raising EControlPoint with a Japanese and an English reason at the first fault found. The
 * text is split at the first ' = ' that has white space on both sides. The left side is read as
 * two numbers. The right side is split at its single ' / ' into latitude and longitude, and each
 * is turned into degrees by DmsToDegrees. Only points not in a named system have their range
 * checked.
 */
#include "geo/ControlPoints.h"

#include <cmath>
#include <string>

#include "angle/AngleUnit.h"
#include "angle/NumberReader.h"
#include "support/Exceptions.h"
#include "support/NumberText.h"

namespace bmputil {
namespace {

// These are the six characters the C locale counts as white space, tested without consulting any
// locale.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// Where `mark` stands with white space on both sides in `text`, from `from`; npos when nowhere.
std::size_t separator(std::string_view text, char mark, std::size_t from = 0) {
    // A mark at either end never counts, since it needs a neighbour on each side, and the search
    // resumes one past each rejected mark. In "1,2 =x = 3" the '=' at 4 is skipped (an 'x' follows
    // it) and the one at 7 is returned.
    for (std::size_t at = text.find(mark, from); at != std::string_view::npos; at = text.find(mark, at + 1))
        if (at > 0 && at + 1 < text.size() && isBlank(text[at - 1]) && isBlank(text[at + 1])) return at;
    return std::string_view::npos;
}

// The pixel position "x,y": two finite decimal numbers and a comma, white space allowed around each.
bool readPixel(std::string_view text, double& x, double& y) {
    const NumberRead first = readNumber(text);
    // A length of zero is taken to mean that no number starts the text.
    if (first.length == 0) return false;
    std::string_view rest = trimmed(text.substr(first.length));
    if (rest.empty() || rest.front() != ',') return false;
    rest.remove_prefix(1);
    const NumberRead second = readNumber(rest);
    // Anything after the second number except white space, such as a third ",3", refuses the whole
    // position.
    if (second.length == 0 || !trimmed(rest.substr(second.length)).empty()) return false;
    x = first.value, y = second.value;
    // A number that reads but is not finite still refuses.
    return std::isfinite(x) && std::isfinite(y);
}

// This is checked before DmsToDegrees reads the text, so a side with no digit at all gets its own
// message.
bool hasDigit(std::string_view text) {
    return text.find_first_of("0123456789") != std::string_view::npos;
}

}  // namespace

ControlPoint parseControlPoint(std::string_view text, bool projected) {
    // The text is copied once so that every message can name it as typed.
    const std::string typed(text);
    const auto refuse = [&typed](const char* japanese, const char* english) {
        return EControlPoint::badText(typed, LocalizedText{japanese, english});
    };
    // Only the first blank-surrounded '=' divides the text; any later one stays in the coordinate
    // part.
    const std::size_t equals = separator(text, '=');
    if (equals == std::string_view::npos)
        throw refuse("画素の位置と座標の間に ' = ' がありません",
                     "there is no ' = ' between the pixel position and the coordinates");
    ControlPoint point;
    if (!readPixel(trimmed(text.substr(0, equals)), point.pixelX, point.pixelY))
        throw refuse("画素の位置が 'x,y' の二つの数ではありません",
                     "the pixel position is not two numbers 'x,y'");
    const std::string_view coordinates = text.substr(equals + 1);
    const std::size_t slash = separator(coordinates, '/');
    if (slash == std::string_view::npos)
        throw refuse("緯度と経度の間に ' / ' がありません",
                     "there is no ' / ' between latitude and longitude");
    // A second ' / ' is refused rather than being left inside the longitude.
    if (separator(coordinates, '/', slash + 1) != std::string_view::npos)
        throw refuse("' / ' が二つ以上あります", "it holds more than one ' / '");
    const std::string latitude(trimmed(coordinates.substr(0, slash)));
    const std::string longitude(trimmed(coordinates.substr(slash + 1)));
    if (!hasDigit(latitude))
        throw refuse(projected ? "北の座標に数がありません" : "緯度に数がありません",
                     projected ? "the northing holds no number" : "the latitude holds no number");
    if (!hasDigit(longitude))
        throw refuse(projected ? "東の座標に数がありません" : "経度に数がありません",
                     projected ? "the easting holds no number" : "the longitude holds no number");
    // The latitude (or northing) goes to y and the longitude (or easting) to x, because the
    // latitude is typed first.
    point.y = DmsToDegrees(latitude.c_str());
    point.x = DmsToDegrees(longitude.c_str());
    // This is written as !(<=) so that a NaN from DmsToDegrees also refuses. A longitude of 139.7
    // typed first fails here.
    if (!projected && !(std::fabs(point.y) <= 90.0))
        throw refuse("緯度が ±90° を超えています (緯度と経度が逆では?)",
                     "the latitude is beyond ±90° (are latitude and longitude swapped?)");
    // Values between 180 and 360, as in a 0 to 360 convention, still pass.
    if (!projected && !(std::fabs(point.x) <= 360.0))
        throw refuse("経度が ±360° を超えています", "the longitude is beyond ±360°");
    // The label joins the trimmed sides with a single " / ", whatever spacing was typed.
    point.label = latitude + " / " + longitude;
    return point;
}

std::string coordinateText(double degrees) {
    return formatShortest(degrees);
}

}  // namespace bmputil
