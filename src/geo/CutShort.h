#pragma once
// Pictures cut short, found before the first tile. GDAL decodes PNG, JPEG, GIF and JPEG 2000 front to back
// and TIFF block by block, and finds out that a file ends early only when it gets there, after the tiles
// above have been written. Only src/geo includes this.

#include <gdal.h>

#include <string>

namespace bmputil {

// Whether the picture at `path`, opened as `dataset`, ends before its pixels do: a PNG, JPEG, GIF or JPEG
// 2000 file without its end marker, or a TIFF file whose blocks do not all lie inside it. The TIFF's block
// offsets and sizes are read once, in one pass over their arrays, so the time does not grow with the count
// of blocks beyond reading those arrays; a file too short to hold the arrays themselves is cut short at
// once, whatever size it declares.
bool cutShort(const std::string& path, GDALDatasetH dataset);

// Whether the picture at `path`, opened as `dataset`, declares more pixels than its file can hold in its
// compression: a deflate stream (PNG, TIFF) stands for at most 1032 bytes a byte, LZW (GIF, TIFF) and a
// Huffman-coded JPEG (a bit at least for each block of 8 × 8 samples) for no more than about 1400. Found from
// the header alone, so that a small file declaring a huge picture is refused before seconds of decoding and
// gigabytes of rows. Compressions that can stand for more (ZSTD, LZMA, JPEG 2000, WebP, arithmetic-coded
// JPEG) are not judged.
bool declaresMoreThanItHolds(const std::string& path, GDALDatasetH dataset);

// Raises EPictureRead naming `path` when the picture is cut short or declares more than it holds.
void checkBacked(const std::string& path, GDALDatasetH dataset);

}  // namespace bmputil
