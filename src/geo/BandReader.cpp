#include "geo/BandReader.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "geo/Gdal.h"
#include "picture/Rgb.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

// Pictures that are not plain 8-bit RGB are converted through a scratch buffer of about this size, a few rows
// at a time, so that the conversion adds little to the band itself.
constexpr std::size_t kChunkBytes = std::size_t{4} << 20;
constexpr std::size_t kIndexCount = 65536;  // palette indices are read as 16-bit numbers

// GDAL's reads look at this between rows of blocks: a stop asked for ends the read within a moment.
int CPL_STDCALL keepReading(double, const char*, void*) {
    return stopSignal() == 0 ? TRUE : FALSE;
}

GDALRasterIOExtraArg stoppableRead() {
    GDALRasterIOExtraArg extra;
    INIT_RASTERIO_EXTRA_ARG(extra);
    extra.pfnProgress = keepReading;
    return extra;
}

std::uint8_t scaled(float value, const SampleRange& range) {
    if (!(range.high > range.low)) return value > range.low ? 255 : 0;  // a flat band: dark or light
    const double t = (value - range.low) * 255.0 / (range.high - range.low);
    if (!(t > 0.0)) return 0;
    if (t >= 255.0) return 255;
    return static_cast<std::uint8_t>(t + 0.5);
}

// The 1-based band whose colour interpretation is `interp`, 0 if none.
int bandOf(const std::vector<GDALColorInterp>& interps, GDALColorInterp interp) {
    const auto at = std::find(interps.begin(), interps.end(), interp);
    return at == interps.end() ? 0 : static_cast<int>(at - interps.begin()) + 1;
}

// The full range an alpha band of this type uses: 0 is clear, its largest value opaque.
SampleRange alphaRange(GDALDataType type) {
    if (!GDALDataTypeIsInteger(type)) return {0.0, 1.0};
    const int bits = GDALGetDataTypeSizeBits(type) - (GDALDataTypeIsSigned(type) ? 1 : 0);
    return {0.0, std::ldexp(1.0, bits) - 1.0};
}

}  // namespace

BandReader::BandReader(GDALDatasetH dataset, std::string name, GDALDatasetH rangesFrom)
    : dataset_(dataset), rangesFrom_(rangesFrom != nullptr ? rangesFrom : dataset), name_(std::move(name)) {
    const GdalErrorAndDataWarningTrap trap;
    width_ = GDALGetRasterXSize(dataset_);
    height_ = GDALGetRasterYSize(dataset_);
    chooseBands();
    for (const int band : bands_) {
        const GDALDataType type = GDALGetRasterDataType(GDALGetRasterBand(dataset_, band));
        if (GDALDataTypeIsComplex(type)) throw EPictureRead::notRgb(name_);
        if (type != GDT_Byte) bytes_ = false;
    }
    if (kind_ == Kind::Palette) readPalette();
    if (kind_ != Kind::Palette && !bytes_) readRanges();
}

BandReader::BandReader(const BandReader& like, GDALDatasetH dataset) : BandReader(like) {
    dataset_ = dataset;
}

