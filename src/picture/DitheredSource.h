#pragma once
// A tile source whose bands come out dithered: each band's rows are diffused across the picture's whole
// width, the error running on from band to band, and the tiles are cut from the result. Tiles side by side
// thus share one diffusion and show no seam between them. The bands hold the values the tile files store
// (SourceBand::stored), as the ditherer gives them.

#include <cstdint>
#include <vector>

#include "picture/Ditherer.h"
#include "picture/TileSource.h"

namespace bmputil {

class DitheredSource final : public WrappedSource {
  public:
    // `source` must outlive this one.
    DitheredSource(TileSource& source, Ditherer ditherer);

    // Bands asked for top to bottom continue the diffusion; any other band starts it afresh. Holds one band
    // of dithered rows, one byte a pixel, made from rows whose reading the source's band check then vouches
    // for.
    SourceBand band(int top, int count) override;

  private:
    Ditherer ditherer_;
    int nextRow_ = 0;
    std::vector<std::uint8_t> rows_;
};

}  // namespace bmputil
