#pragma once
// A GDAL raster's bands turned into rows of blue, green, red bytes, a band of rows at a time. Used for
// picture files and, later, for any dataset GDAL can make (a warped one, say). Only src/geo includes this.

#include <gdal.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace bmputil {

// The sample values that map to 0 and to 255.
struct SampleRange {
    double low = 0.0, high = 255.0;
};

class BandReader {
  public:
    // Works out how the dataset's bands make a colour; `name` names the picture in messages. Samples that
    // are not bytes are stretched by the range of the same colour bands of `rangesFrom` when given (the
    // source of a warped dataset, whose outside area would count as 0), else of the dataset's own. Raises
    // EPictureRead when the dataset has more than four bands or no way to be shown as RGB. The datasets must
    // outlive the reader.
    BandReader(GDALDatasetH dataset, std::string name, GDALDatasetH rangesFrom = nullptr);
    // A reader of `dataset`, made as `like`'s dataset was (the same size and bands), that turns its bands
    // into colours as `like` does, without working that out again.
    BandReader(const BandReader& like, GDALDatasetH dataset);

    int width() const { return width_; }
    int height() const { return height_; }

    // Rows top to top + count − 1 into `out`, three bytes a pixel, rows `stride` bytes apart. Raises
    // EPictureRead with GDAL's reason when the pixels cannot be decoded.
    void read(int top, int count, std::uint8_t* out, std::ptrdiff_t stride);

  private:
    enum class Kind { Palette, Grey, Colour };

    void chooseBands();
    void readPalette();
    void readRanges();
    CPLErr readChunk(int top, int count, std::uint8_t* out, std::ptrdiff_t stride);
    CPLErr readChannels(int top, int count);
    [[noreturn]] void failed(const std::string& reason) const;

    GDALDatasetH dataset_;
    GDALDatasetH rangesFrom_;
    std::string name_;
    int width_ = 0, height_ = 0;
    Kind kind_ = Kind::Colour;
    std::vector<int> bands_;  // grey, or blue, green, red; then alpha when there is one (1-based)
    bool alpha_ = false;
    bool bytes_ = true;                 // every band used holds bytes, read as they are
    std::vector<SampleRange> ranges_;   // per channel, for samples that are not bytes
    std::vector<std::uint8_t> lookup_;  // palette index to blue, green, red over white
    std::vector<std::uint8_t> channels_;
    std::vector<float> samples_;
    std::vector<std::uint16_t> indices_;
};

}  // namespace bmputil
