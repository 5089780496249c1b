#include "mapgen/TileWriter.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <system_error>

#include "picture/BmpWriter.h"
#include "support/OutputFile.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

constexpr std::uint8_t kWhite = 0xFF;
constexpr std::size_t kBytesPerPixel = 3;
// Below this many pixels a tile is encoded faster than a second thread can be woken and waited for.
constexpr std::int64_t kPixelsWorthSplitting = std::int64_t{1} << 16;
// Rows the two threads take at a time: small enough that neither waits long for the other.
constexpr int kRowsPerPiece = 32;

// The helper only speeds the work up: one that cannot be started (no thread or no memory for its stack
// left to the process) leaves the work to the calling thread.
std::unique_ptr<HelperThread> startHelper() {
    try {
        return std::make_unique<HelperThread>();
    } catch (const std::system_error&) {
        return nullptr;
    }
}

}  // namespace

TileWriter::TileWriter(const RowEncoder& encoder, int tileWidth, int tileHeight)
    : encoder_(encoder), width_(tileWidth), height_(tileHeight) {
    if (width_ <= 0 || height_ <= 0) return;  // nothing to encode: the files stay empty
    // The headers are the same for every tile of the run, so they are made once and the pixel rows after
    // them are overwritten tile by tile.
    file_ = BmpFileBuffer(encoder.depth(), width_, height_, encoder.table());
    white_.assign(static_cast<std::size_t>(width_) * kBytesPerPixel, kWhite);
    if (encoder.depth() == TileDepth::Mono1 || encoder.depth() == TileDepth::Pal4 ||
        encoder.depth() == TileDepth::Pal8) {
        const std::uint8_t white[kBytesPerPixel] = {kWhite, kWhite, kWhite};
        whiteStored_.assign(static_cast<std::size_t>(width_), encoder.storedValue(white));
    }
    padded_ = white_;
    if (std::int64_t{width_} * height_ >= kPixelsWorthSplitting && HelperThread::worthwhile()) {
        helperPadded_ = white_;
        helper_ = startHelper();
    }
}

// The pixels of tile row y, as the band holds them (full colour, or stored values): straight from the
// source when the tile shows a whole row of it, else the picture's part followed by white, made in `padded`.
const std::uint8_t* TileWriter::sourceRow(const SourceBand& band, int y, int left, int right,
                                          std::uint8_t* padded) const {
    const std::vector<std::uint8_t>& white = band.stored ? whiteStored_ : white_;
    const std::size_t pixelBytes = band.stored ? 1 : kBytesPerPixel;
    const int shown = std::min(right - left, width_);
    if (y >= band.count || shown <= 0) return white.data();
    const std::uint8_t* pixels = band.row(band.top + y) + static_cast<std::size_t>(left) * pixelBytes;
    if (shown == width_) return pixels;
    const std::size_t bytes = static_cast<std::size_t>(shown) * pixelBytes;
    std::memcpy(padded, pixels, bytes);
    std::copy(white.begin() + static_cast<std::ptrdiff_t>(bytes), white.end(), padded + bytes);
    return padded;
}

void TileWriter::encodeRows(const SourceBand& band, int left, int right, int from, int to,
                            std::uint8_t* padded) {
    throwIfStopRequested();  // a tile of a large picture takes seconds; its rows go a few at a time
    for (int y = from; y < to; ++y) {
        const std::uint8_t* row = sourceRow(band, y, left, right, padded);
        if (band.stored)
            encoder_.encodeStored(row, width_, file_.row(y));
        else
            encoder_.encode(row, width_, file_.row(y));
    }
}

void TileWriter::encode(const SourceBand& band, int left, int right) {
    shareWork(helper_.get(), height_, kRowsPerPiece, [&](int from, int to, int worker) {
        encodeRows(band, left, right, from, to, worker == 0 ? padded_.data() : helperPadded_.data());
    });
}

void TileWriter::save(const std::filesystem::path& path, const std::string& displayName) const {
    OutputFile file(path, displayName);
    if (!file_.bytes().empty()) file.write(std::span<const std::uint8_t>(file_.bytes()));
    file.commit();
}

Bitmap TileWriter::reduced(const SourceBand& band, int left, int right) {
    if (width_ <= 0 || height_ <= 0) return Bitmap();
    Bitmap tile(width_, height_);
    for (int y = 0; y < tile.height(); ++y) {
        const std::uint8_t* row = sourceRow(band, y, left, right, padded_.data());
        if (band.stored)
            encoder_.reduceStored(row, width_, tile.row(y));
        else
            encoder_.reduce(row, width_, tile.row(y));
    }
    return tile;
}

}  // namespace bmputil
