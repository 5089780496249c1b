/*
 * Builds OGRSpatialReference systems from a user's name or a file's text, each with longitude or
 * easting as x, and converts corner edges from them to WGS84 degrees. The cornersToWgs84 overload
 * that takes a name chains systemNamed, the Edges overload and a finiteness check, turning each
 * failure into ECornersCrs. The Edges overload instead reports failure through nullopt and
 * `reason`.
 */
#include "geo/Crs.h"

#include <cmath>
#include <memory>

#include "geo/Gdal.h"
#include "support/Exceptions.h"

namespace bmputil {

OGRSpatialReference wgs84() {
    OGRSpatialReference system;
    system.importFromEPSG(4326);
    // EPSG:4326 puts latitude first; the traditional order makes x the longitude, matching the
    // other systems built here.
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return system;
}

bool isWgs84(const OGRSpatialReference& system) {
    if (!system.IsGeographic()) return false;
    const OGRSpatialReference target = wgs84();
    // Axis order is ignored and only equivalence is asked, so a geographic system with swapped
    // axes still counts.
    const char* options[] = {"IGNORE_DATA_AXIS_TO_SRS_AXIS_MAPPING=YES", "CRITERION=EQUIVALENT", nullptr};
    return system.IsSame(&target, options) != 0;
}

OGRSpatialReference systemNamed(const std::string& crs) {
    const GdalErrorAndDataWarningTrap trap;
    OGRSpatialReference system;
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    if (crs.empty() ||
        system.SetFromUserInput(crs.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
            OGRERR_NONE)
        throw ECornersCrs::unknown(crs);
    return system;
}

OGRSpatialReference systemFromText(const std::string& text, const std::string& file) {
    const GdalErrorAndDataWarningTrap trap;
    OGRSpatialReference system;
    system.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // WKT, as a .prj holds, is tried first and any other text after it. The exception is raised
    // only when both fail, and it names `file`.
    if (system.importFromWkt(text.c_str()) != OGRERR_NONE &&
        system.SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
            OGRERR_NONE)
        throw EGeoreference::unreadableSystem(file, "not a coordinate system GDAL knows");
    return system;
}

std::optional<Edges> cornersToWgs84(const OGRSpatialReference& system, const Edges& edges,
                                    std::string& reason) {
    const OGRSpatialReference target = wgs84();
    // Edges already in this system are returned as they are, and no transformation is made.
    if (system.IsSame(&target)) return edges;
    const GdalErrorAndDataWarningTrap trap;
    const std::unique_ptr<OGRCoordinateTransformation> transform(
        OGRCreateCoordinateTransformation(&system, &target));
    // The two corners convert as the points (left, top) and (right, bottom).
    double x[2] = {edges.left, edges.right}, y[2] = {edges.top, edges.bottom};
    if (transform == nullptr || !transform->Transform(2, x, y)) {
        reason = trap.reason("no conversion to WGS84 is known");
        return std::nullopt;
    }
    if (system.IsGeographic()) {
        // 179.9999° in Fiji 1986 is 180.00005°, not −179.99995°.
        x[0] += 360.0 * std::round((edges.left - x[0]) / 360.0);
        x[1] += 360.0 * std::round((edges.right - x[1]) / 360.0);
    } else if (edges.left < edges.right && x[1] < x[0]) {
        // A projected map whose east edge comes out west of its west edge crosses ±180, so 179 and
        // −179 become 179 and 181.
        x[1] += 360.0;
    }
    return Edges{y[0], x[0], y[1], x[1]};
}

Edges cornersToWgs84(const Edges& typed, const std::string& crs) {
    useGdal();
    const OGRSpatialReference system = systemNamed(crs);
    std::string reason;
    const std::optional<Edges> converted = cornersToWgs84(system, typed, reason);
    // The reason is dropped here; ECornersCrs names only the system.
    if (!converted) throw ECornersCrs::notConverted(crs);
    for (const double value : {converted->top, converted->left, converted->bottom, converted->right})
        if (!std::isfinite(value)) throw ECornersCrs::notConverted(crs);
    return *converted;
}

}  // namespace bmputil
