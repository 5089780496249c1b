#pragma once
// Decimal degrees as a text for a corner box: what the angle reader turns back into the very same double.

#include <string>

namespace bmputil {

// A fixed-point text ("139.68333333333334", never an exponent) that DmsToDegrees reads as exactly `degrees`,
// a finite number: the shortest that reads back to it, or, where the angle reader's rounding differs from
// the nearest double, the shortest longer one that does.
std::string degreesText(double degrees);

}  // namespace bmputil
