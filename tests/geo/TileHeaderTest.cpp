// A tile's kind and size read from its first bytes, before any decoder sees it: tiny headers made here.

#include "geo/TileHeader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bmputil {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) {
    return Bytes(text.begin(), text.end());
}

// Appends the low `count` bytes of `value`, most significant first: 13 with count 4 gives 0, 0, 0,
// 13.
void bigEndian(Bytes& bytes, std::uint32_t value, int count) {
    for (int k = count - 1; k >= 0; --k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// Appends the low `count` bytes least significant first: 300 with count 2 gives 44, 1.
void littleEndian(Bytes& bytes, std::uint32_t value, int count) {
    for (int k = 0; k < count; ++k) bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
}

// A PNG's signature and IHDR, some data, and its IEND chunk unless `cutShort`.
Bytes png(std::uint32_t width, std::uint32_t height, bool cutShort = false) {
    Bytes bytes = bytesOf(std::string("\x89PNG\r\n\x1a\n", 8));
    // The IHDR's declared length is 13, but only width and height are written after its type; the
    // 40 filler bytes of 7 cover its remaining fields and some data.
    bigEndian(bytes, 13, 4);
    for (const char c : std::string("IHDR")) bytes.push_back(static_cast<std::uint8_t>(c));
    bigEndian(bytes, width, 4);
    bigEndian(bytes, height, 4);
    bytes.insert(bytes.end(), 40, 7);
    if (!cutShort) {
        // A zero-length IEND chunk with its type and CRC; without it the cases expect `whole` to
        // be false.
        const Bytes end = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
        bytes.insert(bytes.end(), end.begin(), end.end());
    }
    return bytes;
}

// A JPEG: an APP0 segment, then a baseline frame of width x height, scan data and the end marker.
Bytes jpeg(std::uint32_t width, std::uint32_t height, bool cutShort = false) {
    Bytes bytes = {0xFF, 0xD8, 0xFF, 0xE0};
    // The APP0 length of 16 counts its own two bytes, so 14 more follow.
    bigEndian(bytes, 16, 2);
    bytes.insert(bytes.end(), 14, 0);
    bytes.insert(bytes.end(), {0xFF, 0xC0});
    // SOF0 length 11 = 2 length + 1 precision + 2 height + 2 width + 1 component count + 3 bytes
    // for the one component.
    bigEndian(bytes, 11, 2);
    bytes.push_back(8);
    // SOF0 stores height before width.
    bigEndian(bytes, height, 2);
    bigEndian(bytes, width, 2);
    bytes.insert(bytes.end(), {1, 1, 0x11, 0});
    bytes.insert(bytes.end(), 100, 0x42);
    // The end marker FF D9; leaving it off makes the cut-short case expect `whole` false.
    if (!cutShort) bytes.insert(bytes.end(), {0xFF, 0xD9});
    return bytes;
}

// A WebP file of the chunk `kind` whose size fields say `width` x `height`; its RIFF size claims `extra`
// bytes more than it holds.
Bytes webp(const std::string& kind, std::uint32_t width, std::uint32_t height, std::uint32_t extra = 0) {
    Bytes chunk;
    if (kind == "VP8 ") {
        // Three frame-tag bytes, the start code, then 16-bit little-endian width and height.
        chunk = {0, 0, 0, 0x9D, 0x01, 0x2A};
        littleEndian(chunk, width, 2);
        littleEndian(chunk, height, 2);
    } else if (kind == "VP8L") {
        chunk = {0x2F};
        // 14-bit fields each holding size minus one: 300 × 200 packs 299 | 199 << 14.
        littleEndian(chunk, (width - 1) | (height - 1) << 14, 4);
    } else {
        chunk = {0, 0, 0, 0};
        // 24-bit fields of size minus one, so 70000 fits here where the other kinds' 16 or 14 bits
        // would not.
        littleEndian(chunk, width - 1, 3);
        littleEndian(chunk, height - 1, 3);
    }
    chunk.insert(chunk.end(), 20, 0);
    Bytes bytes = bytesOf("RIFF");
    // The RIFF size counts from "WEBP": 4 for that tag, 8 for the chunk header, plus the chunk;
    // `extra` makes it claim more than is present.
    littleEndian(bytes, static_cast<std::uint32_t>(12 + chunk.size()) + extra, 4);
    for (const char c : "WEBP" + kind) bytes.push_back(static_cast<std::uint8_t>(c));
    littleEndian(bytes, static_cast<std::uint32_t>(chunk.size()), 4);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    return bytes;
}

TEST(TileHeader, KindSizeAndEnd) {
    const struct {
        const char* what;
        Bytes bytes;
        const char* extension;  // "" for none
        std::int64_t width, height;
        bool whole;
    } cases[] = {
        {"PNG", png(256, 256), "png", 256, 256, true},
        {"PNG of 30000 pixels", png(30000, 30000), "png", 30000, 30000, true},
        {"PNG cut short", png(256, 256, true), "png", 256, 256, false},
        {"JPEG", jpeg(512, 256), "jpg", 512, 256, true},
        {"JPEG cut short", jpeg(512, 256, true), "jpg", 512, 256, false},
        {"lossy WebP", webp("VP8 ", 256, 128), "webp", 256, 128, true},
        {"lossless WebP", webp("VP8L", 300, 200), "webp", 300, 200, true},
        {"extended WebP", webp("VP8X", 70000, 2), "webp", 70000, 2, true},
        {"WebP cut short", webp("VP8X", 256, 256, 1000), "webp", 256, 256, false},
        {"text", bytesOf("this is not a picture at all, as anyone can see"), "", 0, 0, false},
        {"PNG signature only", bytesOf(std::string("\x89PNG\r\n\x1a\n", 8)), "", 0, 0, false},
        {"empty", {}, "", 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::optional<TileShape> shape = tileShape(c.bytes);
        // An empty extension marks input that must give no shape at all.
        if (*c.extension == '\0') {
            EXPECT_FALSE(shape);
            continue;
        }
        // A failure here ends the whole test, skipping the remaining cases.
        ASSERT_TRUE(shape);
        EXPECT_STREQ(shape->extension, c.extension);
        EXPECT_EQ(shape->width, c.width);
        EXPECT_EQ(shape->height, c.height);
        EXPECT_EQ(shape->whole, c.whole);
    }
}

}  // namespace
}  // namespace bmputil
