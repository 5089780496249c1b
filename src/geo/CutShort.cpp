#include "geo/CutShort.h"

#include <cpl_vsi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>
#include <vector>

#include "geo/Gdal.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// An open file read by position through GDAL's file layer, closed with it.
class ReadFile {
  public:
    explicit ReadFile(const std::string& path) : file_(VSIFOpenL(path.c_str(), "rb")) {
        if (file_ == nullptr) return;
        VSIFSeekL(file_, 0, SEEK_END);
        size_ = VSIFTellL(file_);
    }
    ~ReadFile() {
        if (file_ != nullptr) VSIFCloseL(file_);
    }
    ReadFile(const ReadFile&) = delete;
    ReadFile& operator=(const ReadFile&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    std::uint64_t size() const { return size_; }

    // Whether `count` bytes from `offset` lie inside the file, without overflow whatever the values.
    bool holds(std::uint64_t offset, std::uint64_t count) const {
        return count <= size_ && offset <= size_ - count;
    }

    // The `count` bytes at `offset`, or nothing when the file does not hold them all.
    bool read(std::uint64_t offset, std::uint8_t* into, std::size_t count) const {
        if (!holds(offset, count)) return false;
        return VSIFSeekL(file_, offset, SEEK_SET) == 0 && VSIFReadL(into, 1, count, file_) == count;
    }

  private:
    VSILFILE* file_;
    std::uint64_t size_ = 0;
};

// The last bytes of the file, up to `count`.
std::string tailOf(const ReadFile& file, std::size_t count) {
    const std::uint64_t from = file.size() > count ? file.size() - count : 0;
    std::string bytes(static_cast<std::size_t>(file.size() - from), '\0');
    if (!file.read(from, reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size())) return {};
    return bytes;
}

// Numbers of a TIFF file's header and first directory, in the file's byte order; classic TIFF and BigTIFF.
class TiffLayout {
  public:
    explicit TiffLayout(const ReadFile& file) : file_(file) {}

    // Whether the blocks of the first directory lie inside the file; nothing when the file is not a TIFF
    // this can read (GDAL then reports what it finds itself).
    std::optional<bool> blocksInside();

  private:
    // A directory entry: its type, count and the bytes of its value field (4 or 8 of them).
    struct Entry {
        std::uint16_t type = 0;
        std::uint64_t count = 0;
        std::array<std::uint8_t, 8> value{};
    };
    // Where an array of numbers lies: in the entry itself or at an offset of the file.
    struct Array {
        Entry entry;
        unsigned width = 0;  // bytes a number
        std::uint64_t offset = 0;
        bool inEntry = false;
    };

    std::uint64_t number(const std::uint8_t* at, unsigned width) const {
        std::uint64_t value = 0;
        for (unsigned i = 0; i < width; ++i)
            value |= std::uint64_t{at[bigEndian_ ? width - 1 - i : i]} << (8 * i);
        return value;
    }
    bool readNumber(std::uint64_t offset, unsigned width, std::uint64_t& value) const {
        std::array<std::uint8_t, 8> bytes{};
        if (!file_.read(offset, bytes.data(), width)) return false;
        value = number(bytes.data(), width);
        return true;
    }
    bool readHeader(std::uint64_t& directory);
    bool readEntries(std::uint64_t directory);
    std::optional<Array> arrayOf(const std::optional<Entry>& entry) const;
    bool arraysInside(const Array& offsets, const Array& sizes) const;
    bool fill(const Array& array, std::uint64_t first, std::size_t count, std::vector<std::uint8_t>& bytes,
              std::vector<std::uint64_t>& values) const;

