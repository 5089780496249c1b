#pragma once
// The check of an area typed to be cut out, which every cut-out makes before it reads anything: the cut of a
// picture file, of sheets, and of a picture placed by control points.

#include "support/Edges.h"

namespace bmputil {

// Raises ECropArea when `area` cannot be cut: a corner that is not a number, a top not north of the bottom,
// a left edge not west of the right one.
void checkCropArea(const Edges& area);

}  // namespace bmputil
