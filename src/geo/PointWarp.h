#pragma once
// A picture placed by its control points: the fit with every kind of transform (GDAL's polynomial and
// thin-plate spline besides the fits of PointFit.h), and the picture warped by the fit to WGS84 latitude and
// longitude.

#include <memory>
#include <optional>
#include <span>
#include <string>

#include "geo/ControlPoints.h"
#include "geo/PointFit.h"
#include "geo/Warp.h"

namespace bmputil {

// solveHomography's fits, and the polynomial of order 2 and the thin-plate spline through GDAL's GCP and TPS
// transformers (each fitted both ways, so that both residuals are GDAL's).
std::shared_ptr<const PointMapping> solveWithGdal(FitKind kind, std::span<const FitPoint> points,
                                                  const PointMapping* near = nullptr);

// fitPoints over `set`, its coordinates first converted from its system (when it names one) to WGS84.
// Raises ECornersCrs when PROJ knows no such system, EControlPoint when a point cannot be converted, and
// fitPoints' errors.
PointFit fitControlPoints(const ControlPointSet& set, std::optional<FitKind> kind);

// The picture at `path` warped by `fit` to WGS84 latitude and longitude, as openWarped does for a picture
// that carries its placement: on the grid GDAL suggests for it, square pixels of about the picture's
// resolution, computed a block at a time under the warp's memory bound on every core, white outside the
// picture. Raises EPictureRead when GDAL cannot open the file or it is cut short, EWarp when the warp cannot
// be set up.
WarpedPicture openWarpedByPoints(const std::string& path, const PointFit& fit, Resampling resampling);

}  // namespace bmputil
