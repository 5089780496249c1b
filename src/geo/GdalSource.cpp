#include "geo/GdalSource.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <cpl_vsi.h>

#include "geo/BandReader.h"
#include "geo/Gdal.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

class GdalSource final : public TileSource {
  public:
    GdalSource(Dataset dataset, const std::string& name)
        : dataset_(std::move(dataset)), reader_(dataset_.get(), name) {}

    int width() const override { return reader_.width(); }
    int height() const override { return reader_.height(); }

    SourceBand band(int top, int count) override {
        if (count <= 0) return SourceBand{top, 0, nullptr, 0};
        const std::size_t stride = static_cast<std::size_t>(reader_.width()) * 3;
        rows_.resize(stride * static_cast<std::size_t>(count));
        rows_.shrink_to_fit();  // the last band of tiles can be shorter; the buffer then shrinks with it
        reader_.read(top, count, rows_.data(), static_cast<std::ptrdiff_t>(stride));
        return SourceBand{top, count, rows_.data(), static_cast<std::ptrdiff_t>(stride)};
    }

  private:
    Dataset dataset_;
    BandReader reader_;
    std::vector<std::uint8_t> rows_;
};

// The last bytes of a file, up to `count`, and its size.
struct FileTail {
    std::uint64_t size = 0;
    std::string bytes;
};

FileTail tailOf(const std::string& path, std::size_t count) {
    FileTail tail;
    VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
    if (file == nullptr) return tail;
    VSIFSeekL(file, 0, SEEK_END);
    tail.size = VSIFTellL(file);
    const std::uint64_t from = tail.size > count ? tail.size - count : 0;
    tail.bytes.resize(static_cast<std::size_t>(tail.size - from));
    VSIFSeekL(file, from, SEEK_SET);
    tail.bytes.resize(VSIFReadL(tail.bytes.data(), 1, tail.bytes.size(), file));
    VSIFCloseL(file);
    return tail;
}

// Whether every block of a TIFF file lies inside the file.
bool tiffBlocksInside(GDALDatasetH dataset, std::uint64_t size) {
    for (int b = 1; b <= GDALGetRasterCount(dataset); ++b) {
        GDALRasterBandH band = GDALGetRasterBand(dataset, b);
        int blockWidth = 0, blockHeight = 0;
        GDALGetBlockSize(band, &blockWidth, &blockHeight);
        const int across = (GDALGetRasterXSize(dataset) + blockWidth - 1) / std::max(blockWidth, 1);
        const int down = (GDALGetRasterYSize(dataset) + blockHeight - 1) / std::max(blockHeight, 1);
        for (int y = 0; y < down; ++y)
            for (int x = 0; x < across; ++x) {
                const std::string block = std::to_string(x) + "_" + std::to_string(y);
                const char* offset = GDALGetMetadataItem(band, ("BLOCK_OFFSET_" + block).c_str(), "TIFF");
                const char* bytes = GDALGetMetadataItem(band, ("BLOCK_SIZE_" + block).c_str(), "TIFF");
                if (offset != nullptr && bytes != nullptr &&
                    std::strtoull(offset, nullptr, 10) + std::strtoull(bytes, nullptr, 10) > size)
                    return false;
            }
    }
    return true;
}

// GDAL decodes these formats front to back and finds out that a file is cut short only when it gets there,
// after the tiles above have been written. Their ends are looked at before the first tile instead.
bool cutShort(const std::string& path, GDALDatasetH dataset) {
    const std::string driver = GDALGetDescription(GDALGetDatasetDriver(dataset));
    const FileTail tail = tailOf(path, 1024);
    const std::string_view bytes = tail.bytes;
    if (driver == "PNG") return bytes.size() < 8 || bytes.substr(bytes.size() - 8, 4) != "IEND";
    if (driver == "JPEG" || driver == "JP2OpenJPEG") return bytes.find("\xFF\xD9") == std::string_view::npos;
    if (driver == "GIF") return bytes.empty() || bytes.back() != ';';
    if (driver == "GTiff") return !tiffBlocksInside(dataset, tail.size);
    return false;
}

}  // namespace

std::unique_ptr<TileSource> openGdalSource(const std::string& path) {
    Dataset dataset = openRaster(path);
    {
        const GdalErrorTrap trap;
        if (cutShort(path, dataset.get())) throw EPictureRead::cutShort(path);
    }
    return std::make_unique<GdalSource>(std::move(dataset), path);
}

Bitmap loadGdalBitmap(const std::string& path) {
    const Dataset dataset = openRaster(path);
    BandReader reader(dataset.get(), path);
    Bitmap bitmap(reader.width(), reader.height());
    reader.read(0, reader.height(), bitmap.data(), static_cast<std::ptrdiff_t>(bitmap.stride()));
    return bitmap;
}

}  // namespace bmputil
