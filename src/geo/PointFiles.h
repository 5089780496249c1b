#pragma once
// Control points in the files users already have, and the files that keep them: the GIS ".points" format,
// OziExplorer's .map, GDAL's control points in a .aux.xml; and, for a north-up or affine fit, a world file
// with a .prj.

#include <filesystem>
#include <string>
#include <string_view>

#include "geo/ControlPoints.h"
#include "geo/PointFit.h"

namespace bmputil {

// The points of the file at `path`, by its extension: ".points", ".map" (OziExplorer) or ".xml" (a GDAL
// .aux.xml). Raises EFOpenError / EReadError when it cannot be read, EControlPoint naming the file, the line
// and what is wrong when it is malformed or of no known kind.
ControlPointSet readControlPointFile(const std::string& path);

// The GIS ".points" text `text` of the file `name`: an optional first line "#CRS: <WKT>", a header line
// naming the columns (mapX, mapY, sourceX or pixelX, sourceY or pixelY, enable), one row a point, its fields
// split by commas (tabs in older files). sourceY counts pixels upward from the picture's top-left corner, so
// it is 0 or negative. The set's system is the #CRS line's, empty when it is WGS84 or there is none.
ControlPointSet readPointsText(std::string_view text, const std::string& name);

// The PointNN lines of the OziExplorer .map text `text` of the file `name`, converted to WGS84 from the map's
// datum (WGS 84 or Tokyo); a point given as a UTM grid position is converted from its zone. Unused points
// (no pixel position) are skipped.
ControlPointSet readOziMapText(std::string_view text, const std::string& name);

// The <GCPList> of the GDAL .aux.xml text `text` of the file `name`; the set's system is its Projection.
ControlPointSet readGcpListText(std::string_view text, const std::string& name);

// The ".points" text of `set` with its residuals in pixels from `fit` (zero for points it left out, or
// without a fit), every number as the shortest text that reads back to the same double, the system as WKT.
// Raises ECornersCrs when PROJ knows no system of the set's name.
std::string pointsText(const ControlPointSet& set, const PointFit* fit);

// Writes pointsText to `path`, whole or not at all.
void writePointsFile(const std::filesystem::path& path, const ControlPointSet& set, const PointFit* fit);

// Writes the world file `path` (the six numbers GDAL reads: x and y size and turn of a pixel, then the
// longitude and latitude of the upper-left pixel's centre) of a north-up or affine `fit`, and the .prj beside
// it naming WGS84 in WKT. Raises EControlPoint when the fit is projective or curved, which no world file
// holds.
void writeWorldFile(const std::filesystem::path& path, const PointFit& fit);

}  // namespace bmputil