    const ReadFile& file_;
    bool bigEndian_ = false;
    bool bigTiff_ = false;
    std::optional<Entry> offsets_, sizes_;
};

constexpr std::uint16_t kStripOffsets = 273, kStripByteCounts = 279, kTileOffsets = 324,
                        kTileByteCounts = 325;
constexpr std::uint16_t kShort = 3, kLong = 4, kLong8 = 16;
// Entries of the block arrays compared at a time, so that memory stays small however many blocks there are.
constexpr std::uint64_t kEntriesAtATime = 16384;

bool TiffLayout::readHeader(std::uint64_t& directory) {
    std::array<std::uint8_t, 16> header{};
    if (!file_.read(0, header.data(), 8)) return false;
    if (header[0] == 'M' && header[1] == 'M')
        bigEndian_ = true;
    else if (header[0] != 'I' || header[1] != 'I')
        return false;
    const std::uint64_t version = number(header.data() + 2, 2);
    if (version == 42) {
        directory = number(header.data() + 4, 4);
        return true;
    }
    if (version != 43 || !file_.read(8, header.data() + 8, 8) || number(header.data() + 4, 2) != 8)
        return false;
    bigTiff_ = true;
    directory = number(header.data() + 8, 8);
    return true;
}

bool TiffLayout::readEntries(std::uint64_t directory) {
    const unsigned countWidth = bigTiff_ ? 8 : 2, entryWidth = bigTiff_ ? 20 : 12;
    const unsigned fieldWidth = bigTiff_ ? 8 : 4;
    std::uint64_t entries = 0;
    if (!readNumber(directory, countWidth, entries) ||
        entries > (file_.size() - directory - countWidth) / entryWidth)
        return false;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(entries) * entryWidth);
    if (!file_.read(directory + countWidth, bytes.data(), bytes.size())) return false;
    for (std::size_t i = 0; i < entries; ++i) {
        const std::uint8_t* at = bytes.data() + i * entryWidth;
        const auto tag = static_cast<std::uint16_t>(number(at, 2));
        Entry entry;
        entry.type = static_cast<std::uint16_t>(number(at + 2, 2));
        entry.count = number(at + 4, fieldWidth);
        std::copy_n(at + 4 + fieldWidth, fieldWidth, entry.value.begin());
        if (tag == kStripOffsets || tag == kTileOffsets) offsets_ = entry;
        if (tag == kStripByteCounts || tag == kTileByteCounts) sizes_ = entry;
    }
    return true;
}

std::optional<TiffLayout::Array> TiffLayout::arrayOf(const std::optional<Entry>& entry) const {
    if (!entry) return std::nullopt;
    Array array{*entry};
    switch (entry->type) {
        case kShort:
            array.width = 2;
            break;
        case kLong:
            array.width = 4;
            break;
        case kLong8:
            array.width = 8;
            break;
        default:
            return std::nullopt;
    }
    const unsigned fieldWidth = bigTiff_ ? 8 : 4;
    array.inEntry = entry->count <= fieldWidth / array.width;
    array.offset = number(entry->value.data(), fieldWidth);
    return array;
}

