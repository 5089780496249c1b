#include "picture/BmpFileSource.h"

#include <utility>

#include "picture/Bitmap.h"

namespace bmputil {
namespace {

// A picture loaded whole, kept by the source that hands out its rows.
class LoadedSource final : public TileSource {
  public:
    explicit LoadedSource(Picture picture) : picture_(std::move(picture)), source_(picture_) {}
    int width() const override { return source_.width(); }
    int height() const override { return source_.height(); }
    SourceBand band(int top, int count) override { return source_.band(top, count); }

  private:
    Picture picture_;
    PictureSource source_;
};

bool runLength(const BmpInfo& info) {
    return info.compression == BmpCompression::Rle8 || info.compression == BmpCompression::Rle4;
}

}  // namespace

BmpFileSource::BmpFileSource(std::unique_ptr<const FileBytes> file, const BmpInfo& info)
    : file_(std::move(file)), info_(info), decoder_(info) {}

SourceBand BmpFileSource::band(int top, int count) {
    file_->release(usedFrom_, usedTo_);
    usedFrom_ = usedTo_ = 0;
    if (count <= 0) return SourceBand{top, 0, nullptr, 0};
    // The stored rows of a band lie together in the file, its last row first in a bottom-up file.
    const std::size_t from = bmpRowOffset(info_, info_.topDown ? top : top + count - 1);
    const std::size_t to = from + info_.rowStride * static_cast<std::size_t>(count);
    file_->prefetch(from, to);
    if (info_.bitsPerPixel == 24) {
        usedFrom_ = from, usedTo_ = to;
        const auto stride = static_cast<std::ptrdiff_t>(info_.rowStride);
        const auto* first = reinterpret_cast<const std::uint8_t*>(stored(top));
        return SourceBand{top, count, first, info_.topDown ? stride : -stride};
    }
    const std::size_t stride = rowStride(info_.width, 24);
    rows_.resize(stride * static_cast<std::size_t>(count));
    for (int y = 0; y < count; ++y)
        decoder_.decode(stored(top + y), rows_.data() + static_cast<std::size_t>(y) * stride);
    file_->release(from, to);
    file_->checkIntact();
    return SourceBand{top, count, rows_.data(), static_cast<std::ptrdiff_t>(stride)};
}

const std::byte* BmpFileSource::stored(int y) const {
    return file_->bytes().data() + bmpRowOffset(info_, y);
}

std::unique_ptr<TileSource> openTileSource(const std::string& path) {
    if (pictureKindOf(pictureExtension(path)) != PictureKind::Bitmap)
        return std::make_unique<LoadedSource>(loadPicture(path));
    auto file = std::make_unique<const FileBytes>(path);
    const BmpInfo info = readBmpInfo(*file);  // by position: nothing is mapped for a file refused here
    if (!runLength(info)) return std::make_unique<BmpFileSource>(std::move(file), info);
    // A run-length row cannot be found without decoding every row before it: the picture is decoded whole.
    Picture picture(readBmp(file->bytes()));
    file->checkIntact();
    return std::make_unique<LoadedSource>(std::move(picture));
}

}  // namespace bmputil
