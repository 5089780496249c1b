#pragma once
// Short, stable names for cache folders and files: 64-bit FNV-1a of a few parts, each ended by a line
// break so that parts cannot run together, written as 16 hexadecimal digits. The names are kept on disk
// from run to run, so the hash never changes.

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace bmputil {

class NameHash {
  public:
    NameHash& add(std::string_view part) {
        for (const char c : part) hash_ = (hash_ ^ static_cast<unsigned char>(c)) * kPrime;
        hash_ = (hash_ ^ static_cast<unsigned char>('\n')) * kPrime;
        return *this;
    }

    std::string hex() const {
        char text[17];
        std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash_));
        return text;
    }

  private:
    static constexpr std::uint64_t kPrime = 1099511628211ULL;
    std::uint64_t hash_ = 14695981039346656037ULL;
};

}  // namespace bmputil
