#include "geo/CornersCrs.h"

#include <ogr_spatialref.h>

#include <cmath>
#include <memory>

#include "geo/Gdal.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// The system named `crs`, never read from a file or a web address.
OGRSpatialReference systemNamed(const std::string& crs) {
    const GdalErrorTrap trap;
    OGRSpatialReference system;
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);  // x is longitude or easting
    if (crs.empty() ||
        system.SetFromUserInput(crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
            OGRERR_NONE)
        throw ECornersCrs::unknown(crs);
    return system;
}

}  // namespace

Edges cornersToWgs84(const Edges& typed, const std::string& crs) {
    useGdal();
    const OGRSpatialReference system = systemNamed(crs);
    OGRSpatialReference wgs84;
    wgs84.importFromEPSG(4326);
    wgs84.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    const GdalErrorTrap trap;
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&system, &wgs84));
    double x[2] = {typed.left, typed.right}, y[2] = {typed.top, typed.bottom};
    if (transform == nullptr || !transform->Transform(2, x, y)) throw ECornersCrs::notConverted(crs);
    for (const double value : {x[0], x[1], y[0], y[1]})
        if (!std::isfinite(value)) throw ECornersCrs::notConverted(crs);
    // A map across ±180 keeps its longitudes continuous: a datum shift that carries one across comes back
    // wrapped by 360°, and a projected map's east edge comes out west of its west edge.
    if (system.IsGeographic()) {
        x[0] += 360.0 * std::round((typed.left - x[0]) / 360.0);
        x[1] += 360.0 * std::round((typed.right - x[1]) / 360.0);
    } else if (typed.left < typed.right && x[1] < x[0]) {
        x[1] += 360.0;
    }
    return Edges{y[0], x[0], y[1], x[1]};
}

}  // namespace bmputil
