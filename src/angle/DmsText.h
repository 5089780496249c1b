#pragma once
// An angle in decimal degrees written back as degrees, minutes and seconds, for showing the user what a
// typed text reads as.

#include <string>

namespace bmputil {

// "35° 30′ 15.5″": whole degrees and minutes, seconds rounded to hundredths with trailing zeros dropped,
// "-" in front of a negative angle (negative zero included). Values too large for whole seconds to count,
// infinities and not-a-number keep their decimal text with a degree sign ("1e+300°", "inf°").
std::string formatDms(double degrees);

}  // namespace bmputil
