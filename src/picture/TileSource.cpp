/*
 * Hands out bands of a loaded bitmap's rows as pointers into its memory, without copying.
 */
#include "picture/TileSource.h"

#include "support/Exceptions.h"

namespace bmputil {

SourceBand PictureSource::band(int top, int count) {
    if (picture_.kind() != PictureKind::Bitmap) throw EInvalidOperation();
    const Bitmap& bitmap = picture_.bitmap();
    const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
    // A band of zero rows gets a null pointer, so row(top) is not asked for at all.
    return SourceBand{top, count, count > 0 ? bitmap.row(top) : nullptr, stride};
}

}  // namespace bmputil
