#pragma once
// Small pictures written by GDAL's own drivers, for the reader to read back; and the bytes it should give.

#include <gdal.h>
#include <ogr_srs_api.h>

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bmputil {

// Samples band after band, row after row.
struct Raster {
    int width = 0, height = 0, bands = 0;
    GDALDataType type = GDT_Byte;
    std::vector<double> samples;

    double& at(int band, int x, int y) {
        return samples[(static_cast<std::size_t>(band) * static_cast<std::size_t>(height) +
                        static_cast<std::size_t>(y)) *
                           static_cast<std::size_t>(width) +
                       static_cast<std::size_t>(x)];
    }
};

inline Raster blankRaster(int width, int height, int bands, GDALDataType type = GDT_Byte) {
    return Raster{width, height, bands, type,
                  std::vector<double>(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                                      static_cast<std::size_t>(bands))};
}

// The 6 × 5 red "F" on blue: it has no symmetry, so swapped channels, flipped rows or columns all show.
inline bool inTheF(int x, int y) {
    return x == 0 || (y == 0 && x < 4) || (y == 2 && x < 3);
}

inline Raster theF() {
    Raster raster = blankRaster(6, 5, 3);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            raster.at(0, x, y) = inTheF(x, y) ? 255 : 0;
            raster.at(2, x, y) = inTheF(x, y) ? 0 : 255;
        }
    return raster;
}

// The F's rows as the reader gives them: blue, green, red, no padding.
inline std::vector<std::uint8_t> theFAsBgr() {
    std::vector<std::uint8_t> bgr;
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x)
            bgr.insert(bgr.end(),
                       {std::uint8_t(inTheF(x, y) ? 0 : 255), 0, std::uint8_t(inTheF(x, y) ? 255 : 0)});
    return bgr;
}

// 300 × 200 pixels with a colour for every pixel, so that a cut that moves or drops one shows; the map tests
// place it at 0.01° a pixel from 139.0 E, 35.0 N.
inline Raster patternedRaster() {
    Raster raster = blankRaster(300, 200, 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            raster.at(0, x, y) = x % 256;
            raster.at(1, x, y) = y;
            raster.at(2, x, y) = (x * 7 + y * 13) % 256;
        }
    return raster;
}

// Called on the in-memory copy before it is written: colour tables, colour interpretations, georeference.
using RasterSetup = std::function<void(GDALDatasetH)>;

// Writes `raster` to `path` with `driver` (GDAL's short name) and its creation options.
inline void writeRaster(const std::string& path, const char* driver, const Raster& raster,
                        const std::vector<std::string>& options = {}, const RasterSetup& setup = {}) {
    GDALAllRegister();
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", raster.width, raster.height,
                                     raster.bands, raster.type, nullptr);
    for (int band = 0; band < raster.bands; ++band) {
        const double* first = raster.samples.data() + static_cast<std::size_t>(band) *
                                                          static_cast<std::size_t>(raster.width) *
                                                          static_cast<std::size_t>(raster.height);
        if (GDALRasterIO(GDALGetRasterBand(memory, band + 1), GF_Write, 0, 0, raster.width, raster.height,
                         const_cast<double*>(first), raster.width, raster.height, GDT_Float64, 0,
                         0) != CE_None)
            throw std::runtime_error("cannot fill the fixture");
    }
    if (setup) setup(memory);
    std::vector<const char*> list;
    for (const std::string& option : options) list.push_back(option.c_str());
    list.push_back(nullptr);
    GDALDatasetH copy = GDALCreateCopy(GDALGetDriverByName(driver), path.c_str(), memory, FALSE,
                                       const_cast<char**>(list.data()), nullptr, nullptr);
    GDALClose(memory);
    if (copy == nullptr) throw std::runtime_error("cannot write the fixture " + path);
    GDALClose(copy);
}

// Setup steps.
inline RasterSetup placedAt(double left, double top, double perColumn, double perRow, const char* crs) {
    return [=](GDALDatasetH dataset) {
        double transform[6] = {left, perColumn, 0.0, top, 0.0, perRow};
        GDALSetGeoTransform(dataset, transform);
        if (crs == nullptr) return;
        OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
        OSRSetFromUserInput(system, crs);
        GDALSetSpatialRef(dataset, system);
        OSRDestroySpatialReference(system);
    };
}

inline RasterSetup colourInterpretations(std::vector<GDALColorInterp> interps) {
    return [=](GDALDatasetH dataset) {
        for (std::size_t band = 0; band < interps.size(); ++band)
            GDALSetRasterColorInterpretation(GDALGetRasterBand(dataset, static_cast<int>(band) + 1),
                                             interps[band]);
    };
}

}  // namespace bmputil
