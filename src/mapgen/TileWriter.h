#pragma once
// The tile files of one run. Each tile is encoded into one reused buffer, headers first and then the pixel
// rows bottom-up, straight from the source rows, and written with one write; a tile too large for the
// buffer is encoded and written a strip of rows at a time.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mapgen/HelperThread.h"
#include "picture/Bitmap.h"
#include "picture/BmpWriter.h"
#include "picture/RowEncoder.h"
#include "picture/TileDepth.h"
#include "picture/TileSource.h"

namespace bmputil {

// The most bytes of a tile's rows the writer holds at once: a larger tile is encoded and written in strips.
inline constexpr std::size_t kTileBufferBytes = std::size_t{32} << 20;

// The rows of the tile in hand from its row `first` on, `count` of them at most: a band holding picture rows
// from the tile's top + first on (fewer, or none, where the picture ends sooner), or the tile row's whole
// band.
using TileRows = std::function<SourceBand(int first, int count)>;

class TileWriter {
  public:
    // `encoder` must outlive the writer. The tile size must pass fitsBmp at the encoder's depth. Large
    // tiles are encoded by two threads, which share out the rows between them. A tile whose rows take more
    // than `bufferBytes` goes in strips of rows, each written where it lies in the file.
    TileWriter(const RowEncoder& encoder, int tileWidth, int tileHeight,
               std::size_t bufferBytes = kTileBufferBytes);

    // Whether the tiles go in strips (see saveInStrips) rather than whole (encode, then save).
    bool inStrips() const { return file_.rowsHeld() < height_; }

    // Encodes the tile whose top row is the band's first row and which shows the band's columns left to
    // right − 1, white past the picture's right edge and below the band.
    void encode(const SourceBand& band, int left, int right);

    // Writes the encoded tile to `path`; a tile without pixels gives an empty file. Raises EFCreateError
    // naming `displayName`, or EWriteError.
    void save(const std::filesystem::path& path, const std::string& displayName) const;

    // Encodes and writes the tile whose top row is picture row `top` strip by strip, from the top, each
    // strip from the rows `rows` hands over, and puts the file in place once `check` has passed after the
    // last strip. Looks at the stop request after each strip. Errors as save's. With `reducedTile`, also
    // makes the tile in the colours its file stands for there, strip by strip.
    void saveInStrips(const TileRows& rows, int top, int left, int right, const std::filesystem::path& path,
                      const std::string& displayName, const std::function<void()>& check,
                      Bitmap* reducedTile = nullptr);

    // The same tile in the colours its file stands for.
    Bitmap reduced(const SourceBand& band, int left, int right);

  private:
    void encodeRows(const SourceBand& band, int top, int left, int right, int from, int to,
                    std::uint8_t* padded);
    void encodeShared(const SourceBand& band, int top, int left, int right, int from, int to);
    void reduceRows(const SourceBand& band, int top, int left, int right, int from, int to, Bitmap& tile);
    const std::uint8_t* sourceRow(const SourceBand& band, int pictureRow, int left, int right,
                                  std::uint8_t* padded) const;

    const RowEncoder& encoder_;
    int width_;
    int height_;
    BmpFileBuffer file_;
    std::vector<std::uint8_t> white_;        // one full-colour row of white
    std::vector<std::uint8_t> whiteStored_;  // one row of white as stored values, at 1, 4 and 8 bits
    // One full-colour row each for this thread and the helper: picture pixels, then white.
    std::vector<std::uint8_t> padded_, helperPadded_;
    std::unique_ptr<HelperThread> helper_;
};

}  // namespace bmputil
