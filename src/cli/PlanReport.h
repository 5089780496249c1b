#pragma once
// What the command line prints about a run: the plan of a dry run as text, or plan, warnings and outcome
// as one JSON object for scripts.

#include <string>
#include <vector>

#include "geo/ControlPoints.h"
#include "geo/PointFit.h"
#include "mapgen/MapPlan.h"
#include "support/Language.h"

namespace bmputil {

// The plan for people: picture, grid, tile, bytes, padding and mapinfo.dat's twelve lines, indented.
std::string planText(const MapPlan& plan, const std::string& folder);

// The plan as a JSON object: picture, columns, rows, tiles, tileWidth, tileHeight, depth, bytesPerTile,
// bytesInAll, padding, folder, mapinfo (the lines without their ends), controlPoints (when `points` is given,
// see pointsJson), warnings (their texts) and written (whether the files were made).
std::string planJson(const MapPlan& plan, const std::string& folder, const std::vector<std::string>& warnings,
                     bool written, const std::string& points = {});

// The control points of `set` and the fit through them for people: the fit and why it was chosen, each
// point's residual and leave-one-out error in pixels and metres, and the RMSE.
std::string pointsText(const ControlPointSet& set, const PointFit& fit, Language language);

// The same as a JSON object: fit, reason, rmsePixels, rmseMetres and points, each with its number (from 1),
// pixel, where (its coordinates as given), enabled, and for a point in use residualPixels, residualMetres,
// leftOutPixels and leftOutMetres (null without a point to spare).
std::string pointsJson(const ControlPointSet& set, const PointFit& fit, Language language);

}  // namespace bmputil