void BandReader::chooseBands() {
    const int count = GDALGetRasterCount(dataset_);
    if (count > 4) throw EPictureRead::tooManyBands(name_, count);
    if (count < 1) throw EPictureRead::notRgb(name_);
    std::vector<GDALColorInterp> interps;
    for (int band = 1; band <= count; ++band)
        interps.push_back(GDALGetRasterColorInterpretation(GDALGetRasterBand(dataset_, band)));
    if (count <= 2) {
        const bool paletted = interps[0] == GCI_PaletteIndex &&
                              GDALGetRasterColorTable(GDALGetRasterBand(dataset_, 1)) != nullptr;
        if (count == 2 && paletted) throw EPictureRead::notRgb(name_);
        kind_ = paletted ? Kind::Palette : Kind::Grey;
        bands_ = {1};
    } else {
        int red = bandOf(interps, GCI_RedBand), green = bandOf(interps, GCI_GreenBand);
        int blue = bandOf(interps, GCI_BlueBand);
        if (red == 0 || green == 0 || blue == 0) {
            // Bands that say nothing of their colour are taken in the usual order, red first.
            const auto unnamed = [](GDALColorInterp interp) {
                return interp == GCI_Undefined || interp == GCI_GrayIndex;
            };
            if (!std::all_of(interps.begin(), interps.begin() + 3, unnamed))
                throw EPictureRead::notRgb(name_);
            red = 1, green = 2, blue = 3;
        }
        kind_ = Kind::Colour;
        bands_ = {blue, green, red};
    }
    // The one band left is transparency only when GDAL calls it alpha; any other (undefined, near-infrared)
    // is left out, as the warp leaves it out.
    const int left = count == 2 ? 2 : count == 4 ? 10 - bands_[0] - bands_[1] - bands_[2] : 0;
    if (left > 0 && interps[static_cast<std::size_t>(left - 1)] == GCI_AlphaBand) {
        bands_.push_back(left);
        alpha_ = true;
    }
}

void BandReader::readPalette() {
    GDALColorTableH table = GDALGetRasterColorTable(GDALGetRasterBand(dataset_, 1));
    const GDALPaletteInterp interp = GDALGetPaletteInterpretation(table);
    if (interp != GPI_RGB && interp != GPI_Gray) throw EPictureRead::notRgb(name_);
    const int entries = std::min(GDALGetColorEntryCount(table), static_cast<int>(kIndexCount));
    lookup_.assign(kIndexCount * 3, 0);  // indices past the table are black
    for (int i = 0; i < entries; ++i) {
        const GDALColorEntry* entry = GDALGetColorEntry(table, i);
        const auto channel = [](short value) {
            return static_cast<unsigned>(std::clamp<int>(value, 0, 255));
        };
        const unsigned alpha = interp == GPI_RGB ? channel(entry->c4) : 255u;
        const unsigned red = channel(entry->c1);
        const unsigned green = interp == GPI_RGB ? channel(entry->c2) : red;
        const unsigned blue = interp == GPI_RGB ? channel(entry->c3) : red;
        std::uint8_t* at = lookup_.data() + static_cast<std::size_t>(i) * 3;
        at[0] = overWhite(blue, alpha), at[1] = overWhite(green, alpha), at[2] = overWhite(red, alpha);
    }
}

