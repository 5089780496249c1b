#pragma once
// Tiles straight from the picture file: an uncompressed BMP file is read one band at a time as the tile
// loop asks for it, so that a run holds one band of the picture rather than the whole of it.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "picture/BmpReader.h"
#include "picture/Picture.h"
#include "picture/TileSource.h"
#include "support/FileBytes.h"

namespace bmputil {

// The rows of an uncompressed BMP file, band by band. 24-bit rows are handed out where they lie in the
// mapped file (bottom-up files with a negative stride), without a copy; other depths are decoded into a
// band buffer. Each band's pages of the file are given back when the next band is asked for. A file that
// cannot be mapped (too little address space left) is read band by band into a reused buffer instead. A
// file cut short while it is read raises EReadError from band or checkBand, never a fault.
class BmpFileSource final : public TileSource {
  public:
    // `info` is what readBmpInfo found in `file`, a picture without run-length compression.
    BmpFileSource(std::unique_ptr<const FileBytes> file, const BmpInfo& info);

    int width() const override { return info_.width; }
    int height() const override { return info_.height; }
    SourceBand band(int top, int count) override;
    void checkBand() const override { file_->checkIntact(); }

  private:
    const std::byte* storedRows(std::size_t from, std::size_t to);

    std::unique_ptr<const FileBytes> file_;
    BmpInfo info_;
    BmpRowDecoder decoder_;
    std::vector<std::byte> stored_;          // the band's stored rows, for a file that cannot be mapped
    std::vector<std::uint8_t> rows_;         // the decoded rows of the band, for depths other than 24 bits
    std::size_t usedFrom_ = 0, usedTo_ = 0;  // the bytes of the mapped file that the band handed out lies in
};

// Opens the picture at `path` as a tile source. An uncompressed BMP file becomes a BmpFileSource; any other
// picture (a run-length BMP, an icon, a metafile) is loaded whole as loadPicture loads it. A file that
// loadPicture refuses is refused here with the same error and message.
std::unique_ptr<TileSource> openTileSource(const std::string& path);

// Told how many of the picture's rows are in memory, after each band; it may throw to stop the load.
using LoadProgress = std::function<void(int rowsDone, int rowCount)>;

// Loads the picture at `path` as loadPicture does (the same picture, the same errors), but an uncompressed
// BMP file goes band by band: progress is reported after each band, and the band's pages of the file are
// given back once copied, so that the load holds the new picture and little more.
Picture loadPictureInBands(const std::string& path, const LoadProgress& progress);

}  // namespace bmputil
