// floor: the least work any tiler must do, as the yardstick for bmputil-cli.
//
//   floor SOURCE.bmp COLS ROWS OUTDIR
//
// Maps an uncompressed 24-bit BMP, copies each tile's rows with memcpy into one buffer that already holds
// the tile's headers (edge tiles padded with white) and writes every tile file, 0.bmp, 1.bmp, ... row by
// row from the top left, with a single write. No colour work, no checks beyond what keeps it safe.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace bmputil {
namespace {

struct Source {
    const std::uint8_t* pixels = nullptr;  // the first row in file order
    int width = 0, height = 0;
    bool bottomUp = true;
    std::size_t stride = 0;

    // Row y counted from the top.
    const std::uint8_t* row(int y) const {
        const int fileRow = bottomUp ? height - 1 - y : y;
        return pixels + static_cast<std::size_t>(fileRow) * stride;
    }
};

std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
std::uint16_t le16(const std::uint8_t* p) {
    return static_cast<std::uint16_t>(p[0] | (p[1] << 8));
}

std::size_t stride24(int width) {
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

// Checks the headers of an uncompressed 24-bit BMP of `size` bytes; returns an empty Source if it is not.
Source parseSource(const std::uint8_t* file, std::size_t size) {
    Source s;
    if (size < 54 || file[0] != 'B' || file[1] != 'M' || le32(file + 14) < 40) return s;
    const auto height = static_cast<std::int32_t>(le32(file + 22));
    const auto width = static_cast<std::int32_t>(le32(file + 18));
    if (le16(file + 28) != 24 || le32(file + 30) != 0 || width <= 0 || height == 0 || height == INT32_MIN)
        return s;
    const std::size_t offset = le32(file + 10), stride = stride24(width);
    const std::size_t rows = static_cast<std::size_t>(height < 0 ? -height : height);
    if (offset > size || (size - offset) / stride < rows) return s;
    return {file + offset, width, static_cast<int>(rows), height > 0, stride};
}

void putLe(std::uint8_t*& p, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) *p++ = static_cast<std::uint8_t>(value >> (8 * i));
}

void writeHeaders(std::uint8_t* p, int width, int height, std::uint32_t imageSize) {
    *p++ = 'B', *p++ = 'M';
    putLe(p, 54 + imageSize, 4);  // bfSize
    putLe(p, 0, 4);               // bfReserved1, bfReserved2
    putLe(p, 54, 4);              // bfOffBits
    putLe(p, 40, 4);              // biSize
    putLe(p, static_cast<std::uint32_t>(width), 4);
    putLe(p, static_cast<std::uint32_t>(height), 4);
    putLe(p, 1, 2);   // biPlanes
    putLe(p, 24, 2);  // biBitCount
    putLe(p, 0, 4);   // biCompression: BI_RGB
    putLe(p, imageSize, 4);
    putLe(p, 0, 16);  // pixels per metre (x, y), colours used, colours important
}

// Fills `tile` (headers already in place) with the tile at (row, col); parts beyond the picture are white.
void fillTile(const Source& src, int tileWidth, int tileHeight, int row, int col,
              std::vector<std::uint8_t>& tile) {
    const std::size_t stride = stride24(tileWidth);
    const int left = col * tileWidth, top = row * tileHeight;
    const int copyWidth = left < src.width ? std::min(tileWidth, src.width - left) : 0;
    const int copyHeight = top < src.height ? std::min(tileHeight, src.height - top) : 0;
    const bool partial = copyWidth < tileWidth || copyHeight < tileHeight;
    if (partial) std::memset(tile.data() + 54, 0xFF, tile.size() - 54);
    for (int y = 0; y < copyHeight; ++y) {
        std::uint8_t* out = tile.data() + 54 + static_cast<std::size_t>(tileHeight - 1 - y) * stride;
        std::memcpy(out, src.row(top + y) + static_cast<std::size_t>(left) * 3,
                    static_cast<std::size_t>(copyWidth) * 3);
        if (partial) std::memset(out + static_cast<std::size_t>(tileWidth) * 3, 0, stride - tileWidth * 3u);
    }
}

bool writeTile(const std::string& path, const std::vector<std::uint8_t>& tile) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) return false;
    const bool ok = ::write(fd, tile.data(), tile.size()) == static_cast<ssize_t>(tile.size());
    return ::close(fd) == 0 && ok;
}

int cutTiles(const Source& src, int cols, int rows, const std::string& outDir) {
    const int tileWidth = (src.width + cols - 1) / cols, tileHeight = (src.height + rows - 1) / rows;
    const std::size_t imageSize = stride24(tileWidth) * static_cast<std::size_t>(tileHeight);
    std::vector<std::uint8_t> tile(54 + imageSize, 0);
    writeHeaders(tile.data(), tileWidth, tileHeight, static_cast<std::uint32_t>(imageSize));
    for (int row = 0, number = 0; row < rows; ++row) {
        for (int col = 0; col < cols; ++col, ++number) {
            fillTile(src, tileWidth, tileHeight, row, col, tile);
            const std::string path = outDir + "/" + std::to_string(number) + ".bmp";
            if (!writeTile(path, tile)) {
                std::perror(path.c_str());
                return 1;
            }
        }
    }
    return 0;
}

}  // namespace
}  // namespace bmputil

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: floor SOURCE.bmp COLS ROWS OUTDIR\n");
        return 2;
    }
    const int cols = std::atoi(argv[2]), rows = std::atoi(argv[3]);
    const int fd = ::open(argv[1], O_RDONLY);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0 || st.st_size <= 0) {
        std::perror(argv[1]);
        return 1;
    }
    const auto size = static_cast<std::size_t>(st.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (map == MAP_FAILED) {
        std::perror("mmap");
        return 1;
    }
    const bmputil::Source src = bmputil::parseSource(static_cast<const std::uint8_t*>(map), size);
    if (src.pixels == nullptr || cols < 1 || rows < 1 || cols > src.width || rows > src.height) {
        std::fprintf(stderr, "floor: needs an uncompressed 24-bit BMP and 1 <= COLS, ROWS <= its size\n");
        return 2;
    }
    return bmputil::cutTiles(src, cols, rows, argv[4]);
}
