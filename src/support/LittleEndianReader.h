#pragma once
// Little-endian fields of a file's bytes. A field that runs past the end of the bytes means the file is
// short and raises EReadError.

#include <cstddef>
#include <cstdint>
#include <span>

#include "support/Exceptions.h"

namespace bmputil {

// The fields of more than one byte, put together from the bytes Reader::u8 gives; shared by readers that
// get their bytes in different ways.
template <typename Reader>
class LittleEndianFields {
  public:
    std::uint16_t u16(std::uint64_t at) const {
        return static_cast<std::uint16_t>(reader().u8(at) | reader().u8(at + 1) << 8);
    }
    std::uint32_t u32(std::uint64_t at) const {
        return static_cast<std::uint32_t>(u16(at)) | static_cast<std::uint32_t>(u16(at + 2)) << 16;
    }
    std::int16_t i16(std::uint64_t at) const { return static_cast<std::int16_t>(u16(at)); }
    std::int32_t i32(std::uint64_t at) const { return static_cast<std::int32_t>(u32(at)); }

  private:
    const Reader& reader() const { return static_cast<const Reader&>(*this); }
};

// Fields of bytes held in memory.
class LittleEndianReader : public LittleEndianFields<LittleEndianReader> {
  public:
    explicit LittleEndianReader(std::span<const std::byte> bytes) : bytes_(bytes) {}

    std::uint64_t size() const { return bytes_.size(); }
    // Raises EReadError unless the bytes reach `end`.
    void need(std::uint64_t end) const {
        if (end > bytes_.size()) throw EReadError();
    }
    std::uint8_t u8(std::uint64_t at) const {
        need(at + 1);
        return std::to_integer<std::uint8_t>(bytes_[at]);
    }

  private:
    std::span<const std::byte> bytes_;
};

}  // namespace bmputil
