#pragma once
// The tile files of one run. Each tile is encoded into one reused buffer, headers first and then the pixel
// rows bottom-up, straight from the source rows, and written with one write.

#include <cstdint>
#include <filesystem>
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

class TileWriter {
  public:
    // `encoder` must outlive the writer. The tile size must pass fitsBmp at the encoder's depth. Large
    // tiles are encoded by two threads, which share out the rows between them.
    TileWriter(const RowEncoder& encoder, int tileWidth, int tileHeight);

    // Encodes the tile whose top row is the band's first row and which shows the band's columns left to
    // right − 1, white past the picture's right edge and below the band.
    void encode(const SourceBand& band, int left, int right);

    // Writes the encoded tile to `path`; a tile without pixels gives an empty file. Raises EFCreateError
    // naming `displayName`, or EWriteError.
    void save(const std::filesystem::path& path, const std::string& displayName) const;

    // The same tile in the colours its file stands for.
    Bitmap reduced(const SourceBand& band, int left, int right);

  private:
    void encodeRows(const SourceBand& band, int left, int right, int from, int to, std::uint8_t* padded);
    const std::uint8_t* sourceRow(const SourceBand& band, int y, int left, int right,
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
