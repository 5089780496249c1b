/*
 * Reads a tile's kind, pixel size and whether it ends properly from its bytes alone. tileShape
 * tries the PNG, JPEG and WebP readers in turn; each refuses bytes without its own signature, and
 * the three signatures differ in their first byte, so at most one accepts. Each read is preceded
 * by a length check, so short input gives nullopt.
 */
#include "geo/TileHeader.h"

#include <algorithm>
#include <cstring>

namespace bmputil {
namespace {

using Bytes = std::span<const std::uint8_t>;

// Big-endian: bytes 0x01 0x02 with count 2 give 0x0102, which is 258.
std::uint32_t bigEndian(Bytes bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int k = 0; k < count; ++k) value = value << 8 | bytes[at + static_cast<std::size_t>(k)];
    return value;
}

// Least significant first: the same bytes give 0x0201, which is 513.
std::uint32_t littleEndian(Bytes bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int k = count - 1; k >= 0; --k) value = value << 8 | bytes[at + static_cast<std::size_t>(k)];
    return value;
}

bool startsWith(Bytes bytes, std::size_t at, const char* text) {
    const std::size_t size = std::strlen(text);
    return bytes.size() >= at + size && std::memcmp(bytes.data() + at, text, size) == 0;
}

std::optional<TileShape> pngShape(Bytes bytes) {
    if (bytes.size() < 24 || !startsWith(bytes, 0, "\x89PNG\r\n\x1a\n") || !startsWith(bytes, 12, "IHDR"))
        return std::nullopt;
    static constexpr std::uint8_t kEnd[] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    // Whole when the last 12 bytes equal kEnd; any bytes after it make the file not whole.
    const bool whole =
        bytes.size() >= 24 + sizeof kEnd && std::equal(std::begin(kEnd), std::end(kEnd), bytes.end() - 12);
    return TileShape{"png", "PNG", bigEndian(bytes, 16, 4), bigEndian(bytes, 20, 4), whole};
}

// The size is in the first start-of-frame segment; the segments before it are stepped over by their lengths.
std::optional<TileShape> jpegShape(Bytes bytes) {
    if (bytes.size() < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8) return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (bytes[at] != 0xFF) return std::nullopt;
        const std::uint8_t marker = bytes[at + 1];
        if (marker == 0xFF) {
            ++at;  // fill byte
            continue;
        }
        const std::uint32_t length = bigEndian(bytes, at + 2, 2);
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            // Height sits at at+5 and width at at+7, so nine bytes from the marker must exist.
            if (at + 9 > bytes.size()) return std::nullopt;
            // The end pair is sought only in the last 64 bytes and never before this segment: a
            // 1000-byte file is scanned from 936.
            const std::size_t tail = bytes.size() - std::min<std::size_t>(bytes.size(), 64);
            bool whole = false;
            for (std::size_t k = std::max(tail, at); k + 1 < bytes.size(); ++k)
                whole = whole || (bytes[k] == 0xFF && bytes[k + 1] == 0xD9);
            return TileShape{"jpg", "JPEG", bigEndian(bytes, at + 7, 2), bigEndian(bytes, at + 5, 2), whole};
        }
        // A length counts its own two bytes, so one under 2 is refused.
        if (length < 2) return std::nullopt;
        at += 2 + length;
    }
    return std::nullopt;
}

std::optional<TileShape> webpShape(Bytes bytes) {
    if (bytes.size() < 30 || !startsWith(bytes, 0, "RIFF") || !startsWith(bytes, 8, "WEBP"))
        return std::nullopt;
    // Summed in 64 bits so that a size field near 2^32 cannot wrap.
    const bool whole = std::uint64_t{littleEndian(bytes, 4, 4)} + 8 <= bytes.size();
    if (startsWith(bytes, 12, "VP8 ") && bytes[23] == 0x9D && bytes[24] == 0x01 && bytes[25] == 0x2A)
        return TileShape{"webp", "WEBP", littleEndian(bytes, 26, 2) & 0x3FFF,
                         littleEndian(bytes, 28, 2) & 0x3FFF, whole};
    if (startsWith(bytes, 12, "VP8L") && bytes[20] == 0x2F) {
        // The low 14 bits hold width minus one and the next 14 hold height minus one: a low field
        // of 255 gives a width of 256.
        const std::uint32_t bits = littleEndian(bytes, 21, 4);
        return TileShape{"webp", "WEBP", (bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1, whole};
    }
    if (startsWith(bytes, 12, "VP8X"))
        return TileShape{"webp", "WEBP", std::int64_t{littleEndian(bytes, 24, 3)} + 1,
                         std::int64_t{littleEndian(bytes, 27, 3)} + 1, whole};
    return std::nullopt;
}

}  // namespace

std::optional<TileShape> tileShape(std::span<const std::uint8_t> bytes) {
    if (auto shape = pngShape(bytes)) return shape;
    if (auto shape = jpegShape(bytes)) return shape;
    return webpShape(bytes);
}

}  // namespace bmputil