// Numbers first to first + count − 1 of `array` into `values`.
bool TiffLayout::fill(const Array& array, std::uint64_t first, std::size_t count,
                      std::vector<std::uint8_t>& bytes, std::vector<std::uint64_t>& values) const {
    const std::uint8_t* at = array.entry.value.data() + first * array.width;
    if (!array.inEntry) {
        bytes.resize(count * array.width);
        if (!file_.read(array.offset + first * array.width, bytes.data(), bytes.size())) return false;
        at = bytes.data();
    }
    values.resize(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = number(at + i * array.width, array.width);
    return true;
}

bool TiffLayout::arraysInside(const Array& offsets, const Array& sizes) const {
    // Arrays that run past the end of the file: the blocks they would describe cannot all be in it either.
    for (const Array* array : {&offsets, &sizes})
        if (!array->inEntry && (array->entry.count > file_.size() / array->width ||
                                !file_.holds(array->offset, array->entry.count * array->width)))
            return false;
    const std::uint64_t blocks = std::min(offsets.entry.count, sizes.entry.count);
    std::vector<std::uint8_t> bytes;
    std::vector<std::uint64_t> starts, lengths;
    for (std::uint64_t first = 0; first < blocks; first += kEntriesAtATime) {
        const auto count = static_cast<std::size_t>(std::min(kEntriesAtATime, blocks - first));
        if (!fill(offsets, first, count, bytes, starts) || !fill(sizes, first, count, bytes, lengths))
            return false;
        for (std::size_t i = 0; i < count; ++i)
            if (!file_.holds(starts[i], lengths[i])) return false;
    }
    return true;
}

std::optional<bool> TiffLayout::blocksInside() {
    std::uint64_t directory = 0;
    if (!readHeader(directory) || !readEntries(directory)) return std::nullopt;
    const std::optional<Array> offsets = arrayOf(offsets_), sizes = arrayOf(sizes_);
    if (!offsets || !sizes) return std::nullopt;
    return arraysInside(*offsets, *sizes);
}

// The most bytes of pixels one byte of a file can stand for, with a margin above the format's own limit.
constexpr double kDeflateBound = 1100.0;  // deflate: 1032
constexpr double kLzwBound = 2048.0;      // LZW with 12-bit codes: about 1400
constexpr double kJpegBound = 2048.0;     // a bit a block of each component: 512 grey, 1365 at most
constexpr double kPackBitsBound = 128.0;  // 128 bytes from 2

// The bound for the dataset's format and compression; 0 for those not judged.
double boundOf(const std::string& driver, GDALDatasetH dataset, const std::uint8_t* head, std::size_t size) {
    if (driver == "PNG") return kDeflateBound;
    if (driver == "GIF" || driver == "BIGGIF") return kLzwBound;
    if (driver == "JPEG") {
        // Arithmetic coding (start-of-frame markers C9 to CB and CD to CF) can stand for far more.
        for (std::size_t i = 0; i + 1 < size; ++i)
            if (head[i] == 0xFF && head[i + 1] >= 0xC9 && head[i + 1] <= 0xCF && head[i + 1] != 0xCC)
                return 0.0;
        return kJpegBound;
    }
    if (driver != "GTiff") return 0.0;
    const char* compression = GDALGetMetadataItem(dataset, "COMPRESSION", "IMAGE_STRUCTURE");
    const std::string_view kind = compression != nullptr ? compression : "";
    if (kind == "DEFLATE" || kind == "ZIP") return kDeflateBound;
    if (kind == "LZW") return kLzwBound;
    if (kind == "JPEG") return kJpegBound;
    if (kind == "PACKBITS") return kPackBitsBound;
    return 0.0;
}

// The bytes of the picture's samples, packed as their bits say (a PNG's rows one byte longer for the filter).
double declaredBytes(const std::string& driver, GDALDatasetH dataset) {
    const int bands = GDALGetRasterCount(dataset);
    if (bands < 1) return 0.0;
    GDALRasterBandH first = GDALGetRasterBand(dataset, 1);
    int bits = GDALGetDataTypeSizeBits(GDALGetRasterDataType(first));
    if (const char* nbits = GDALGetMetadataItem(first, "NBITS", "IMAGE_STRUCTURE"))
        bits = std::max(1, std::atoi(nbits));
    if (driver == "JPEG" || driver == "GIF" || driver == "BIGGIF") bits = 8;  // one sample, whatever its bits
    const double width = GDALGetRasterXSize(dataset), height = GDALGetRasterYSize(dataset);
    const double row = std::ceil(width * bands * bits / 8.0);
    return height * (driver == "PNG" ? row + 1.0 : row);
}

}  // namespace

bool declaresMoreThanItHolds(const std::string& path, GDALDatasetH dataset) {
    const std::string driver = GDALGetDescription(GDALGetDatasetDriver(dataset));
    const ReadFile file(path);
    if (!file.isOpen() || file.size() == 0) return false;
    std::array<std::uint8_t, 4096> head{};
    const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(file.size(), head.size()));
    if (!file.read(0, head.data(), size)) return false;
    const double bound = boundOf(driver, dataset, head.data(), size);
    return bound > 0.0 && declaredBytes(driver, dataset) > bound * static_cast<double>(file.size());
}

void checkBacked(const std::string& path, GDALDatasetH dataset) {
    const GdalErrorAndDataWarningTrap trap;
    if (cutShort(path, dataset)) throw EPictureRead::cutShort(path);
    if (declaresMoreThanItHolds(path, dataset))
        throw EPictureRead::beyondFile(path, std::to_string(GDALGetRasterXSize(dataset)) + " × " +
                                                 std::to_string(GDALGetRasterYSize(dataset)));
}

bool cutShort(const std::string& path, GDALDatasetH dataset) {
    const std::string driver = GDALGetDescription(GDALGetDatasetDriver(dataset));
    const ReadFile file(path);
    if (!file.isOpen()) return false;
    if (driver == "GTiff") return !TiffLayout(file).blocksInside().value_or(true);
    const std::string tail = tailOf(file, 1024);
    const std::string_view bytes = tail;
    if (driver == "PNG") return bytes.size() < 8 || bytes.substr(bytes.size() - 8, 4) != "IEND";
    if (driver == "JPEG" || driver == "JP2OpenJPEG") return bytes.find("\xFF\xD9") == std::string_view::npos;
    if (driver == "GIF") return bytes.empty() || bytes.back() != ';';
    return false;
}

}  // namespace bmputil
