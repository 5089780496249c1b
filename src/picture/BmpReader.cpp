#include "picture/BmpReader.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

#include "support/Exceptions.h"
#include "support/LittleEndianReader.h"

namespace bmputil {
namespace {

constexpr std::uint64_t kFileHeaderSize = kBmpFileHeaderSize;

// Reads little-endian fields of the headers by their place in the file, through a small window of its
// bytes, so that only the bytes the headers need are read; a field past the end of the bytes it was given
// means the file is short.
class HeadReader : public LittleEndianFields<HeadReader> {
  public:
    using ReadAt = std::function<void(std::uint64_t offset, std::span<std::byte> into)>;

    HeadReader(std::uint64_t size, ReadAt readAt) : size_(size), readAt_(std::move(readAt)) {}

    void need(std::uint64_t end) const {
        if (end > size_) throw EReadError();
    }
    std::uint8_t u8(std::uint64_t at) const {
        need(at + 1);
        if (at < windowStart_ || at - windowStart_ >= window_.size()) {
            window_.resize(static_cast<std::size_t>(std::min(kWindow, size_ - at)));
            readAt_(at, window_);
            windowStart_ = at;
        }
        return std::to_integer<std::uint8_t>(window_[at - windowStart_]);
    }

  private:
    static constexpr std::uint64_t kWindow = 4096;  // the largest colour table and every header field

