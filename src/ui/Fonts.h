#pragma once
// The two typefaces of the window's design and their stand-ins on Linux.

namespace bmputil {

inline constexpr const char* kWindowFontFamily = "ＭＳ Ｐゴシック";
inline constexpr const char* kButtonFontFamily = "Tahoma";
inline constexpr int kDesignFontPixels = 12;  // the character height of both fonts at 96 pixels per inch

// Maps the two design typefaces to installed look-alikes: IPA P Gothic (proportional, like the design
// font) and DejaVu Sans Condensed (about as wide as the design's Latin face, so that the English captions
// fit left of their boxes; plain DejaVu Sans is wider), with other common faces behind them. Qt consults
// these only when the design typeface itself is not installed. Call once after the application object exists.
void installFontSubstitutes();

}  // namespace bmputil
