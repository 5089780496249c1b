/*
 * Dithers each band the wrapped source gives into one byte a pixel, reusing one buffer for every
 * band.
 */
#include "picture/DitheredSource.h"

#include <utility>

#include "support/StopRequest.h"

namespace bmputil {

DitheredSource::DitheredSource(TileSource& source, Ditherer ditherer)
    : WrappedSource(source), ditherer_(std::move(ditherer)) {}

SourceBand DitheredSource::band(int top, int count) {
    const SourceBand rows = inner().band(top, count);
    // A band that does not follow the last one, or that starts the picture, resets the error so
    // diffusion never carries across a gap.
    if (top != nextRow_ || top == 0) ditherer_.restart();
    const auto stride = static_cast<std::size_t>(width());
    rows_.resize(stride * static_cast<std::size_t>(count));
    for (int y = 0; y < count; ++y) {
        ditherer_.row(rows.row(top + y), rows_.data() + stride * static_cast<std::size_t>(y));
        if (y % 256 == 255) throwIfStopRequested();  // a band of a large picture takes seconds
    }
    nextRow_ = top + count;
    // The band points into rows_, so the next call overwrites it; an empty band gives a null
    // pointer.
    return SourceBand{top, count, count > 0 ? rows_.data() : nullptr, static_cast<std::ptrdiff_t>(stride),
                      true};
}

}  // namespace bmputil
