#pragma once
// Placed pictures made in code through GDAL, for the tests of the warp: colours from a function of the
// pixel, a coordinate system by its EPSG code, a palette, a world file.

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "common/GdalFixtures.h"
#include "picture/Rgb.h"

namespace bmputil {

// How a fixture is stored and placed.
struct PictureFile {
    const char* driver = "GTiff";
    int epsg = 0;                             // the coordinate system's code; 0 for none
    std::array<double, 6> transform{};        // GDAL's placement; all zero for none
    bool worldFile = false;                   // the placement in a world file beside the picture
    const GDALColorEntry* palette = nullptr;  // one band of indices into this table, when set
    int paletteSize = 0;
};

// Writes a `width` × `height` picture as `file` says, `pixel(x, y)` giving each pixel's colour (or, for a
// palette, its index in the first channel).
inline void writePicture(const std::filesystem::path& path, const PictureFile& file, int width, int height,
                         const std::function<Rgb(int, int)>& pixel) {
    Raster raster = blankRaster(width, height, file.palette != nullptr ? 1 : 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Rgb colour = pixel(x, y);
            const std::uint8_t channels[] = {colour.red, colour.green, colour.blue};
            for (int band = 0; band < raster.bands; ++band) raster.at(band, x, y) = channels[band];
        }
    const RasterSetup setup = [&file](GDALDatasetH dataset) {
        if (file.transform[1] != 0.0)
            GDALSetGeoTransform(dataset, const_cast<double*>(file.transform.data()));
        if (file.epsg != 0) {
            OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
            OSRImportFromEPSG(system, file.epsg);
            GDALSetSpatialRef(dataset, system);
            OSRDestroySpatialReference(system);
        }
        if (file.palette == nullptr) return;
        GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
        for (int i = 0; i < file.paletteSize; ++i) GDALSetColorEntry(table, i, &file.palette[i]);
        GDALSetRasterColorTable(GDALGetRasterBand(dataset, 1), table);
        GDALDestroyColorTable(table);
    };
    writeRaster(path.string(), file.driver, raster,
                file.worldFile ? std::vector<std::string>{"WORLDFILE=YES"} : std::vector<std::string>{},
                setup);
    std::filesystem::remove(path.string() + ".aux.xml");  // where PNG keeps a system it cannot store
}

// A GeoTIFF in the coordinate system `epsg`, placed by `transform`.
inline void writeGeoTiff(const std::filesystem::path& path, int width, int height, int epsg,
                         std::array<double, 6> transform, const std::function<Rgb(int, int)>& pixel) {
    PictureFile file;
    file.epsg = epsg;
    file.transform = transform;
    writePicture(path, file, width, height, pixel);
}

// The WKT of the coordinate system `epsg`, as a .prj file holds it.
inline std::string wktOf(int epsg) {
    OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
    OSRImportFromEPSG(system, epsg);
    char* text = nullptr;
    OSRExportToWkt(system, &text);
    std::string wkt = text;
    CPLFree(text);
    OSRDestroySpatialReference(system);
    return wkt;
}

}  // namespace bmputil