    std::uint64_t size_;
    ReadAt readAt_;
    mutable std::vector<std::byte> window_;
    mutable std::uint64_t windowStart_ = 0;
};

// The fields of either bitmap header, widened so that no value read from the file can overflow.
struct DibHeader {
    std::uint32_t size = 0;
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint16_t planes = 0;
    std::uint16_t bits = 0;
    std::uint32_t compression = 0;
    std::uint32_t colours = 0;  // biClrUsed; 0 means 2^bits
};

DibHeader readDibHeader(const HeadReader& in) {
    DibHeader h;
    h.size = in.u32(kFileHeaderSize);
    constexpr std::uint64_t at = kFileHeaderSize + 4;
    if (h.size == kBmpCoreHeaderSize) {
        in.need(kFileHeaderSize + kBmpCoreHeaderSize);
        h.width = in.u16(at);
        h.height = in.u16(at + 2);
        h.planes = in.u16(at + 4);
        h.bits = in.u16(at + 6);
        return h;
    }
    if (h.size < kBmpInfoHeaderSize) throw EInvalidGraphic::invalidBitmap();
    in.need(kFileHeaderSize + std::uint64_t{h.size});
    h.width = in.i32(at);
    h.height = in.i32(at + 4);
    h.planes = in.u16(at + 8);
    h.bits = in.u16(at + 10);
    h.compression = in.u32(at + 12);
    h.colours = in.u32(at + 28);
    return h;
}

bool formatKnown(const DibHeader& h) {
    const int bits = h.bits;
    if (h.size == kBmpCoreHeaderSize) return bits == 1 || bits == 4 || bits == 8 || bits == 24;
    switch (static_cast<BmpCompression>(h.compression)) {
        case BmpCompression::None:
            return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
        case BmpCompression::Rle8:
            return bits == 8;
        case BmpCompression::Rle4:
            return bits == 4;
        case BmpCompression::BitFields:
            return bits == 16 || bits == 32;
    }
    return false;
}

// Checks the header's own fields and fills size, row order, depth and compression.
void takeGeometry(const DibHeader& h, BmpInfo& info) {
    if (h.planes != 1 || !formatKnown(h)) throw EInvalidGraphic::invalidBitmap();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    if (h.width <= 0 || h.height == 0 || h.height < -kMax) throw EInvalidGraphic::invalidBitmap();
    info.width = static_cast<int>(h.width);
    info.height = static_cast<int>(h.height < 0 ? -h.height : h.height);
    info.topDown = h.height < 0;
    info.bitsPerPixel = h.bits;
    info.compression = static_cast<BmpCompression>(h.compression);  // one of the four: formatKnown
    // Run-length data is always stored bottom-up.
    if (info.topDown && isRunLength(info.compression)) throw EInvalidGraphic::invalidBitmap();
    info.rowStride = rowStride(info.width, info.bitsPerPixel);
}

// A usable mask is one unbroken run of bits inside the pixel.
bool maskUsable(std::uint32_t mask, int bits) {
    if (mask == 0 || (bits < 32 && mask >> bits != 0)) return false;
    const std::uint32_t run = mask >> std::countr_zero(mask);
    return (run & (run + 1)) == 0;
}

// Reads the masks of a bit-field picture (or sets the defaults) and returns where the colour table starts.
std::uint64_t takeMasks(const HeadReader& in, const DibHeader& h, BmpInfo& info) {
    std::uint64_t end = kFileHeaderSize + h.size;
    if (info.compression == BmpCompression::BitFields) {
        const std::uint64_t at = h.size >= kBmpMasksInHeaderSize ? kFileHeaderSize + kBmpInfoHeaderSize : end;
        info.masks = {in.u32(at), in.u32(at + 4), in.u32(at + 8)};
        if (h.size < kBmpMasksInHeaderSize) end += kBmpMasksSize;
        for (const std::uint32_t mask : {info.masks.red, info.masks.green, info.masks.blue})
            if (!maskUsable(mask, info.bitsPerPixel)) throw EInvalidGraphic::invalidBitmap();
    } else if (info.bitsPerPixel == 16) {
        info.masks = {0x7C00, 0x03E0, 0x001F};
    } else if (info.bitsPerPixel == 32) {
        info.masks = {0xFF0000, 0x00FF00, 0x0000FF};
    }
    return end;
}

// Reads the colour table at `at` and returns where it ends. The whole table the header declares must be in
// the file; entries beyond 2^bits are never used and not kept.
std::uint64_t takePalette(const HeadReader& in, const DibHeader& h, std::uint64_t at, BmpInfo& info) {
    if (info.bitsPerPixel > 8) return at;
    const std::uint64_t full = std::uint64_t{1} << info.bitsPerPixel;
    const bool core = h.size == kBmpCoreHeaderSize;
    const std::uint64_t count = core || h.colours == 0 ? full : h.colours;
    const std::uint64_t entry = core ? 3 : 4;
    in.need(at + count * entry);
    info.palette.resize(std::min(count, full));
    for (BgrColour& colour : info.palette) {
        colour = {in.u8(at), in.u8(at + 1), in.u8(at + 2)};
        at += entry;
    }
    return at + (count - info.palette.size()) * entry;
}

// Settles where the pixels start and checks that the file can hold them.
void takePixelData(std::uint32_t offBits, std::uint64_t tableEnd, std::uint64_t headersEnd,
                   std::uint64_t fileSize, BmpInfo& info) {
    // An offset of zero is taken to mean "right after the colour table", as writers that leave it out intend.
    const std::uint64_t offset = offBits == 0 ? tableEnd : offBits;
    if (offset < headersEnd || offset > fileSize) throw EInvalidGraphic::invalidBitmap();
    info.pixelOffset = static_cast<std::size_t>(offset);
    const std::uint64_t available = fileSize - offset;
    const std::uint64_t height = static_cast<std::uint64_t>(info.height);
    if (!isRunLength(info.compression)) {
        if (available / info.rowStride < height) throw EReadError();
        return;
    }
    const std::uint64_t area = static_cast<std::uint64_t>(info.width) * height;
    if (area > std::max(kRleMaxPixels, available * 256)) throw EInvalidGraphic::invalidBitmap();
}

// The colour of each palette index; indexes past the file's table are black.
std::array<BgrColour, 256> fullPalette(const std::vector<BgrColour>& table) {
    std::array<BgrColour, 256> palette{};
    std::copy(table.begin(), table.end(), palette.begin());
    return palette;
}

// Decodes BI_RLE8 and BI_RLE4 data into `out`, whose pixels start black.
class RleDecoder {
  public:
    RleDecoder(const BmpInfo& info, std::span<const std::byte> data, Bitmap& out)
        : info_(info), data_(data), out_(out), palette_(fullPalette(info.palette)) {}

