#pragma once
// Georeferenced pictures made in code with GDAL, for the tests of the geo folder.

#include <cpl_conv.h>
#include <gdal.h>
#include <ogr_srs_api.h>

#include <array>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bmputil {

// Red, green and blue of one pixel.
using Rgb = std::array<std::uint8_t, 3>;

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
    GDALAllRegister();
    const int bands = file.palette != nullptr ? 1 : 3;
    GDALDatasetH memory = GDALCreate(GDALGetDriverByName("MEM"), "", width, height, bands, GDT_Byte, nullptr);
    if (file.transform[1] != 0.0) GDALSetGeoTransform(memory, const_cast<double*>(file.transform.data()));
    if (file.epsg != 0) {
        OGRSpatialReferenceH system = OSRNewSpatialReference(nullptr);
        OSRImportFromEPSG(system, file.epsg);
        GDALSetSpatialRef(memory, system);
        OSRDestroySpatialReference(system);
    }
    if (file.palette != nullptr) {
        GDALColorTableH table = GDALCreateColorTable(GPI_RGB);
        for (int i = 0; i < file.paletteSize; ++i) GDALSetColorEntry(table, i, &file.palette[i]);
        GDALSetRasterColorTable(GDALGetRasterBand(memory, 1), table);
        GDALDestroyColorTable(table);
    }
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width));
    for (int band = 0; band < bands; ++band) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) row[static_cast<std::size_t>(x)] = pixel(x, y)[band];
            if (GDALRasterIO(GDALGetRasterBand(memory, band + 1), GF_Write, 0, y, width, 1, row.data(), width,
                             1, GDT_Byte, 0, 0) != CE_None)
                throw std::runtime_error("cannot fill " + path.string());
        }
    }
    const char* worldFile[] = {"WORLDFILE=YES", nullptr};
    GDALDatasetH written =
        GDALCreateCopy(GDALGetDriverByName(file.driver), path.c_str(), memory, FALSE,
                       file.worldFile ? const_cast<char**>(worldFile) : nullptr, nullptr, nullptr);
    GDALClose(memory);
    if (written == nullptr) throw std::runtime_error("cannot write " + path.string());
    GDALClose(written);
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
