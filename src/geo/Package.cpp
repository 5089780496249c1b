#include "geo/Package.h"

#include <sqlite3.h>

#include <cmath>
#include <memory>
#include <string>
#include <utility>

#include "geo/Gdal.h"
#include "geo/SqliteStop.h"
#include "geo/WarpArea.h"
#include "support/Exceptions.h"
#include "support/StopRequest.h"

namespace bmputil {
namespace {

// Both drivers open a package at its deepest level and give that level's number in this item; the levels
// above it are the dataset's overviews.
constexpr const char* kZoomItem = "ZOOM_LEVEL";

int deepestZoom(GDALDatasetH package, const std::string& path) {
    const char* item = GDALGetMetadataItem(package, kZoomItem, nullptr);
    char* end = nullptr;
    const long zoom = item != nullptr ? std::strtol(item, &end, 10) : -1;
    if (item == nullptr || *end != '\0' || zoom < 0 || zoom > 30)
        throw EPictureRead::cannotOpen(path, "the tile package names no zoom level");
    return static_cast<int>(zoom);
}

// Each level halves the resolution of the one below it, so an overview's zoom is the deepest zoom less the
// number of halvings between them; a package may leave levels out.
std::vector<PackageLevel> levelsOf(GDALDatasetH package, const std::string& path) {
    const GdalErrorAndDataWarningTrap trap;
    const int deepest = deepestZoom(package, path);
    const int width = GDALGetRasterXSize(package), height = GDALGetRasterYSize(package);
    std::vector<PackageLevel> levels{{deepest, width, height}};
    GDALRasterBandH band = GDALGetRasterCount(package) > 0 ? GDALGetRasterBand(package, 1) : nullptr;
    const int overviews = band != nullptr ? GDALGetOverviewCount(band) : 0;
    for (int i = 0; i < overviews; ++i) {
        GDALRasterBandH overview = GDALGetOverview(band, i);
        const int across = GDALGetRasterBandXSize(overview), down = GDALGetRasterBandYSize(overview);
        if (across <= 0) continue;
        const int steps = static_cast<int>(std::lround(std::log2(static_cast<double>(width) / across)));
        const int zoom = deepest - steps;
        if (steps <= 0 || zoom < 0 || zoom >= levels.front().zoom) continue;
        levels.insert(levels.begin(), PackageLevel{zoom, across, down});
    }
    return levels;
}

// The package opened as openRaster opens it, its SQLite queries interrupted by a stop, which then raises
// EAbort rather than the failure the interrupted query left.
Dataset openPackageFile(const std::string& path, const std::vector<std::string>& openOptions = {}) {
    watchSqliteStops();
    std::string reason;
    Dataset package = openPictureFile(path, reason, openOptions);
    throwIfStopRequested();
    if (!package) throw EPictureRead::cannotOpen(path, reason);
    return package;
}

struct SqliteCloser {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};

// Whether the package's tile table holds a tile of level `zoom`, asked of SQLite on a read-only connection
// of our own (interrupted by a stop as GDAL's are). A package whose tables cannot be asked is taken to hold
// tiles: GDAL has read it already, and says what it lacks when it is cut.
bool levelHasTiles(const std::string& path, int zoom) {
    sqlite3* opened = nullptr;
    const int status = sqlite3_open_v2(path.c_str(), &opened, SQLITE_OPEN_READONLY, nullptr);
    const std::unique_ptr<sqlite3, SqliteCloser> db(opened);
    if (status != SQLITE_OK) return true;
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    sqlite3_db_config(db.get(), SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    std::string table = "tiles";
    if (path.size() >= 5 && path.compare(path.size() - 5, 5, ".gpkg") == 0) {
        sqlite3_stmt* named = nullptr;
        sqlite3_prepare_v2(db.get(), "SELECT table_name FROM gpkg_contents WHERE data_type = 'tiles' LIMIT 1",
                           -1, &named, nullptr);
        const std::unique_ptr<sqlite3_stmt, StatementCloser> owned(named);
        if (named == nullptr || sqlite3_step(named) != SQLITE_ROW) return true;
        table = reinterpret_cast<const char*>(sqlite3_column_text(named, 0));
    }
    std::string quoted = "\"";
    for (const char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    quoted += '"';
    const std::string query = "SELECT 1 FROM " + quoted + " WHERE zoom_level = ?1 LIMIT 1";
    sqlite3_stmt* prepared = nullptr;
    sqlite3_prepare_v2(db.get(), query.c_str(), -1, &prepared, nullptr);
    const std::unique_ptr<sqlite3_stmt, StatementCloser> statement(prepared);
    if (prepared == nullptr) return true;
    sqlite3_bind_int(prepared, 1, zoom);
    const int stepped = sqlite3_step(prepared);
    throwIfStopRequested();
    return stepped != SQLITE_DONE;
}

std::string zoomList(const std::vector<PackageLevel>& levels) {
    std::string list;
    for (const PackageLevel& level : levels) list += (list.empty() ? "" : ", ") + std::to_string(level.zoom);
    return list;
}

}  // namespace

std::vector<PackageLevel> packageLevels(const std::string& path) {
    const Dataset package = openPackageFile(path);
    return levelsOf(package.get(), path);
}

CroppedPicture openPackage(const std::string& path, std::optional<int> zoom, const std::optional<Edges>& area,
                           Resampling resampling) {
    if (area && !(area->top > area->bottom && area->right > area->left)) throw EGeoreference::noArea(path);
    Dataset package = openPackageFile(path);
    const std::vector<PackageLevel> levels = levelsOf(package.get(), path);
    if (zoom && *zoom != levels.back().zoom) {
        bool offered = false;
        for (const PackageLevel& level : levels) offered = offered || level.zoom == *zoom;
        if (!offered) throw EPictureRead::noZoomLevel(path, std::to_string(*zoom), zoomList(levels));
        package = openPackageFile(path, {std::string(kZoomItem) + "=" + std::to_string(*zoom)});
    }
    // A level of which the package holds no tile would give a map of white, with every check passed.
    const int used = zoom.value_or(levels.back().zoom);
    if (!levelHasTiles(path, used)) throw EPictureRead::emptyLevel(path, std::to_string(used));
    if (area) return cropDataset(std::move(package), path, *area, resampling);
    CroppedPicture whole;
    whole.picture = warpWhole(std::move(package), path, resampling);
    return whole;
}

}  // namespace bmputil
