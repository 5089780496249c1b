#pragma once
// Angle notation: a typed angle (decimal degrees, or degrees, minutes and seconds with any one character
// between the numbers) turned into decimal degrees. Texts are UTF-8 bytes.

namespace bmputil {

// Decimal degrees of `dms`, a null-terminated text. Never throws; a text without a number gives +0, and a
// floating-point fault while the numbers are read or combined gives +0 as well.
double DmsToDegrees(const char* dms);

// An angle in decimal degrees, built from its text.
class TAngle {
  public:
    explicit TAngle(const char* dms) : degrees_(DmsToDegrees(dms)) {}
    operator double() const { return degrees_; }
    double degrees() const { return degrees_; }

  private:
    double degrees_;
};

}  // namespace bmputil
