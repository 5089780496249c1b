/*
 * Wraps an opened GDAL dataset as a tile source that hands out one band of rows at a time.
 * BandReader turns the dataset's samples into rows of three bytes per pixel, written into a buffer
 * the source keeps and reuses for each band. The three factories differ only in whether a file is
 * opened and checked, and whether a second dataset must outlive the one read. loadGdalBitmap reads
 * every row at once into a Bitmap.
 */
#include "geo/GdalSource.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "geo/BandReader.h"
#include "geo/CutShort.h"
#include "geo/Gdal.h"
#include "geo/GdalView.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

class GdalSource final : public TileSource {
  public:
    // The members are set up in their declared order: dataset_ is moved in before reader_ takes
    // its handle, and underneath_, declared first, is destroyed after both.
    GdalSource(Dataset dataset, const std::string& name, Dataset underneath = {})
        : underneath_(std::move(underneath)),
          dataset_(std::move(dataset)),
          reader_(dataset_.get(), name, underneath_.get()) {}

    int width() const override { return reader_.width(); }
    int height() const override { return reader_.height(); }

    SourceBand band(int top, int count) override {
        // Nothing is read for an empty or negative count; the band carries no rows.
        if (count <= 0) return SourceBand{top, 0, nullptr, 0};
        // Three bytes per pixel: a picture 1000 pixels wide asked for 16 rows needs 48000 bytes,
        // and the returned pointer stays valid only until the next call.
        const std::size_t stride = static_cast<std::size_t>(reader_.width()) * 3;
        rows_.resize(stride * static_cast<std::size_t>(count));
        rows_.shrink_to_fit();  // the last band of tiles can be shorter; the buffer then shrinks with it
        reader_.read(top, count, rows_.data(), static_cast<std::ptrdiff_t>(stride));
        return SourceBand{top, count, rows_.data(), static_cast<std::ptrdiff_t>(stride)};
    }

    void checkBand() const override {}  // GDAL's read errors are raised by band itself

  private:
    Dataset underneath_;  // what dataset_ reads, when it is a view of another; closed after it
    Dataset dataset_;
    BandReader reader_;
    std::vector<std::uint8_t> rows_;
};

}  // namespace

std::unique_ptr<TileSource> openGdalSource(const std::string& path) {
    Dataset dataset = openRaster(path);
    checkBacked(path, dataset.get());
    return std::make_unique<GdalSource>(std::move(dataset), path);
}

std::unique_ptr<TileSource> gdalViewSource(Dataset source, Dataset view, const std::string& name) {
    return std::make_unique<GdalSource>(std::move(view), name, std::move(source));
}

std::unique_ptr<TileSource> gdalSourceOf(Dataset dataset, const std::string& name) {
    return std::make_unique<GdalSource>(std::move(dataset), name);
}

Bitmap loadGdalBitmap(const std::string& path) {
    const Dataset dataset = openRaster(path);
    checkBacked(path, dataset.get());
    BandReader reader(dataset.get(), path);
    Bitmap bitmap(reader.width(), reader.height());
    reader.read(0, reader.height(), bitmap.data(), static_cast<std::ptrdiff_t>(bitmap.stride()));
    return bitmap;
}

}  // namespace bmputil