// Colour bands share one range so that their balance stays; an alpha band uses its type's full range.
void BandReader::readRanges() {
    const std::size_t colours = bands_.size() - (alpha_ ? 1 : 0);
    SampleRange range{std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    const GdalErrorAndDataWarningTrap trap;
    for (std::size_t c = 0; c < colours; ++c) {
        GDALRasterBandH band = GDALGetRasterBand(rangesFrom_, bands_[c]);
        double low = 0.0, high = 0.0, minMax[2] = {0.0, 0.0};
        if (GDALGetRasterStatistics(band, FALSE, FALSE, &low, &high, nullptr, nullptr) != CE_None) {
            if (GDALComputeRasterMinMax(band, FALSE, minMax) != CE_None)
                failed(trap.reason("the sample range cannot be found"));
            low = minMax[0], high = minMax[1];
        }
        range.low = std::min(range.low, low), range.high = std::max(range.high, high);
    }
    ranges_.assign(colours, range);
    if (alpha_)
        ranges_.push_back(alphaRange(GDALGetRasterDataType(GDALGetRasterBand(dataset_, bands_.back()))));
}

void BandReader::read(int top, int count, std::uint8_t* out, std::ptrdiff_t stride) {
    if (count <= 0) return;
    const GdalErrorAndDataWarningTrap trap;
    if (kind_ == Kind::Colour && !alpha_ && bytes_) {
        // Plain 8-bit colour goes straight into the rows, blue band first.
        GDALRasterIOExtraArg extra = stoppableRead();
        if (GDALDatasetRasterIOEx(dataset_, GF_Read, 0, top, width_, count, out, width_, count, GDT_Byte, 3,
                                  bands_.data(), 3, stride, 1, &extra) != CE_None ||
            trap.failed())
            failed(trap.reason("the pixels cannot be read"));
        return;
    }
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * 4 * bands_.size();
    const int chunk = static_cast<int>(std::clamp<std::size_t>(
        kChunkBytes / std::max<std::size_t>(rowBytes, 1), 1, static_cast<std::size_t>(count)));
    for (int y = 0; y < count; y += chunk) {
        const int rows = std::min(chunk, count - y);
        if (readChunk(top + y, rows, out + static_cast<std::ptrdiff_t>(y) * stride, stride) != CE_None ||
            trap.failed())
            failed(trap.reason("the pixels cannot be read"));
        throwIfStopRequested();
    }
}

CPLErr BandReader::readChunk(int top, int count, std::uint8_t* out, std::ptrdiff_t stride) {
    const auto width = static_cast<std::size_t>(width_);
    if (kind_ == Kind::Palette) {
        indices_.resize(width * static_cast<std::size_t>(count));
        const CPLErr error = GDALRasterIO(GDALGetRasterBand(dataset_, 1), GF_Read, 0, top, width_, count,
                                          indices_.data(), width_, count, GDT_UInt16, 0, 0);
        if (error != CE_None) return error;
        for (int y = 0; y < count; ++y) {
            const std::uint16_t* index = indices_.data() + static_cast<std::size_t>(y) * width;
            std::uint8_t* row = out + y * stride;
            for (std::size_t x = 0; x < width; ++x)
                std::memcpy(row + 3 * x, lookup_.data() + std::size_t{3} * index[x], 3);
        }
        return CE_None;
    }
    const CPLErr error = readChannels(top, count);
    if (error != CE_None) return error;
    const std::size_t n = bands_.size();
    for (int y = 0; y < count; ++y) {
        const std::uint8_t* in = channels_.data() + static_cast<std::size_t>(y) * width * n;
        std::uint8_t* row = out + y * stride;
        if (kind_ == Kind::Colour && !alpha_) {
            std::memcpy(row, in, width * 3);
            continue;
        }
        for (std::size_t x = 0; x < width; ++x, in += n, row += 3) {
            if (kind_ == Kind::Grey) {
                const std::uint8_t grey = alpha_ ? overWhite(in[0], in[1]) : in[0];
                row[0] = row[1] = row[2] = grey;
            } else {
                row[0] = overWhite(in[0], in[3]), row[1] = overWhite(in[1], in[3]),
                row[2] = overWhite(in[2], in[3]);
            }
        }
    }
    return CE_None;
}

// The chunk's samples as bytes, the channels of a pixel side by side in the order of bands_.
CPLErr BandReader::readChannels(int top, int count) {
    const std::size_t n = bands_.size();
    const std::size_t values = static_cast<std::size_t>(width_) * static_cast<std::size_t>(count) * n;
    const auto bandCount = static_cast<int>(n);
    const auto pixelSpace = static_cast<GSpacing>(n);
    channels_.resize(values);
    if (bytes_)
        return GDALDatasetRasterIOEx(dataset_, GF_Read, 0, top, width_, count, channels_.data(), width_,
                                     count, GDT_Byte, bandCount, bands_.data(), pixelSpace,
                                     pixelSpace * width_, 1, nullptr);
    samples_.resize(values);
    const GSpacing sampleSize = sizeof(float);
    const CPLErr error = GDALDatasetRasterIOEx(
        dataset_, GF_Read, 0, top, width_, count, samples_.data(), width_, count, GDT_Float32, bandCount,
        bands_.data(), pixelSpace * sampleSize, pixelSpace * sampleSize * width_, sampleSize, nullptr);
    if (error != CE_None) return error;
    for (std::size_t i = 0; i < values; ++i) channels_[i] = scaled(samples_[i], ranges_[i % n]);
    return CE_None;
}

void BandReader::failed(const std::string& reason) const {
    throwIfStopRequested();  // a read ended by a stop is no fault of the picture
    throw EPictureRead::cannotDecode(name_, reason);
}

}  // namespace bmputil
