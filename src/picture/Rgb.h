#pragma once
// One colour: red, green and blue, eight bits each; and a sample over white.

#include <cstdint>

namespace bmputil {

struct Rgb {
    std::uint8_t red, green, blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

// A sample `value` seen through `alpha` over white, both 0 to 255, rounded: maps are cut onto white paper.
constexpr std::uint8_t overWhite(unsigned value, unsigned alpha) {
    return static_cast<std::uint8_t>((value * alpha + 255u * (255u - alpha) + 127u) / 255u);
}

}  // namespace bmputil