    void run() {
        for (;;) {
            if (pos_ == data_.size() && finished()) return;
            const int count = next();
            const int value = next();
            if (count > 0) {
                encoded(count, value);
            } else if (value == 0) {  // end of line
                if (y_ >= info_.height) throw EInvalidGraphic::invalidBitmap();
                x_ = 0;
                ++y_;
            } else if (value == 1) {  // end of bitmap
                return;
            } else if (value == 2) {
                delta();
            } else {
                absolute(value);
            }
        }
    }

  private:
    bool four() const { return info_.compression == BmpCompression::Rle4; }
    // Data that stops without an end-of-bitmap mark is accepted once every row has been reached.
    bool finished() const { return y_ >= info_.height || (y_ == info_.height - 1 && x_ == info_.width); }

    int next() {
        if (pos_ >= data_.size()) throw EReadError();
        return std::to_integer<int>(data_[pos_++]);
    }

    // Where the next `count` pixels go; they must fit in the current row.
    std::uint8_t* target(int count) {
        if (y_ >= info_.height || count > info_.width - x_) throw EInvalidGraphic::invalidBitmap();
        std::uint8_t* at = out_.row(info_.height - 1 - y_) + 3 * static_cast<std::size_t>(x_);
        x_ += count;
        return at;
    }

    void encoded(int count, int value) {
        std::uint8_t* at = target(count);
        for (int i = 0; i < count; ++i, at += 3) {
            const int index = !four() ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F);
            std::memcpy(at, palette_[index].data(), 3);
        }
    }

    void absolute(int count) {
        std::uint8_t* at = target(count);
        const int bytes = four() ? (count + 1) / 2 : count;
        int index[2] = {0, 0};
        for (int i = 0; i < count; ++i, at += 3) {
            if (!four()) {
                index[0] = next();
            } else if (i % 2 == 0) {
                const int value = next();
                index[0] = value >> 4;
                index[1] = value & 0x0F;
            }
            std::memcpy(at, palette_[index[four() ? i % 2 : 0]].data(), 3);
        }
        if (bytes % 2 != 0) next();  // absolute runs end on a 16-bit boundary
    }

    void delta() {
        const int dx = next();
        const int dy = next();
        if (dx > info_.width - x_ || dy > info_.height - y_) throw EInvalidGraphic::invalidBitmap();
        x_ += dx;
        y_ += dy;
    }

    const BmpInfo& info_;
    std::span<const std::byte> data_;
    Bitmap& out_;
    std::array<BgrColour, 256> palette_;
    std::size_t pos_ = 0;
    int x_ = 0;
    int y_ = 0;  // stored rows count from the bottom of the picture
};

// Parses the headers that `in` reads, of a file of `fileSize` bytes.
BmpInfo readInfo(const HeadReader& in, std::uint64_t fileSize) {
    if (fileSize == 0) throw EInvalidGraphic::invalidBitmap();
    in.need(kFileHeaderSize);
    if (in.u8(0) != 'B' || in.u8(1) != 'M') throw EInvalidGraphic::invalidBitmap();
    const std::uint32_t offBits = in.u32(10);
    const DibHeader header = readDibHeader(in);

    BmpInfo info;
    takeGeometry(header, info);
    const std::uint64_t tableStart = takeMasks(in, header, info);
    const std::uint64_t tableEnd = takePalette(in, header, tableStart, info);
    takePixelData(offBits, tableEnd, kFileHeaderSize + header.size, fileSize, info);
    return info;
}

}  // namespace

BmpInfo readBmpInfo(std::span<const std::byte> head, std::uint64_t fileSize) {
    const HeadReader in(head.size(), [head](std::uint64_t offset, std::span<std::byte> into) {
        std::memcpy(into.data(), head.data() + offset, into.size());
    });
    return readInfo(in, fileSize);
}

