#include "mapgen/GeoModuleLoader.h"

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

namespace fs = std::filesystem;

// Where the module lies, relative to the folder of the running program: in the build tree the programs are
// in src/cli and src/app (tests elsewhere under the build folder), the module in src/geo; a package puts the
// programs in bin and the module in its library folder.
fs::path modulePath() {
    std::error_code error;
    const fs::path program = fs::read_symlink("/proc/self/exe", error);
    const fs::path folder = program.parent_path();
    const fs::path candidates[] = {
        folder / ".." / "geo" / BMPUTIL_GEO_MODULE,
        folder / ".." / ".." / "src" / "geo" / BMPUTIL_GEO_MODULE,
        folder / ".." / BMPUTIL_INSTALL_LIBDIR / "bmputil" / "modules" / BMPUTIL_GEO_MODULE,
    };
    for (const fs::path& candidate : candidates)
        if (fs::exists(candidate, error)) return candidate;
    return candidates[2];
}

const GeoFunctions* load() {
    const std::string path = modulePath().string();
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) throw EPictureRead::noGdal(::dlerror());
    using Entry = const GeoFunctions* (*)();
    const auto entry = reinterpret_cast<Entry>(::dlsym(module, "bmputilGeoFunctions"));
    if (entry == nullptr) throw EPictureRead::noGdal(path + ": no entry point");
    const GeoFunctions* functions = entry();  // the module stays loaded for the life of the process
    functions->followStopRequests(stopRequestFlag());
    return functions;
}

}  // namespace

const GeoFunctions& geoFunctions() {
    static const GeoFunctions* const functions = load();  // a failed load is tried again next time
    return *functions;
}

}  // namespace bmputil
