#pragma once
// A tile source whose bands come out dithered: each band's rows are diffused across the picture's whole
// width, the error running on from band to band, and the tiles are cut from the result. Tiles side by side
// thus share one diffusion and show no seam between them. The bands hold the values the tile files store
// (SourceBand::stored), as the ditherer gives them.
//
// The diffusion goes pixel after pixel and takes most of a dithered run, so it is done ahead: once a band
// is handed out, the band after it (as tall as the tallest asked for so far, or what is left of the
// picture) is read from the source on the calling thread and dithered by a helper thread, while the caller
// encodes and writes the tiles of the band in hand. The bytes do not depend on it: a band asked for that is
// not the one dithered ahead is dithered again from where the diffusion stood before it. The source's band
// check, which the caller makes before it saves a tile, thus also covers the rows read ahead so far.

#include <cstdint>
#include <exception>
#include <memory>
#include <vector>

#include "mapgen/HelperThread.h"
#include "picture/Ditherer.h"
#include "picture/TileSource.h"

namespace bmputil {

class DitheredSource final : public WrappedSource {
  public:
    // `source` must outlive this one. Without `ahead`, or on a machine of one core, every band is
    // dithered when it is asked for.
    DitheredSource(TileSource& source, Ditherer ditherer, bool ahead = true);
    ~DitheredSource() override;
    DitheredSource(const DitheredSource&) = delete;
    DitheredSource& operator=(const DitheredSource&) = delete;

    // Bands asked for top to bottom continue the diffusion; any other band starts it afresh. Holds two
    // bands of dithered rows, one byte a pixel: the one handed out and the one ahead, made from rows whose
    // reading the source's band check then vouches for. Raises what reading or dithering the band raised.
    SourceBand band(int top, int count) override;

  private:
    // The band after the one handed out, dithered into `rows` by `ditherer`, a copy of the diffusion as
    // the band handed out left it.
    struct Ahead {
        explicit Ahead(const Ditherer& from) : ditherer(from) {}
        int top = 0, count = 0;
        bool pending = false;  // read (or failed to be), and not yet asked for
        bool offered = false;  // to the helper, and not yet waited for
        bool done = false;     // by the helper
        std::exception_ptr error;
        SourceBand source;
        Ditherer ditherer;
        std::vector<std::uint8_t> rows;
    };

    void ditheredNow(int top, int count);
    bool takeAhead(int top, int count);
    void startAhead();
    void waitForHelper();
    SourceBand handedOut() const;

    Ditherer ditherer_;  // the diffusion as the band handed out left it
    int top_ = 0, count_ = 0;
    int tallest_ = 0;
    std::vector<std::uint8_t> rows_;
    Ahead ahead_;
    std::unique_ptr<HelperThread> helper_;  // last: stopped before the members its job uses go
};

}  // namespace bmputil
