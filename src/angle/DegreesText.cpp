/*
 * Writes a double as fixed-point text that DmsToDegrees reads back as the same double. It tries
 * the shortest such text first, then adds one decimal at a time.
 */
#include "angle/DegreesText.h"

#include <charconv>

#include "angle/AngleUnit.h"

namespace bmputil {
namespace {

constexpr int kMostDecimals = 30;

std::string fixedText(double value, int decimals) {
    // In fixed notation the largest doubles need over 300 digits before the point, plus up to 30
    // decimals, so 400 bytes suffice.
    char text[400];
    const auto end = decimals < 0
                         ? std::to_chars(text, text + sizeof text, value, std::chars_format::fixed)
                         : std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, end.ptr);
}

int decimalsOf(const std::string& text) {
    const auto point = text.find('.');
    return point == std::string::npos ? 0 : static_cast<int>(text.size() - point - 1);
}

}  // namespace

std::string degreesText(double degrees) {
    const std::string shortest = fixedText(degrees, -1);
    if (DmsToDegrees(shortest.c_str()) == degrees) return shortest;
    // Starts one decimal past the shortest text. If no text of up to 30 decimals reads back
    // exactly, the shortest is returned after all.
    for (int decimals = decimalsOf(shortest) + 1; decimals <= kMostDecimals; ++decimals) {
        const std::string longer = fixedText(degrees, decimals);
        if (DmsToDegrees(longer.c_str()) == degrees) return longer;
    }
    return shortest;
}

}  // namespace bmputil
