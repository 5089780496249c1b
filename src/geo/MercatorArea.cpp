/*
 * Cuts a longitude and latitude rectangle out of a grid of cached Web Mercator tiles and resamples
 * it bilinearly to a given pixel size, serving it as a TileSource a band of rows at a time. The
 * constructor works out, once for each output column and row, the two source pixels and the weight
 * between them. band holds only the tile rows its rows touch, decodes the missing tiles in
 * parallel, and then resamples its rows in parallel. Tiles without a file stay white. Rows asked
 * for top to bottom reuse the strips already held; others decode them again.
 */
#include "geo/MercatorArea.h"

#include <cpl_vsi.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <map>
#include <thread>
#include <utility>

#include "geo/CacheFiles.h"
#include "geo/Gdal.h"
#include "geo/TileHeader.h"
#include "geo/WebMercator.h"
#include "picture/Rgb.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// Where one output pixel reads: the first of two neighbouring source pixels and the second one's weight.
struct Tap {
    // Indices into the whole grid's pixels across (for columns) or down (for rows); weight is
    // second's share, from 0 to below 1.
    int first = 0, second = 0;
    float weight = 0;
};

// The taps of a bilinear sample at source coordinate `at` (pixel edges at whole numbers) among `count`
// pixels; outside the outer pixel centres the outer pixel is repeated.
Tap tapAt(double at, int count) {
    const double centre = at - 0.5;
    // At 10.2 the centre is 9.7, giving first 9, second 10 and weight 0.7.
    const double first = std::floor(centre);
    Tap tap;
    tap.first = static_cast<int>(std::clamp(first, 0.0, static_cast<double>(count - 1)));
    tap.second = static_cast<int>(std::clamp(first + 1.0, 0.0, static_cast<double>(count - 1)));
    // The weight comes from the unclamped first. At 0.3 the centre is -0.2, both taps clamp to 0,
    // and the weight no longer matters.
    tap.weight = static_cast<float>(centre - first);
    return tap;
}

// The bytes of the cached tile `path`, checked by their header to be a picture `size` pixels square (any
// size up to kMaxTilePixels when `size` is 0); the GDAL driver that decodes it through `decoder`.
std::string tileBytes(const std::string& root, const std::string& path, int size, const char*& decoder) {
    // A file that is missing, unreadable or over kMaxTileBytes gives nullopt.
    const std::optional<CacheFileBytes> file = readCacheFile(root, path, kMaxTileBytes);
    if (!file) throw ETiles::damagedTile(path, "not a file of at most 4 MB");
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(file->bytes.data());
    const std::optional<TileShape> shape = tileShape({bytes, file->bytes.size()});
    if (!shape || !shape->whole) throw ETiles::damagedTile(path, "cut short, or not a picture");
    // size 0 is the probe from mercatorArea, which accepts any square up to kMaxTilePixels. After
    // it, every tile must match the first.
    if (shape->width != shape->height || shape->width > kMaxTilePixels || shape->width < 1 ||
        (size != 0 && shape->width != size))
        throw EPictureRead::cannotDecode(path, "the tiles are not squares of one size");
    decoder = shape->decoder;
    return file->bytes;
}

