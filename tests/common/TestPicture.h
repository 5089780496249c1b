#pragma once
// Source pictures for the command-line tests, made in code and saved as 24-bit BMP files.

#include <cstdint>
#include <string>
#include <vector>

#include "picture/Bitmap.h"
#include "picture/BmpWriter.h"
#include "picture/TileDepth.h"

namespace bmputil {

// A 24-bit BMP file of `picture`.
inline std::string bmp24File(const Bitmap& picture) {
    const std::vector<std::uint8_t> file = encodeBmp(picture, TileDepth::Rgb24);
    return std::string(file.begin(), file.end());
}

// Something like a topographic map: land shaded by height, a lake, white roads, dark contour lines and
// patches in the sixteen standard colours, so every depth has exact colours, near misses and white.
inline Bitmap mapLikePicture(int width, int height) {
    Bitmap picture(width, height);
    const std::uint8_t standard[16][3] = {{0, 0, 0},       {0, 0, 128},   {0, 128, 0},   {0, 128, 128},
                                          {128, 0, 0},     {128, 0, 128}, {128, 128, 0}, {128, 128, 128},
                                          {192, 192, 192}, {0, 0, 255},   {0, 255, 0},   {0, 255, 255},
                                          {255, 0, 0},     {255, 0, 255}, {255, 255, 0}, {255, 255, 255}};
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = picture.row(y);
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = row + 3 * x;
            const int level = (x * 3 + y * 5 + (x * y) / 97) % 256;
            p[0] = static_cast<std::uint8_t>(120 + level / 4);  // blue
            p[1] = static_cast<std::uint8_t>(150 + level / 3);  // green
            p[2] = static_cast<std::uint8_t>(170 + level / 4);  // red
            const int dx = x - width / 3, dy = y - height / 2;
            if (dx * dx + 2 * dy * dy < (width / 6) * (width / 6))
                p[0] = 230, p[1] = 180, p[2] = 120;                        // lake
            if (level % 40 == 0) p[0] = 40, p[1] = 70, p[2] = 110;         // contour
            if (x % 150 == 75 || y % 130 == 65) p[0] = p[1] = p[2] = 255;  // road
            if (x < 64 && y < 64) {
                const auto& colour = standard[(y / 16) * 4 + x / 16];
                p[0] = colour[0], p[1] = colour[1], p[2] = colour[2];
            }
            if (x == y) p[0] = 255, p[1] = 255, p[2] = 254;  // almost white
        }
    }
    return picture;
}

}  // namespace bmputil
