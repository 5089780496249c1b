#include "geo/Gdal.h"

#include <cpl_conv.h>
#include <cpl_error.h>

#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The block cache holds the blocks a band of rows is read from. Bands are read once, top to bottom, so a
// small cache loses nothing; only blocks shared by two bands are read twice when it is smaller than a row
// of blocks. 16 MB holds a row of 256 × 256 RGB blocks of a picture up to about 21000 pixels wide; a
// 40000 × 30000 picture cut 20 × 20 peaks at 253 MiB with it, 285 MiB with 48 MB.
constexpr GIntBig kBlockCacheBytes = 16 << 20;

bool registerGdal() {
    GDALAllRegister();
    GDALSetCacheMax64(kBlockCacheBytes);
    return true;
}

}  // namespace

void useGdal() {
    static const bool ready = registerGdal();  // C++ makes this once, whatever the threads
    (void)ready;
}

// libjpeg only warns about a file cut short and fills the missing rows with grey; we want the error instead.
constexpr const char* kJpegWarningsFail = "GDAL_ERROR_ON_LIBJPEG_WARNING";

GdalErrorTrap::GdalErrorTrap() {
    const char* before = CPLGetThreadLocalConfigOption(kJpegWarningsFail, nullptr);
    if (before != nullptr) jpegWarningsBefore_ = before;
    CPLSetThreadLocalConfigOption(kJpegWarningsFail, "TRUE");
    CPLPushErrorHandlerEx(&GdalErrorTrap::handle, this);
}

GdalErrorTrap::~GdalErrorTrap() {
    CPLPopErrorHandler();
    CPLSetThreadLocalConfigOption(kJpegWarningsFail,
                                  jpegWarningsBefore_ ? jpegWarningsBefore_->c_str() : nullptr);
}

std::string GdalErrorTrap::reason(const std::string& fallback) const {
    return failure_.empty() ? fallback : failure_;
}

void CPL_STDCALL GdalErrorTrap::handle(CPLErr level, CPLErrorNum, const char* message) {
    auto* trap = static_cast<GdalErrorTrap*>(CPLGetErrorHandlerUserData());
    // Warnings (an unknown TIFF tag, a missing optional file) say nothing about the pixels we use.
    if (level < CE_Failure || trap == nullptr || !trap->failure_.empty()) return;
    trap->failure_ = message != nullptr && *message != '\0' ? message : "unknown error";
}

void DatasetCloser::operator()(GDALDatasetH dataset) const {
    const GdalErrorTrap trap;  // closing can complain too, and must not print
    GDALClose(dataset);
}

Dataset openRaster(const std::string& path, const char* const* drivers) {
    useGdal();
    const GdalErrorTrap trap;
    GDALDatasetH dataset = GDALOpenEx(path.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                      drivers, nullptr, nullptr);
    if (dataset == nullptr) throw EPictureRead::cannotOpen(path, trap.reason("not a picture GDAL reads"));
    return Dataset(dataset);
}

}  // namespace bmputil
