#include "angle/DmsText.h"

#include <cmath>
#include <cstdint>

#include "support/NumberText.h"

namespace bmputil {
namespace {

// Beyond this, hundredths of a second no longer fit comfortably in 64 bits and a double cannot hold them.
constexpr double kLargestDms = 1e9;

// Hundredths of a second as "15.5", "15", "0.25".
std::string secondsText(std::int64_t hundredths) {
    std::string text = std::to_string(hundredths / 100);
    const auto fraction = hundredths % 100;
    if (fraction == 0) return text;
    text += '.';
    text += static_cast<char>('0' + fraction / 10);
    if (fraction % 10 != 0) text += static_cast<char>('0' + fraction % 10);
    return text;
}

}  // namespace

std::string formatDms(double degrees) {
    if (!std::isfinite(degrees) || std::fabs(degrees) >= kLargestDms) return formatShortest(degrees) + "°";
    // Rounding once, on the whole angle, carries 59.999″ over into the next minute and degree.
    const auto hundredths = static_cast<std::int64_t>(std::llround(std::fabs(degrees) * 360000.0));
    const std::int64_t perDegree = 360000, perMinute = 6000;
    std::string text = std::signbit(degrees) ? "-" : "";
    text += std::to_string(hundredths / perDegree) + "° ";
    text += std::to_string(hundredths % perDegree / perMinute) + "′ ";
    text += secondsText(hundredths % perMinute) + "″";
    return text;
}

}  // namespace bmputil
