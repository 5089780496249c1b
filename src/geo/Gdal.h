#pragma once
// The few pieces every GDAL call of this folder goes through: the library made ready once, its errors caught
// on the calling thread instead of printed, and datasets and XML trees that close themselves. Only src/geo
// includes this.

#include <cpl_conv.h>
#include <cpl_error.h>
#include <cpl_minixml.h>
#include <cpl_string.h>
#include <gdal.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bmputil {

// Registers GDAL's drivers and caps its block cache, once per process. Every entry point of this folder calls
// it before its first GDAL call; it is safe to call from any thread.
void useGdal();

// `arguments` as the list GDAL's command-line style option parsers take (gdal_translate's, gdalwarp's,
// gdalbuildvrt's).
CPLStringList argumentList(const std::vector<std::string>& arguments);

// GDAL's block cache is one for the whole process, set here only: 16 MB, which reading a picture band by band
// needs, or for a warp `warpedWidth` pixels wide on `threads` threads, as much as a row of warped blocks and
// their source rows take for each thread.
void sizeBlockCacheForWarp(int warpedWidth, int threads);

// While alive, GDAL's errors, and its decoders' warnings about the data, raised on this thread come here as
// failures instead of to GDAL's default handler, which would print them; other warnings are let go. GDAL
// keeps its handler stack per thread, so readers on different threads each have their own trap. The first
// failure's text is kept for the exception that reports it. Also makes libjpeg's warning about a file cut
// short a failure for this thread.
class GdalErrorAndDataWarningTrap {
  public:
    GdalErrorAndDataWarningTrap();
    GdalErrorAndDataWarningTrap(const GdalErrorAndDataWarningTrap&) = delete;
    GdalErrorAndDataWarningTrap& operator=(const GdalErrorAndDataWarningTrap&) = delete;

    // Whether a failure has been raised since the trap was set: an error, or a decoder's warning about the
    // data, which GDAL reports without failing the call.
    bool failed() const;
    // Why GDAL failed: the first failure raised since the trap was set, or `fallback` when there was none.
    std::string reason(const std::string& fallback) const;

  private:
    static void CPL_STDCALL handle(CPLErr level, CPLErrorNum number, const char* message);

    std::string failure_;
    CPLConfigOptionSetter jpegWarningsFail_;  // for this thread, restored after
    CPLErrorHandlerPusher handler_;
};

struct DatasetCloser {
    void operator()(GDALDatasetH dataset) const;
};
using Dataset = std::unique_ptr<void, DatasetCloser>;

struct XmlCloser {
    void operator()(CPLXMLNode* node) const { CPLDestroyXMLNode(node); }
};
using Xml = std::unique_ptr<CPLXMLNode, XmlCloser>;  // a parsed XML tree, freed with its root

// Whether `path` names a regular file on the local file system (a link to one counts), as a name GDAL's
// file layer would not take for one of its virtual file systems. Sidecar files are read only when it holds.
bool isPlainFile(const std::string& path);

// Opens the picture at `path` read-only, only as a regular local file and only through the GDAL driver its
// extension stands for (never by what the file holds: a VRT text in a .png is no picture). GDAL sees only
// those files beside it (world file, .aux.xml, overviews) that are regular files. `openOptions`
// ("NAME=VALUE") go to the driver. Gives a null dataset and the reason when it cannot.
Dataset openPictureFile(const std::string& path, std::string& reason,
                        const std::vector<std::string>& openOptions = {});

// openPictureFile through the drivers `drivers` (GDAL's short names, null-terminated) whatever the extension.
Dataset openFileAs(const std::string& path, const char* const* drivers, std::string& reason,
                   const std::vector<std::string>& openOptions = {});

// openPictureFile, raising EPictureRead naming `path` with the reason when the picture cannot be opened.
Dataset openRaster(const std::string& path, const std::vector<std::string>& openOptions = {});

}  // namespace bmputil
