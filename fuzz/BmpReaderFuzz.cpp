// Any bytes through the BMP reader. A file either decodes to a bitmap of the size its header states or
// fails with EReadError or the invalid-bitmap EInvalidGraphic; the header parser gives the same result
// from the head alone, and the row decoder agrees with the whole-file decode.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "FuzzCheck.h"
#include "picture/BmpReader.h"
#include "support/Exceptions.h"

namespace bmputil::fuzz {
namespace {

enum class Outcome { Decoded, ReadError, InvalidBitmap };

std::uint32_t u32At(std::span<const std::byte> file, std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t i = 4; i-- > 0;) value = value << 8 | std::to_integer<std::uint32_t>(file[at + i]);
    return value;
}

std::uint16_t u16At(std::span<const std::byte> file, std::size_t at) {
    return static_cast<std::uint16_t>(std::to_integer<unsigned>(file[at]) |
                                      std::to_integer<unsigned>(file[at + 1]) << 8);
}

// Width and height as the file's header states them, read here independently of the reader.
void checkSizeMatchesHeader(std::span<const std::byte> file, const Bitmap& bitmap) {
    check(file.size() >= 26, "decoded a file too short for a bitmap header");
    std::int64_t width = 0, height = 0;
    if (u32At(file, 14) == 12) {
        width = u16At(file, 18);
        height = u16At(file, 20);
    } else {
        width = static_cast<std::int32_t>(u32At(file, 18));
        height = static_cast<std::int32_t>(u32At(file, 22));
    }
    check(bitmap.width() == width, "bitmap width differs from the header");
    check(bitmap.height() == (height < 0 ? -height : height), "bitmap height differs from the header");
}

Outcome classify(const Exception& e) {
    if (dynamic_cast<const EReadError*>(&e) != nullptr) return Outcome::ReadError;
    const bool invalid = dynamic_cast<const EInvalidGraphic*>(&e) != nullptr &&
                         e.text() == EInvalidGraphic::invalidBitmap().text();
    if (!invalid) finding(std::string("unexpected error: ") + e.what());
    return Outcome::InvalidBitmap;
}

std::optional<BmpInfo> infoOf(std::span<const std::byte> head, std::uint64_t fileSize, Outcome& outcome) {
    try {
        BmpInfo info = readBmpInfo(head, fileSize);
        outcome = Outcome::Decoded;
        return info;
    } catch (const Exception& e) {
        outcome = classify(e);
    } catch (...) {
        unexpectedException();
    }
    return std::nullopt;
}

bool sameInfo(const BmpInfo& a, const BmpInfo& b) {
    return a.width == b.width && a.height == b.height && a.topDown == b.topDown &&
           a.bitsPerPixel == b.bitsPerPixel && a.compression == b.compression && a.palette == b.palette &&
           a.masks.red == b.masks.red && a.masks.green == b.masks.green && a.masks.blue == b.masks.blue &&
           a.pixelOffset == b.pixelOffset && a.rowStride == b.rowStride;
}

// The head before the pixels gives the same information as the whole file, except where the pixel offset
// points into the masks or the colour table: the head then ends before them, which is a read error.
void checkHeadAlone(std::span<const std::byte> file, const BmpInfo& info) {
    Outcome outcome;
    const auto fromHead = infoOf(file.first(info.pixelOffset), file.size(), outcome);
    if (!fromHead) {
        check(outcome == Outcome::ReadError, "the head before the pixels is refused as an invalid bitmap");
        return;
    }
    check(sameInfo(*fromHead, info), "the head alone gives other information than the whole file");
}

// Stored rows decoded one by one give the rows of the whole-file decode.
void checkRowDecoder(std::span<const std::byte> file, const BmpInfo& info, const Bitmap& bitmap) {
    if (info.compression == BmpCompression::Rle8 || info.compression == BmpCompression::Rle4) return;
    const BmpRowDecoder decoder(info);
    std::vector<std::uint8_t> row(3 * static_cast<std::size_t>(info.width));
    for (int y = 0; y < info.height; ++y) {
        const std::uint64_t at = bmpRowOffset(info, y);
        check(at + info.rowStride <= file.size(), "a stored row lies past the end of the file");
        decoder.decode(file.data() + at, row.data());
        check(std::memcmp(row.data(), bitmap.row(y), row.size()) == 0, "row decoder and readBmp differ");
    }
}

}  // namespace
}  // namespace bmputil::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace bmputil;
    using namespace bmputil::fuzz;
    const std::span<const std::byte> file(reinterpret_cast<const std::byte*>(data), size);
    Outcome infoOutcome;
    const std::optional<BmpInfo> info = infoOf(file, file.size(), infoOutcome);
    std::optional<Bitmap> bitmap;
    Outcome outcome = Outcome::Decoded;
    try {
        bitmap = readBmp(file);
    } catch (const Exception& e) {
        outcome = classify(e);
    } catch (...) {
        unexpectedException();
    }
    if (!info) {
        check(outcome == infoOutcome, "readBmp fails otherwise than its header parser");
        return 0;
    }
    checkHeadAlone(file, *info);
    const bool runLength =
        info->compression == BmpCompression::Rle8 || info->compression == BmpCompression::Rle4;
    if (!bitmap) {
        check(runLength, "an uncompressed file with good headers failed to decode");
        return 0;
    }
    checkSizeMatchesHeader(file, *bitmap);
    checkRowDecoder(file, *info, *bitmap);
    return 0;
}
