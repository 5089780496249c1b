#include "mapgen/TileWriter.h"

#include <algorithm>
#include <cstring>
#include <span>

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
// Rows encoded between two looks at the stop request: a few milliseconds of the widest tiles.
constexpr int kRowsBetweenStopChecks = 16;

}  // namespace

TileWriter::TileWriter(const RowEncoder& encoder, int tileWidth, int tileHeight, std::size_t bufferBytes)
    : encoder_(encoder), width_(tileWidth), height_(tileHeight) {
    if (width_ <= 0 || height_ <= 0) return;  // nothing to encode: the files stay empty
    // The headers are the same for every tile of the run, so they are made once and the pixel rows after
    // them are overwritten tile by tile.
    const std::size_t stride = rowStride(width_, bitsPerPixel(encoder.depth()));
    const auto rowsHeld = static_cast<int>(std::clamp<std::size_t>(bufferBytes / stride, 1, height_));
    file_ = BmpFileBuffer(encoder.depth(), width_, height_, encoder.table(), rowsHeld);
    white_.assign(static_cast<std::size_t>(width_) * kBytesPerPixel, kWhite);
    if (encoder.depth() == TileDepth::Mono1 || encoder.depth() == TileDepth::Pal4 ||
        encoder.depth() == TileDepth::Pal8) {
        const std::uint8_t white[kBytesPerPixel] = {kWhite, kWhite, kWhite};
        whiteStored_.assign(static_cast<std::size_t>(width_), encoder.storedValue(white));
    }
    padded_ = white_;
    if (std::int64_t{width_} * height_ >= kPixelsWorthSplitting) {
        helperPadded_ = white_;
        helper_ = startHelperThread();
    }
}

// The pixels of the tile's row at `pictureRow`, as the band holds them (full colour, or stored values):
// straight from the source when the tile shows a whole row of it, else the picture's part followed by white,
// made in `padded`. Rows past the band's end lie below the picture: white.
const std::uint8_t* TileWriter::sourceRow(const SourceBand& band, int pictureRow, int left, int right,
                                          std::uint8_t* padded) const {
    const std::vector<std::uint8_t>& white = band.stored ? whiteStored_ : white_;
    const std::size_t pixelBytes = band.stored ? 1 : kBytesPerPixel;
    const int shown = std::min(right - left, width_);
    if (pictureRow >= band.top + band.count || shown <= 0) return white.data();
    const std::uint8_t* pixels = band.row(pictureRow) + static_cast<std::size_t>(left) * pixelBytes;
    if (shown == width_) return pixels;
    const std::size_t bytes = static_cast<std::size_t>(shown) * pixelBytes;
    std::memcpy(padded, pixels, bytes);
    std::copy(white.begin() + static_cast<std::ptrdiff_t>(bytes), white.end(), padded + bytes);
    return padded;
}

// Tile rows from to to − 1 of the tile whose top row is picture row `top`.
void TileWriter::encodeRows(const SourceBand& band, int top, int left, int right, int from, int to,
                            std::uint8_t* padded) {
    for (int y = from; y < to; ++y) {
        // A row of a large tile takes a while; a stop is answered within a few of them.
        if ((y - from) % kRowsBetweenStopChecks == 0) throwIfStopRequested();
        const std::uint8_t* row = sourceRow(band, top + y, left, right, padded);
        if (band.stored)
            encoder_.encodeStored(row, width_, file_.row(y));
        else
            encoder_.encode(row, width_, file_.row(y));
    }
}

void TileWriter::encodeShared(const SourceBand& band, int top, int left, int right, int from, int to) {
    shareWork(helper_.get(), to - from, kRowsPerPiece, [&](int pieceFrom, int pieceTo, int worker) {
        encodeRows(band, top, left, right, from + pieceFrom, from + pieceTo,
                   worker == 0 ? padded_.data() : helperPadded_.data());
    });
}

void TileWriter::encode(const SourceBand& band, int left, int right) {
    encodeShared(band, band.top, left, right, 0, height_);
}

void TileWriter::save(const std::filesystem::path& path, const std::string& displayName) const {
    OutputFile file(path, displayName);
    if (!file_.bytes().empty()) file.write(std::span<const std::uint8_t>(file_.bytes()));
    file.commit();
}

void TileWriter::saveInStrips(const TileRows& rows, int top, int left, int right,
                              const std::filesystem::path& path, const std::string& displayName,
                              const std::function<void()>& check, Bitmap* reducedTile) {
    if (reducedTile != nullptr) *reducedTile = Bitmap(width_, height_);
    OutputFile file(path, displayName);
    file.writeAt(0, std::as_bytes(file_.headers()));
    for (int first = 0; first < height_; first += file_.rowsHeld()) {
        const int count = std::min(file_.rowsHeld(), height_ - first);
        const SourceBand band = rows(first, count);
        file_.holdRows(first);
        encodeShared(band, top, left, right, first, first + count);
        if (reducedTile != nullptr) reduceRows(band, top, left, right, first, first + count, *reducedTile);
        // The file stores its rows bottom-up, so the strips fill it from its end towards its headers.
        file.writeAt(file_.stripOffset(first, count), std::as_bytes(file_.strip(first, count)));
        throwIfStopRequested();
    }
    check();
    file.commit();
}

void TileWriter::reduceRows(const SourceBand& band, int top, int left, int right, int from, int to,
                            Bitmap& tile) {
    for (int y = from; y < to; ++y) {
        const std::uint8_t* row = sourceRow(band, top + y, left, right, padded_.data());
        if (band.stored)
            encoder_.reduceStored(row, width_, tile.row(y));
        else
            encoder_.reduce(row, width_, tile.row(y));
    }
}

Bitmap TileWriter::reduced(const SourceBand& band, int left, int right) {
    if (width_ <= 0 || height_ <= 0) return Bitmap();
    Bitmap tile(width_, height_);
    reduceRows(band, band.top, left, right, 0, height_, tile);
    return tile;
}

}  // namespace bmputil
