#include "picture/BmpFileSource.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "picture/Bitmap.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

// A picture loaded whole, kept by the source that hands out its rows.
class LoadedSource final : public TileSource {
  public:
    explicit LoadedSource(Picture picture) : picture_(std::move(picture)), source_(picture_) {}
    int width() const override { return source_.width(); }
    int height() const override { return source_.height(); }
    SourceBand band(int top, int count) override { return source_.band(top, count); }
    void checkBand() const override {}  // read whole before the first band

  private:
    Picture picture_;
    PictureSource source_;
};

// Rows copied between two reports of a banded load: a few megabytes of a wide picture.
constexpr int kLoadBandRows = 64;

}  // namespace

BmpFileSource::BmpFileSource(std::unique_ptr<const FileBytes> file, const BmpInfo& info)
    : file_(std::move(file)), info_(info), decoder_(info) {}

SourceBand BmpFileSource::band(int top, int count) {
    file_->release(usedFrom_, usedTo_);
    usedFrom_ = usedTo_ = 0;
    if (count <= 0) return SourceBand{top, 0, nullptr, 0};
    // The stored rows of a band lie together in the file, its last row first in a bottom-up file.
    const std::size_t stride = info_.rowStride;
    const std::size_t from = bmpRowOffset(info_, info_.topDown ? top : top + count - 1);
    const std::size_t to = from + stride * static_cast<std::size_t>(count);
    const std::byte* rows = storedRows(from, to);
    const std::byte* topRow = rows + (info_.topDown ? 0 : stride * static_cast<std::size_t>(count - 1));
    const auto step =
        info_.topDown ? static_cast<std::ptrdiff_t>(stride) : -static_cast<std::ptrdiff_t>(stride);
    if (info_.bitsPerPixel == 24) {
        if (rows != stored_.data()) usedFrom_ = from, usedTo_ = to;
        return SourceBand{top, count, reinterpret_cast<const std::uint8_t*>(topRow), step};
    }
    const std::size_t decodedStride = rowStride(info_.width, 24);
    rows_.resize(decodedStride * static_cast<std::size_t>(count));
    for (int y = 0; y < count; ++y) {
        decoder_.decode(topRow + y * step, rows_.data() + static_cast<std::size_t>(y) * decodedStride);
        if (y % 1024 == 1023) throwIfStopRequested();  // a band of a large picture takes seconds
    }
    file_->release(from, to);
    file_->checkIntact();
    return SourceBand{top, count, rows_.data(), static_cast<std::ptrdiff_t>(decodedStride)};
}

// The stored bytes [from, to): where they lie in the mapped file, or, for a file that cannot be mapped,
// read into the band buffer that the next band reuses.
const std::byte* BmpFileSource::storedRows(std::size_t from, std::size_t to) {
    const std::span<const std::byte> mapped = file_->mapped();
    if (!mapped.empty()) {
        file_->prefetch(from, to);
        return mapped.data() + from;
    }
    stored_.resize(to - from);
    file_->readAt(from, stored_);
    return stored_.data();
}

std::unique_ptr<TileSource> openTileSource(const std::string& path) {
    if (pictureKindOfFile(path) != PictureKind::Bitmap)
        return std::make_unique<LoadedSource>(loadPicture(path));
    auto file = std::make_unique<const FileBytes>(path);
    // By position: nothing is mapped for a file refused here.
    const BmpInfo info = [&] {
        try {
            return readBmpInfo(*file);
        } catch (const EInvalidGraphic& error) {
            throw error.inFile(path);
        }
    }();
    if (!isRunLength(info.compression)) return std::make_unique<BmpFileSource>(std::move(file), info);
    // A run-length row cannot be found without decoding every row before it: the picture is decoded whole.
    Picture picture = [&] {
        try {
            return Picture(readBmp(file->bytes()));
        } catch (const EInvalidGraphic& error) {
            throw error.inFile(path);
        }
    }();
    file->checkIntact();
    return std::make_unique<LoadedSource>(std::move(picture));
}

Picture loadPictureInBands(const std::string& path, const LoadProgress& progress) {
    if (pictureKindOfFile(path) != PictureKind::Bitmap) return loadPicture(path);
    auto file = std::make_unique<const FileBytes>(path);
    const BmpInfo info = [&] {
        try {
            return readBmpInfo(file->bytes(), file->bytes().size());
        } catch (const EInvalidGraphic& error) {
            throw error.inFile(path);
        }
    }();
    if (isRunLength(info.compression)) {
        try {
            return Picture(readBmp(file->bytes()));
        } catch (const EInvalidGraphic& error) {
            throw error.inFile(path);
        }
    }
    BmpFileSource source(std::move(file), info);
    Bitmap bitmap(info.width, info.height);
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(info.width);
    for (int top = 0; top < info.height; top += kLoadBandRows) {
        const SourceBand band = source.band(top, std::min(kLoadBandRows, info.height - top));
        for (int y = band.top; y < band.top + band.count; ++y)
            std::memcpy(bitmap.row(y), band.row(y), rowBytes);
        source.checkBand();  // 24-bit rows were copied straight from the mapped file
        if (progress) progress(band.top + band.count, info.height);
    }
    return Picture(std::move(bitmap));
}

}  // namespace bmputil
