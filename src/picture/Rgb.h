#pragma once
// One colour: red, green and blue, eight bits each.

#include <cstdint>

namespace bmputil {

struct Rgb {
    std::uint8_t red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

}  // namespace bmputil