BmpInfo readBmpInfo(const FileBytes& file) {
    const HeadReader in(
        file.size(), [&file](std::uint64_t offset, std::span<std::byte> into) { file.readAt(offset, into); });
    return readInfo(in, file.size());
}

std::uint64_t bmpRowOffset(const BmpInfo& info, int y) {
    const int stored = info.topDown ? y : info.height - 1 - y;
    return info.pixelOffset + static_cast<std::uint64_t>(stored) * info.rowStride;
}

BmpRowDecoder::BmpRowDecoder(const BmpInfo& info)
    : width_(info.width), bits_(info.bitsPerPixel), palette_(fullPalette(info.palette)) {
    plain32_ =
        bits_ == 32 && info.masks.red == 0xFF0000 && info.masks.green == 0xFF00 && info.masks.blue == 0xFF;
    masks_ = {info.masks.blue, info.masks.green, info.masks.red};
    for (int c = 0; c < 3; ++c) {
        if (masks_[c] == 0) continue;
        Channel& channel = channels_[c];
        channel.shift = std::countr_zero(masks_[c]);
        channel.max = masks_[c] >> channel.shift;
        if (channel.max > 255) continue;
        for (std::uint32_t v = 0; v <= channel.max; ++v) scale_[c][v] = widenChannel(v, channel.max);
    }
}

void BmpRowDecoder::decode(const std::byte* stored, std::uint8_t* bgr) const {
    const auto* in = reinterpret_cast<const std::uint8_t*>(stored);
    switch (bits_) {
        case 24:
            std::memcpy(bgr, in, 3 * static_cast<std::size_t>(width_));
            return;
        case 32:
            if (!plain32_) break;
            for (int x = 0; x < width_; ++x, in += 4, bgr += 3) std::memcpy(bgr, in, 3);
            return;
        case 16:
            break;
        default:
            decodeIndexed(in, bgr);
            return;
    }
    decodeFields(in, bgr);
}

void BmpRowDecoder::decodeIndexed(const std::uint8_t* in, std::uint8_t* bgr) const {
    if (bits_ == 8) {
        for (int x = 0; x < width_; ++x, bgr += 3) std::memcpy(bgr, palette_[in[x]].data(), 3);
        return;
    }
    const int perByte = 8 / bits_;
    const unsigned mask = (1u << bits_) - 1;
    for (int x = 0; x < width_; ++x, bgr += 3) {
        const int shift = 8 - bits_ * (x % perByte + 1);  // the first pixel sits in the high bits
        std::memcpy(bgr, palette_[(in[x / perByte] >> shift) & mask].data(), 3);
    }
}

void BmpRowDecoder::decodeFields(const std::uint8_t* in, std::uint8_t* bgr) const {
    const int bytes = bits_ / 8;
    for (int x = 0; x < width_; ++x, in += bytes, bgr += 3) {
        std::uint32_t pixel = in[0] | static_cast<std::uint32_t>(in[1]) << 8;
        if (bytes == 4)
            pixel |= static_cast<std::uint32_t>(in[2]) << 16 | static_cast<std::uint32_t>(in[3]) << 24;
        for (int c = 0; c < 3; ++c) {
            const Channel& channel = channels_[c];
            const std::uint32_t v = (pixel & masks_[c]) >> channel.shift;
            bgr[c] = channel.max <= 255 ? scale_[c][v] : widenChannel(v, channel.max);
        }
    }
}

Bitmap readBmp(std::span<const std::byte> file) {
    const BmpInfo info = readBmpInfo(file, file.size());
    Bitmap bitmap(info.width, info.height);
    if (isRunLength(info.compression)) {
        std::memset(bitmap.data(), 0, bitmap.stride() * static_cast<std::size_t>(bitmap.height()));
        RleDecoder(info, file.subspan(info.pixelOffset), bitmap).run();
        return bitmap;
    }
    const BmpRowDecoder decoder(info);
    for (int y = 0; y < info.height; ++y) decoder.decode(file.data() + bmpRowOffset(info, y), bitmap.row(y));
    return bitmap;
}

}  // namespace bmputil
