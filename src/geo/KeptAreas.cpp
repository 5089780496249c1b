#include "geo/KeptAreas.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "geo/CacheFiles.h"
#include "geo/TileCache.h"
#include "picture/BmpFileSource.h"
#include "picture/BmpReader.h"
#include "picture/BmpWriter.h"
#include "support/Exceptions.h"
#include "support/FileBytes.h"
#include "support/NameHash.h"
#include "support/OutputFile.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// The pictures kept per service: the newest, and the next newest while there are at most four of them
// and they take at most 512 MiB together (one 10 000 × 10 000 area's picture takes 286 MiB).
constexpr std::size_t kKept = 4;
constexpr std::uintmax_t kKeptBytes = std::uintmax_t{512} << 20;
constexpr auto kLeftBehind = std::chrono::hours(24);    // age after which a killed run's temporary goes
constexpr std::string_view kFormat = "area picture 1";  // changes when the pictures' bytes would

// Every bit of `value`, as text.
std::string exactly(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

// The checksum of a kept picture's bytes after its headers: 64-bit FNV-1a.
class PixelSum {
  public:
    void add(std::span<const unsigned char> bytes) {
        for (const unsigned char byte : bytes) sum_ = (sum_ ^ byte) * 1099511628211ULL;
    }
    std::string hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(sum_));
        return text;
    }

  private:
    std::uint64_t sum_ = 14695981039346656037ULL;
};

fs::path sumPath(const fs::path& picture) {
    fs::path path = picture;
    return path.replace_extension(".sum");
}

// Keeps the rows of `inner` in a new picture file as they are read top to bottom, and puts the file in
// place once the last row is in it. Rows asked for out of that order end the keeping; so does a failure
// to write, which leaves nothing behind.
class KeepingSource final : public TileSource {
  public:
    KeepingSource(std::unique_ptr<TileSource> inner, std::unique_ptr<OutputFile> file, fs::path root,
                  fs::path path)
        : inner_(std::move(inner)), file_(std::move(file)), root_(std::move(root)), path_(std::move(path)) {}

    int width() const override { return inner_->width(); }
    int height() const override { return inner_->height(); }
    SourceBand band(int top, int count) override {
        const SourceBand band = inner_->band(top, count);
        if (file_) keep(band);
        return band;
    }
    void checkBand() const override { inner_->checkBand(); }

  private:
    void keep(const SourceBand& band) {
        const int end = band.top + band.count;
        if (band.top > next_ || band.stored) {
            file_.reset();
            return;
        }
        if (end <= next_) return;  // read again: kept already
        const std::size_t pixels = static_cast<std::size_t>(width()) * 3;
        const std::size_t stored = (pixels + 3) / 4 * 4;
        try {
            if (stored == pixels && band.stride == static_cast<std::ptrdiff_t>(pixels)) {
                const std::span rows(band.row(next_), pixels * static_cast<std::size_t>(end - next_));
                file_->write(rows);
                sum_.add(rows);
            } else {
                rows_.assign(stored * static_cast<std::size_t>(end - next_), 0);
                for (int y = next_; y < end; ++y)
                    std::memcpy(rows_.data() + static_cast<std::size_t>(y - next_) * stored, band.row(y),
                                pixels);
                file_->write(std::span<const unsigned char>(rows_));
                sum_.add(rows_);
            }
            next_ = end;
            if (next_ == height()) {
                // The checksum first: a picture without its own is never read.
                if (!writeCacheFile(root_, sumPath(path_), sum_.hex())) {
                    file_.reset();
                    return;
                }
                file_->commit();
                file_.reset();
                removeOldest(path_.parent_path());
            }
        } catch (const Exception&) {
            file_.reset();  // removes the temporary file
        }
    }

    // Removes the kept pictures past the newest few, and temporaries a killed run left behind.
    static void removeOldest(const fs::path& folder) {
        struct Kept {
            fs::file_time_type time;
            std::uintmax_t size;
            fs::path path;
        };
        std::error_code error;
        std::vector<Kept> pictures;
        const auto now = fs::file_time_type::clock::now();
        for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
            if (!fs::is_regular_file(entry.symlink_status(error))) continue;
            const fs::file_time_type time = entry.last_write_time(error);
            if (error) continue;
            if (entry.path().filename().string().starts_with(".")) {
                if (now - time > kLeftBehind) fs::remove(entry.path(), error);
                continue;
            }
            const std::uintmax_t size = entry.file_size(error);
            if (entry.path().extension() == ".bmp" && !error)
                pictures.push_back(Kept{time, size, entry.path()});
            else if (entry.path().extension() == ".sum" && now - time > kLeftBehind &&
                     !fs::exists(fs::path(entry.path()).replace_extension(".bmp"), error))
                fs::remove(entry.path(), error);  // its picture was never put in place
        }
        std::sort(pictures.begin(), pictures.end(),
                  [](const Kept& a, const Kept& b) { return a.time > b.time; });
        std::uintmax_t bytes = 0;
        for (std::size_t k = 0; k < pictures.size(); ++k) {
            bytes += pictures[k].size;
            if (k > 0 && (k >= kKept || bytes > kKeptBytes)) {
                fs::remove(pictures[k].path, error);
                fs::remove(sumPath(pictures[k].path), error);
            }
        }
    }

    std::unique_ptr<TileSource> inner_;
    std::unique_ptr<OutputFile> file_;
    fs::path root_, path_;
    PixelSum sum_;
    int next_ = 0;  // the first row not yet kept
    std::vector<unsigned char> rows_;
};

}  // namespace

