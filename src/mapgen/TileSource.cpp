#include "mapgen/TileSource.h"

#include "support/Exceptions.h"

namespace bmputil {

// A bitmap's size is that of its pixels, so that no band can reach past them.
int PictureSource::width() const {
    return picture_.kind == PictureKind::Bitmap ? picture_.bitmap.width() : picture_.width;
}

int PictureSource::height() const {
    return picture_.kind == PictureKind::Bitmap ? picture_.bitmap.height() : picture_.height;
}

SourceBand PictureSource::band(int top, int count) {
    if (picture_.kind != PictureKind::Bitmap) throw EInvalidOperation();
    const Bitmap& bitmap = picture_.bitmap;
    const auto stride = static_cast<std::ptrdiff_t>(bitmap.stride());
    return SourceBand{top, count, count > 0 ? bitmap.row(top) : nullptr, stride};
}

}  // namespace bmputil