// One tile's pixels as blue, green, red over white into `to` (stride `stride`), `size` pixels square. The
// tile is read once, checked by its header, and decoded from memory.
void decodeTile(const std::string& root, const std::string& path, int size, std::uint8_t* to,
                std::ptrdiff_t stride) {
    const char* decoder = "";
    std::string bytes = tileBytes(root, path, size, decoder);
    // Named per thread, so the parallel decodes in holdStrips do not clash.
    const std::string scratch =
        "/vsimem/bmputil-decode-" + std::to_string(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    // FALSE leaves ownership with bytes, so the buffer must outlive the dataset opened on it.
    VSILFILE* file = VSIFileFromMemBuffer(scratch.c_str(), reinterpret_cast<GByte*>(bytes.data()),
                                          static_cast<vsi_l_offset>(bytes.size()), FALSE);
    if (file == nullptr) throw ETiles::damagedTile(path, "cannot hold it in memory");
    // Opening the handle creates the file; closing it at once leaves the file in /vsimem for
    // GDALOpenEx.
    VSIFCloseL(file);
    struct Unlink {
        const std::string& name;
        ~Unlink() { VSIUnlink(name.c_str()); }
    } unlink{scratch};
    // Only the driver the header named is tried.
    const char* const drivers[] = {decoder, nullptr};
    const GdalErrorAndDataWarningTrap trap;
    GDALDatasetH opened =
        GDALOpenEx(scratch.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY, drivers, nullptr, nullptr);
    if (opened == nullptr) throw ETiles::damagedTile(path, trap.reason("not a picture"));
    const Dataset tile(opened);
    GDALDatasetH dataset = tile.get();
    if (GDALGetRasterXSize(dataset) != size || GDALGetRasterYSize(dataset) != size)
        throw EPictureRead::cannotDecode(path, "the tiles are not squares of one size");
    const int bands = GDALGetRasterCount(dataset);
    const auto samples = static_cast<std::size_t>(size) * static_cast<std::size_t>(size);
    // Four bytes per pixel, all 255 at first, so any byte no band fills stays opaque white.
    std::vector<std::uint8_t> pixels(samples * 4, 255);
    GDALColorTableH table = bands == 1 ? GDALGetRasterColorTable(GDALGetRasterBand(dataset, 1)) : nullptr;
    // A one-band tile with a colour table is read as its index only; otherwise up to four bands
    // are read.
    const int read = table != nullptr ? 1 : std::min(bands, 4);
    if (bands < 1 || bands > 4 ||
        GDALDatasetRasterIO(dataset, GF_Read, 0, 0, size, size, pixels.data(), size, size, GDT_Byte, read,
                            nullptr, 4, static_cast<GSpacing>(size) * 4, 1) != CE_None ||
        trap.failed())
        throw ETiles::damagedTile(path, trap.reason("the tile cannot be read"));
    for (int y = 0; y < size; ++y) {
        const std::uint8_t* in =
            pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(size) * 4;
        std::uint8_t* out = to + y * stride;
        for (int x = 0; x < size; ++x, in += 4, out += 3) {
            unsigned red = in[0], green = in[1], blue = in[2], alpha = in[3];
            if (table != nullptr) {
                const GDALColorEntry* entry = GDALGetColorEntry(table, in[0]);
                // An index with no entry gives opaque black.
                red = entry ? static_cast<unsigned>(entry->c1) : 0u;
                green = entry ? static_cast<unsigned>(entry->c2) : 0u;
                blue = entry ? static_cast<unsigned>(entry->c3) : 0u;
                alpha = entry ? static_cast<unsigned>(entry->c4) : 255u;
            } else if (read <= 2) {
                // One band is grey, two are grey and alpha.
                alpha = read == 2 ? in[1] : 255u;
                green = blue = red;
            } else if (read == 3) {
                // Three bands are RGB, without alpha.
                alpha = 255u;
            }
            if (alpha == 255u) {
                // Written as blue, green, red; a pixel that is not opaque is blended over white by
                // overWhite.
                out[0] = static_cast<std::uint8_t>(blue), out[1] = static_cast<std::uint8_t>(green);
                out[2] = static_cast<std::uint8_t>(red);
            } else {
                out[0] = overWhite(blue, alpha), out[1] = overWhite(green, alpha),
                out[2] = overWhite(red, alpha);
            }
        }
    }
}

// Runs work(part) for part 0 to parts − 1, each on a thread of its own, the first on this one; raises the
// first error any of them met.
template <typename Work>
void onEveryCore(int parts, const Work& work) {
    // One slot per part, so no two threads write the same slot.
    std::vector<std::exception_ptr> errors(static_cast<std::size_t>(parts));
    const auto guarded = [&](int part) {
        try {
            work(part);
        } catch (...) {
            errors[static_cast<std::size_t>(part)] = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    for (int part = 1; part < parts; ++part) threads.emplace_back(guarded, part);
    guarded(0);
    // All threads are joined before any error is rethrown, so none outlives the references work
    // holds. The lowest part's error is the one raised.
    for (std::thread& thread : threads) thread.join();
    for (const std::exception_ptr& error : errors)
        if (error) std::rethrow_exception(error);
}

class MercatorAreaSource final : public TileSource {
  public:
    MercatorAreaSource(MercatorTiles tiles, const Edges& area, int width, int height, int size)
        : tiles_(std::move(tiles)),
          width_(width),
          height_(height),
          size_(size),
          cores_(static_cast<int>(std::clamp(std::thread::hardware_concurrency(), 1u, 8u))) {
        const double world = worldPixels(tiles_.zoom);
        // Tiles twice the level's tile size give a scale of 2.
        const double scale = static_cast<double>(size_) / kTilePixels;  // source pixels per level pixel
        const int across = tiles_.columns * size_, down = tiles_.rows * size_;
        for (int i = 0; i < width_; ++i) {
            // The centre of output column i, spaced evenly in longitude.
            const double lon = area.left + (i + 0.5) * (area.right - area.left) / width_;
            // The level pixel from columnOf, shifted so that the left edge of tile x0 is 0, then
            // scaled to the tiles' own pixels.
            const double x = (columnOf(lon, world) - double{kTilePixels} * tiles_.x0) * scale;
            columns_.push_back(tapAt(x, across));
        }
        for (int j = 0; j < height_; ++j) {
            // The centre of output row j is evenly spaced in latitude. rowOf is not linear in
            // latitude, so the source rows follow the Mercator stretch.
            const double lat = area.top - (j + 0.5) * (area.top - area.bottom) / height_;
            const double y = (rowOf(lat, world) - double{kTilePixels} * tiles_.y0) * scale;
            rows_.push_back(tapAt(y, down));
        }
        // One row across every tile column of the grid, 3 bytes per pixel.
        stripStride_ = static_cast<std::ptrdiff_t>(across) * 3;
    }

    int width() const override { return width_; }
    int height() const override { return height_; }

    SourceBand band(int top, int count) override {
        const std::ptrdiff_t stride = static_cast<std::ptrdiff_t>(width_) * 3;
        if (count <= 0) return SourceBand{top, 0, nullptr, stride};
        // Grows only, and is reused from band to band; the pointer returned holds until the next
        // call.
        if (out_.size() < static_cast<std::size_t>(stride) * static_cast<std::size_t>(count))
            out_.resize(static_cast<std::size_t>(stride) * static_cast<std::size_t>(count));
        // Spans the tile rows from the first row's upper tap to the last row's lower tap. With
        // 256-pixel tiles and source rows 300 to 560, tile rows 1 and 2 are held.
        holdStrips(rows_[static_cast<std::size_t>(top)].first / size_,
                   rows_[static_cast<std::size_t>(top + count - 1)].second / size_);
        onEveryCore(std::min(cores_, count), [&](int part) {
            const int parts = std::min(cores_, count);
            std::vector<float> blended(static_cast<std::size_t>(stripStride_));
            // Splits the rows evenly: 10 rows on 4 parts give 0–1, 2–4, 5–6 and 7–9. Each part
            // writes only its own rows of out_ and only reads strips_.
            for (int j = top + count * part / parts; j < top + count * (part + 1) / parts; ++j)
                resampleRow(j, blended, out_.data() + static_cast<std::ptrdiff_t>(j - top) * stride);
        });
        return SourceBand{top, count, out_.data(), stride};
    }

    void checkBand() const override {}  // a tile that cannot be read raises its error in band

  private:
    // Output row j: the two source rows blended by the row's weight, then each column's two pixels by the
    // column's.
    void resampleRow(int j, std::vector<float>& blended, std::uint8_t* out) const {
        const Tap& row = rows_[static_cast<std::size_t>(j)];
        const std::uint8_t* upper = sourceRow(row.first);
        const std::uint8_t* lower = sourceRow(row.second);
        const float down = row.weight, up = 1.0f - down;
        // Blends the whole strip width, columns that no tap uses included.
        for (std::size_t k = 0; k < blended.size(); ++k)
            blended[k] = up * static_cast<float>(upper[k]) + down * static_cast<float>(lower[k]);
        for (const Tap& column : columns_) {
            const float* a = blended.data() + static_cast<std::ptrdiff_t>(column.first) * 3;
            const float* b = blended.data() + static_cast<std::ptrdiff_t>(column.second) * 3;
            const float right = column.weight, left = 1.0f - right;
            // The two weights sum to 1, so the blend stays within 0 to 255, and adding 0.5 rounds
            // it to the nearest value.
            for (int c = 0; c < 3; ++c) *out++ = static_cast<std::uint8_t>(left * a[c] + right * b[c] + 0.5f);
        }
    }

    const std::uint8_t* sourceRow(int y) const {
        // The strip must have been held by holdStrips for the current band.
        const std::vector<std::uint8_t>& strip = strips_.at(y / size_);
        return strip.data() + static_cast<std::ptrdiff_t>(y % size_) * stripStride_;
    }

    // Keeps the decoded rows of tiles first to last, dropping those above (rows are asked for top to
    // bottom) and decoding the new ones, their tiles shared out among the cores.
    void holdStrips(int first, int last) {
        // Drops the strips outside the new range; with rows asked for top to bottom, those are the
        // strips above.
        std::erase_if(strips_, [&](const auto& held) { return held.first < first || held.first > last; });
        std::vector<std::pair<int, int>> toDecode;  // (tile row, tile column)
        for (int tileRow = first; tileRow <= last; ++tileRow) {
            if (strips_.contains(tileRow)) continue;
            // Every new strip starts white, so a tile without a file, or a tile not yet decoded,
            // reads as white.
            strips_[tileRow].assign(static_cast<std::size_t>(stripStride_) * static_cast<std::size_t>(size_),
                                    255);
            for (int column = 0; column < tiles_.columns; ++column)
                if (fileOf(tileRow, column)) toDecode.emplace_back(tileRow, column);
        }
        const int parts = std::min(cores_, static_cast<int>(toDecode.size()));
        // Nothing new to decode: no threads are started.
        if (parts == 0) return;
        // All strips are inserted before the threads start, so the map does not change while they
        // look strips up. Each tile writes its own column slice of one strip.
        onEveryCore(parts, [&](int part) {
            for (std::size_t k = static_cast<std::size_t>(part); k < toDecode.size();
                 k += static_cast<std::size_t>(parts)) {
                const auto [tileRow, column] = toDecode[k];
                decodeTile(tiles_.cacheRoot, *fileOf(tileRow, column), size_,
                           strips_.at(tileRow).data() + static_cast<std::ptrdiff_t>(column) * size_ * 3,
                           stripStride_);
            }
        });
    }

    const std::optional<std::string>& fileOf(int tileRow, int column) const {
        // The files are listed row by row, columns across.
        return tiles_.files[static_cast<std::size_t>(tileRow) * static_cast<std::size_t>(tiles_.columns) +
                            static_cast<std::size_t>(column)];
    }

    MercatorTiles tiles_;
    int width_, height_, size_, cores_;
    std::vector<Tap> columns_, rows_;
    std::ptrdiff_t stripStride_ = 0;
    // Ordered by tile row; holdStrips erases by range and inserts before any decode starts.
    std::map<int, std::vector<std::uint8_t>> strips_;  // decoded rows of tiles by tile row
    std::vector<std::uint8_t> out_;
};

}  // namespace

std::unique_ptr<TileSource> mercatorArea(MercatorTiles tiles, const Edges& area, int width, int height) {
    useGdal();
    // Used when the grid has no tile file at all.
    int size = kTilePixels;
    for (const auto& file : tiles.files)
        if (file) {
            const char* decoder = "";
            const std::string first = tileBytes(tiles.cacheRoot, *file, 0, decoder);
            // tileBytes has already thrown unless the header gave a whole picture, so tileShape
            // has a value here.
            size = static_cast<int>(
                tileShape({reinterpret_cast<const std::uint8_t*>(first.data()), first.size()})->width);
            break;
        }
    return std::make_unique<MercatorAreaSource>(std::move(tiles), area, width, height, size);
}

}  // namespace bmputil