fs::path keptAreaPath(const fs::path& folder, const std::string& maker, const MercatorTiles& tiles,
                      const Edges& area, int width, int height) {
    NameHash hash;
    hash.add(kFormat).add(maker);
    for (const int value : {tiles.zoom, tiles.x0, tiles.y0, tiles.columns, tiles.rows, width, height})
        hash.add(std::to_string(value));
    for (const double edge : {area.left, area.top, area.right, area.bottom}) hash.add(exactly(edge));
    for (const std::optional<std::string>& file : tiles.files) {
        std::error_code error;
        hash.add(file ? std::string_view(*file) : std::string_view("-"));
        if (!file) continue;
        const std::uintmax_t size = fs::file_size(*file, error);
        hash.add(error ? "-" : std::to_string(size));
        const fs::file_time_type time = fs::last_write_time(*file, error);
        hash.add(error ? "-" : std::to_string(time.time_since_epoch().count()));
    }
    return keptAreaFile(folder, hash.hex());
}

// Whether the bytes of the kept picture after its headers give the checksum kept beside it.
bool pixelsMatch(const fs::path& root, const fs::path& path, const FileBytes& file, std::uint64_t headers) {
    const std::optional<CacheFileBytes> kept = readCacheFile(root, sumPath(path), 64);
    const std::span<const std::byte> bytes = file.bytes();
    if (!kept || bytes.size() < headers) return false;
    constexpr std::size_t kChunk = std::size_t{8} << 20;
    PixelSum sum;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t at = static_cast<std::size_t>(headers); at < bytes.size(); at += kChunk) {
        throwIfStopRequested();
        sum.add(std::span(data + at, std::min(kChunk, bytes.size() - at)));
    }
    return kept->bytes == sum.hex();
}

std::unique_ptr<TileSource> keptArea(const fs::path& root, const fs::path& path, int width, int height) {
    std::error_code error;
    if (!isCacheFile(root, path)) return nullptr;
    const auto forget = [&] {  // not a picture this program wrote whole: made again
        fs::remove(path, error);
        fs::remove(sumPath(path), error);
    };
    try {
        auto file = std::make_unique<const FileBytes>(path.string());
        const BmpInfo info = readBmpInfo(*file);
        if (info.width != width || info.height != height || info.bitsPerPixel != 24 || !info.topDown ||
            info.compression != BmpCompression::None ||
            !pixelsMatch(root, path, *file, bmpHeaders(TileDepth::Rgb24, width, height).size())) {
            forget();
            return nullptr;
        }
        fs::last_write_time(path, fs::file_time_type::clock::now(), error);  // newly used: kept longest
        return std::make_unique<BmpFileSource>(std::move(file), info);
    } catch (const EAbort&) {
        throw;
    } catch (const Exception&) {
        forget();
        return nullptr;
    }
}

std::unique_ptr<TileSource> keepingArea(const fs::path& root, std::unique_ptr<TileSource> source,
                                        const fs::path& path) {
    const int width = source->width(), height = source->height();
    if (!fitsBmp(TileDepth::Rgb24, width, height) || !makeCacheFolder(root, path.parent_path()))
        return source;
    try {
        auto file = std::make_unique<OutputFile>(path, path.string());
        std::vector<std::uint8_t> headers = bmpHeaders(TileDepth::Rgb24, width, height);
        // A negative height: rows top-down, in the order they are made.
        const auto topDown = static_cast<std::uint32_t>(-static_cast<std::int64_t>(height));
        for (int k = 0; k < 4; ++k)
            headers[22 + static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(topDown >> (8 * k));
        file->write(std::span<const unsigned char>(headers));
        return std::make_unique<KeepingSource>(std::move(source), std::move(file), root, path);
    } catch (const Exception&) {
        return source;
    }
}

}  // namespace bmputil
