#pragma once
// The few pieces every GDAL call of this folder goes through: the library made ready once, its errors caught
// on the calling thread instead of printed, and datasets that close themselves. Only src/geo includes this.

#include <gdal.h>

#include <memory>
#include <optional>
#include <string>

namespace bmputil {

// Registers GDAL's drivers and caps its block cache, once per process. Every entry point of this folder calls
// it before its first GDAL call; it is safe to call from any thread.
void useGdal();

// While alive, GDAL's errors and warnings raised on this thread come here instead of to GDAL's default
// handler, which would print them. GDAL keeps its handler stack per thread, so readers on different threads
// each have their own trap. The first failure's text is kept for the exception that reports it. Also makes
// a JPEG file cut short a failure, for this thread, rather than a warning.
class GdalErrorTrap {
  public:
    GdalErrorTrap();
    ~GdalErrorTrap();
    GdalErrorTrap(const GdalErrorTrap&) = delete;
    GdalErrorTrap& operator=(const GdalErrorTrap&) = delete;

    // Why GDAL failed: the first failure raised since the trap was set, or `fallback` when there was none.
    std::string reason(const std::string& fallback) const;

  private:
    static void CPL_STDCALL handle(CPLErr level, CPLErrorNum number, const char* message);

    std::string failure_;
    std::optional<std::string> jpegWarningsBefore_;
};

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const;
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

// Opens `path` read-only as a raster, through any driver when `drivers` is null, else only through those
// named (a null-terminated list). Raises EPictureRead naming `path` with GDAL's reason when it cannot.
Dataset openRaster(const std::string& path, const char* const* drivers = nullptr);

}  // namespace bmputil
