#include "geo/Gdal.h"

#include <cpl_conv.h>
#include <cpl_error.h>
#include <ogr_srs_api.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "picture/Picture.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The block cache holds the blocks a band of rows is read from. Bands are read once, top to bottom, so a
// small cache loses nothing; only blocks shared by two bands are read twice when it is smaller than a row
// of blocks. 16 MB holds a row of 256 × 256 RGB blocks of a picture up to about 21000 pixels wide; a
// 40000 × 30000 picture cut 20 × 20 peaks at 253 MiB with it, 285 MiB with 48 MB.
constexpr GIntBig kBlockCacheBytes = 16 << 20;

// A warp's cache must hold a row of warped blocks together with the source rows they are warped from, or
// blocks are warped again and again as the bands of rows are read (eight times slower with 16 MB on a map
// 13000 pixels wide). Beyond that it would only keep pixels already handed out, so it is sized by the warped
// width: about 24 MB for 13000 pixels. Threads warping rows of their own each need as much: with one
// cache's worth for two threads, the blocks of a row are evicted before the row is read whole and warped
// again, which takes twice the time.
constexpr GIntBig kWarpCacheBytesPerColumn = 1920;

bool registerGdal() {
    // A message GDAL raises outside our traps (on a warp's worker threads, while a dataset closes) would be
    // printed as "ERROR 1: ..." among our own; what matters reaches us through the calls that fail.
    CPLSetErrorHandler(CPLQuietErrorHandler);
    GDALAllRegister();
    GDALSetCacheMax64(kBlockCacheBytes);
    OSRSetPROJEnableNetwork(FALSE);  // coordinate systems come from the local database only
    return true;
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lower;
}

// The drivers that may read a file of this extension (lower case), as a null-terminated list; none for an
// extension no picture reader stands for. BMP is read by our own reader, by GDAL's only for a georeference
// or a warp. MBTiles and GeoPackage files are tile packages, opened at a level of their own (Package.h).
const char* const* driversFor(const std::string& extension) {
    struct Entry {
        std::string_view extension;
        std::array<const char*, 3> drivers;
    };
    static constexpr std::array<Entry, 11> kDrivers{{
        {"png", {"PNG", nullptr, nullptr}},
        {"jpg", {"JPEG", nullptr, nullptr}},
        {"jpeg", {"JPEG", nullptr, nullptr}},
        {"tif", {"GTiff", nullptr, nullptr}},
        {"tiff", {"GTiff", nullptr, nullptr}},
        {"gif", {"GIF", "BIGGIF", nullptr}},
        {"webp", {"WEBP", nullptr, nullptr}},
        {"jp2", {"JP2OpenJPEG", nullptr, nullptr}},
        {"bmp", {"BMP", nullptr, nullptr}},
        {"mbtiles", {"MBTiles", nullptr, nullptr}},
        {"gpkg", {"GPKG", nullptr, nullptr}},
    }};
    for (const Entry& entry : kDrivers)
        if (entry.extension == extension) return entry.drivers.data();
    return nullptr;
}

// GDAL's file layer takes names that begin so for its virtual file systems (archives, memory, the network).
bool isVirtualName(const std::string& path) {
    return path.starts_with("/vsi");
}

