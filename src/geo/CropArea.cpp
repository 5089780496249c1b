/*
 * Refuses an area to be cut unless all four edges are numbers, the top lies north of the bottom,
 * and the right lies east of the left.
 */
#include "geo/CropArea.h"

#include <cmath>

#include "angle/DegreesText.h"
#include "support/Exceptions.h"

namespace bmputil {

void checkCropArea(const Edges& area) {
    for (const double value : {area.top, area.left, area.bottom, area.right})
        if (std::isnan(value)) throw ECropArea::notANumber();
    if (!(area.top > area.bottom))
        throw ECropArea::topNotNorth(degreesText(area.top), degreesText(area.bottom));
    if (!(area.right > area.left))
        throw ECropArea::leftNotWest(degreesText(area.left), degreesText(area.right));
}

}  // namespace bmputil
