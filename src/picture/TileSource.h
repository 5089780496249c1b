#pragma once
// Where the tiles come from: the source picture handed out one band of rows at a time, a band being the
// rows of one row of tiles. The tile loop sees only this interface, so a reader that streams bands from
// the file can stand in for the picture held in memory.

#include <cstddef>
#include <cstdint>

#include "picture/Picture.h"

namespace bmputil {

// Consecutive rows of the source, three bytes a pixel (blue, green, red); or, from a source that has already
// reduced them to the tiles' colours, one byte a pixel: the value the tile encoder stores for it.
struct SourceBand {
    int top = 0;                          // the picture row of the band's first row
    int count = 0;                        // rows in the band
    const std::uint8_t* first = nullptr;  // pixels of row `top`
    std::ptrdiff_t stride = 0;            // bytes from one row to the next; negative for bottom-up buffers
    bool stored = false;                  // one stored value a pixel (RowEncoder::encodeStored)

    // Pixels of picture row y, top <= y < top + count.
    const std::uint8_t* row(int y) const { return first + static_cast<std::ptrdiff_t>(y - top) * stride; }
};

class TileSource {
  public:
    virtual ~TileSource() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // Rows top to top + count − 1, all inside the picture (count may be 0). The band stays valid until
    // the next call. A source that cannot be cut into tiles raises its error here.
    virtual SourceBand band(int top, int count) = 0;
    // Raises the error that reading the last band met after band returned (a file cut short while its rows
    // were used). Called before anything made from the band is saved. Every source says what it checks;
    // a source made from another passes the check on through WrappedSource.
    virtual void checkBand() const = 0;
};

// A source made from another one's bands (dithered, say). The band check is the inner source's, passed on
// and final, so that no such source can drop it.
class WrappedSource : public TileSource {
  public:
    // `inner` must outlive this one.
    explicit WrappedSource(TileSource& inner) : inner_(inner) {}
    int width() const override { return inner_.width(); }
    int height() const override { return inner_.height(); }
    void checkBand() const final { inner_.checkBand(); }

  protected:
    TileSource& inner() const { return inner_; }

  private:
    TileSource& inner_;
};

// A loaded picture as a tile source. Icons and metafiles keep their size but raise EInvalidOperation
// when their rows are asked for, as they have no bitmap to copy from.
class PictureSource final : public TileSource {
  public:
    explicit PictureSource(const Picture& picture) : picture_(picture) {}
    int width() const override { return picture_.width(); }
    int height() const override { return picture_.height(); }
    SourceBand band(int top, int count) override;
    void checkBand() const override {}  // the pixels are in memory and cannot change

  private:
    const Picture& picture_;
};

}  // namespace bmputil