// Whether GDAL may read the file `name` beside the picture `picture` (both file names, no folder): the
// picture itself, its .aux.xml and its world files (.pgw, .pngw, .tfw, .wld, ...), the companions read on
// purpose. Overviews (.ovr, .aux), masks (.msk) and the rest are left out: GDAL would open them through every
// driver it has, and a VRT there would read other files or the network.
bool isReadOnPurpose(const std::string& name, const std::filesystem::path& picture) {
    const std::string lower = lowered(name), own = lowered(picture.filename().string());
    if (lower == own || lower == own + ".aux.xml") return true;
    const std::string stem = lowered(picture.stem().string()) + ".";
    if (!lower.starts_with(stem)) return false;
    const std::string_view extension = std::string_view(lower).substr(stem.size());
    const bool word = !extension.empty() && extension.size() <= 5 &&
                      std::all_of(extension.begin(), extension.end(),
                                  [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
    return word && (extension == "wld" || extension.back() == 'w');
}

// The files beside `path` whose names begin with its name up to its extension, where GDAL looks for
// sidecars: in `names` the regular ones GDAL may read (isReadOnPurpose), and in `special` the first that is
// a pipe, a device or a socket (or a link to one), which some drivers would open however they are told: it
// would be waited on or read without end.
struct Siblings {
    std::vector<std::string> names;
    std::string special;
};

Siblings siblingsOf(const std::filesystem::path& path) {
    const std::string stem = lowered(path.stem().string());
    Siblings siblings;
    std::error_code error;
    for (std::filesystem::directory_iterator entry(path.parent_path(), error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        struct stat status {};
        if (!lowered(name).starts_with(stem) || ::stat(entry->path().c_str(), &status) != 0) continue;
        if (S_ISREG(status.st_mode)) {
            if (isReadOnPurpose(name, path)) siblings.names.push_back(name);
        } else if (!S_ISDIR(status.st_mode) && siblings.special.empty()) {
            siblings.special = name;
        }
    }
    return siblings;
}

// Tile packages keep their lower zoom levels as overviews inside the file, which a warp over them reads.
bool isPackageDriver(const char* const* drivers) {
    for (; *drivers != nullptr; ++drivers)
        if (std::string_view(*drivers) == "MBTiles" || std::string_view(*drivers) == "GPKG") return true;
    return false;
}

}  // namespace

CPLStringList argumentList(const std::vector<std::string>& arguments) {
    CPLStringList list;
    for (const std::string& argument : arguments) list.AddString(argument.c_str());
    return list;
}

void sizeBlockCacheForWarp(int warpedWidth, int threads) {
    GDALSetCacheMax64(
        std::max(kBlockCacheBytes, GIntBig{warpedWidth} * kWarpCacheBytesPerColumn * std::max(threads, 1)));
}

void useGdal() {
    static const bool ready = registerGdal();  // C++ makes this once, whatever the threads
    (void)ready;
}

// libjpeg only warns about a file cut short and fills the missing rows with grey; we want the error instead.
constexpr const char* kJpegWarningsFail = "GDAL_ERROR_ON_LIBJPEG_WARNING";

GdalErrorAndDataWarningTrap::GdalErrorAndDataWarningTrap()
    : jpegWarningsFail_(kJpegWarningsFail, "TRUE", false),
      handler_(&GdalErrorAndDataWarningTrap::handle, this) {}

bool GdalErrorAndDataWarningTrap::failed() const {
    return !failure_.empty();
}

std::string GdalErrorAndDataWarningTrap::reason(const std::string& fallback) const {
    return failure_.empty() ? fallback : failure_;
}

namespace {

// A decoder's warning about the data (libjpeg's "Corrupt JPEG data: premature end of data segment" inside a
// JPEG-compressed TIFF, say) means rows made up of grey: as bad as an error for a map.
bool isDataWarning(std::string_view message) {
    return message.find("Corrupt JPEG data") != std::string_view::npos ||
           message.find("Premature end of JPEG") != std::string_view::npos || message.starts_with("JPEGLib:");
}

}  // namespace

void CPL_STDCALL GdalErrorAndDataWarningTrap::handle(CPLErr level, CPLErrorNum, const char* message) {
    auto* trap = static_cast<GdalErrorAndDataWarningTrap*>(CPLGetErrorHandlerUserData());
    const std::string_view text = message != nullptr ? message : "";
    // Other warnings (an unknown TIFF tag, a missing optional file) say nothing about the pixels we use.
    const bool fails = level >= CE_Failure || (level == CE_Warning && isDataWarning(text));
    if (!fails || trap == nullptr || !trap->failure_.empty()) return;
    trap->failure_ = text.empty() ? "unknown error" : std::string(text);
}

void DatasetCloser::operator()(GDALDatasetH dataset) const {
    const GdalErrorAndDataWarningTrap trap;  // closing can complain too, and must not print
    GDALClose(dataset);
}

bool isPlainFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && !isVirtualName(path) && ::stat(path.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode);
}

Dataset openPictureFile(const std::string& path, std::string& reason,
                        const std::vector<std::string>& openOptions) {
    return openFileAs(path, driversFor(lowered(pictureExtension(path))), reason, openOptions);
}

Dataset openFileAs(const std::string& path, const char* const* drivers, std::string& reason,
                   const std::vector<std::string>& openOptions) {
    useGdal();
    // An absolute name, so that no prefix of GDAL's ("MEM:::", "GTIFF_DIR:", "/vsicurl/") can be read into
    // it.
    std::error_code error;
    const std::filesystem::path absolute =
        path.empty() ? std::filesystem::path() : std::filesystem::absolute(path, error);
    struct stat status {};
    if (path.empty() || error || isVirtualName(absolute.string())) {
        reason = "not the name of a local file";
        return nullptr;
    }
    if (::stat(absolute.c_str(), &status) != 0) {
        reason = std::error_code(errno, std::generic_category()).message();
        return nullptr;
    }
    if (!S_ISREG(status.st_mode)) {
        reason = "not a regular file";
        return nullptr;
    }
    if (drivers == nullptr) {
        reason = "no picture reader for the extension ." + lowered(pictureExtension(path));
        return nullptr;
    }
    const Siblings siblings = siblingsOf(absolute);
    if (!siblings.special.empty()) {
        reason = siblings.special + " beside it is not a regular file";
        return nullptr;
    }
    std::vector<const char*> siblingList;
    for (const std::string& name : siblings.names) siblingList.push_back(name.c_str());
    siblingList.push_back(nullptr);
    std::vector<std::string> options = openOptions;
    // A picture's overviews are never used: GDAL would otherwise look for them when a warp or a mosaic reads
    // at a coarser resolution, also in a file the .aux.xml names (OVERVIEW_FILE), opened by any driver.
    const bool package = isPackageDriver(drivers);
    if (!package) options.emplace_back("OVERVIEW_LEVEL=NONE");
    std::vector<const char*> optionList;
    for (const std::string& option : options) optionList.push_back(option.c_str());
    optionList.push_back(nullptr);
    const GdalErrorAndDataWarningTrap trap;
    GDALDatasetH dataset =
        GDALOpenEx(absolute.c_str(), GDAL_OF_RASTER | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR, drivers,
                   optionList.data(), siblingList.data());
    if (dataset == nullptr) {
        reason = trap.reason("not a picture GDAL reads");
        return nullptr;
    }
    // The view OVERVIEW_LEVEL makes goes without a name, so that GDAL's VRT builder mosaics the dataset
    // opened here instead of opening the file again by its name, through every driver and with every file
    // beside it. The file's own dataset beneath keeps its name, by which it finds its .aux.xml.
    if (!package) GDALSetDescription(dataset, "");
    return Dataset(dataset);
}

Dataset openRaster(const std::string& path, const std::vector<std::string>& openOptions) {
    std::string reason;
    Dataset dataset = openPictureFile(path, reason, openOptions);
    if (!dataset) throw EPictureRead::cannotOpen(path, reason);
    return dataset;
}

}  // namespace bmputil
