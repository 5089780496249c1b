#include "geo/Graticule.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace bmputil {

namespace {

constexpr int kAreaSamples = 16;  // along each side of the area, to find the degrees it spans
constexpr int kSegments = 64;     // per line across that span: short enough on screen to follow a bend
constexpr int kMostLines = 500;   // per direction; more means the fit runs wild there (near a horizon)

Xy middleOf(const PixelArea& area) {
    return {(area.left + area.right) / 2, (area.top + area.bottom) / 2};
}

// `longitude` moved by whole turns to within half a turn of `near`.
double unwrapped(double longitude, double near) {
    return longitude - 360.0 * std::round((longitude - near) / 360.0);
}

// Screen pixels across lines of latitude (x) and of longitude (y) a minute of arc apart at the middle of
// `visible`: a minute over the length of the gradient of latitude (or longitude) in degrees per pixel.
std::optional<Xy> minuteSpacing(const PointFit& fit, const PixelArea& visible, double zoom) {
    const Xy middle = middleOf(visible);
    const double h = std::max({visible.right - visible.left, visible.bottom - visible.top, 1.0}) / 64.0;
    Xy west, east, north, south;
    if (!fit.toDegrees({middle.x - h, middle.y}, west) || !fit.toDegrees({middle.x + h, middle.y}, east) ||
        !fit.toDegrees({middle.x, middle.y - h}, north) || !fit.toDegrees({middle.x, middle.y + h}, south))
        return std::nullopt;
    const double latAlongX = (east.y - west.y) / (2 * h), latAlongY = (south.y - north.y) / (2 * h);
    const double lonAlongX = (unwrapped(east.x, west.x) - west.x) / (2 * h);
    const double lonAlongY = (unwrapped(south.x, north.x) - north.x) / (2 * h);
    const double latGradient = std::sqrt(latAlongX * latAlongX + latAlongY * latAlongY);
    const double lonGradient = std::sqrt(lonAlongX * lonAlongX + lonAlongY * lonAlongY);
    if (!(latGradient > 0) || !(lonGradient > 0) || !std::isfinite(latGradient) ||
        !std::isfinite(lonGradient))
        return std::nullopt;
    return Xy{zoom / 60.0 / latGradient, zoom / 60.0 / lonGradient};
}

int stepFor(double screenPixelsPerMinute) {
    for (const int step : kGraticuleSteps)
        if (screenPixelsPerMinute * step >= kGraticuleSpacing) return step;
    return kGraticuleSteps[std::size(kGraticuleSteps) - 1];
}

struct Span {
    double least = std::numeric_limits<double>::infinity();
    double most = -std::numeric_limits<double>::infinity();
    void take(double value) {
        least = std::min(least, value);
        most = std::max(most, value);
    }
};

// The lines of one kind, `step` minutes apart across `across` (degrees), each drawn along `along`.
void addLines(const PointFit& fit, bool ofLatitude, int step, const Span& across, const Span& along,
              std::vector<GraticulePath>& lines) {
    const auto first = static_cast<long long>(std::ceil(across.least * 60.0 / step));
    const auto last = static_cast<long long>(std::floor(across.most * 60.0 / step));
    if (last - first + 1 > kMostLines) return;
    for (long long k = first; k <= last; ++k) {
        const int minutes = static_cast<int>(k * step);
        if (ofLatitude && std::abs(minutes) > 90 * 60) continue;
        const std::string label = graticuleLabel(minutes, step, ofLatitude);
        GraticulePath path{{}, label, ofLatitude, minutes / 60.0};
        for (int i = 0; i <= kSegments; ++i) {
            const double other = along.least + (along.most - along.least) * i / kSegments;
            const Xy lonLat = ofLatitude ? Xy{other, minutes / 60.0} : Xy{minutes / 60.0, other};
            Xy pixel;
            if (fit.toPixel(lonLat, pixel) && std::isfinite(pixel.x) && std::isfinite(pixel.y)) {
                path.pixels.push_back(pixel);
                continue;
            }
            if (path.pixels.size() >= 2) lines.push_back(path);
            path.pixels.clear();
        }
        if (path.pixels.size() >= 2) lines.push_back(std::move(path));
    }
}

}  // namespace

GraticuleSteps graticuleSteps(const PointFit& fit, const PixelArea& visible, double zoom) {
    const std::optional<Xy> spacing = minuteSpacing(fit, visible, zoom);
    if (!spacing) return {};
    return {stepFor(spacing->x), stepFor(spacing->y)};
}

std::vector<GraticulePath> graticule(const PointFit& fit, const PixelArea& visible, double zoom) {
    const GraticuleSteps steps = graticuleSteps(fit, visible, zoom);
    Xy middle;
    if (steps.latitudeMinutes == 0 || !fit.toDegrees(middleOf(visible), middle)) return {};
    // The degrees the area spans, from a grid over it; longitudes taken continuous across ±180.
    Span latitudes, longitudes;
    latitudes.take(middle.y);
    longitudes.take(middle.x);
    for (int i = 0; i <= kAreaSamples; ++i)
        for (int j = 0; j <= kAreaSamples; ++j) {
            const Xy pixel{visible.left + (visible.right - visible.left) * i / kAreaSamples,
                           visible.top + (visible.bottom - visible.top) * j / kAreaSamples};
            Xy lonLat;
            if (!fit.toDegrees(pixel, lonLat)) continue;
            latitudes.take(lonLat.y);
            longitudes.take(unwrapped(lonLat.x, middle.x));
        }
    // A little beyond, so that the lines reach the area's edges between the samples.
    const double latMargin = (latitudes.most - latitudes.least) / kAreaSamples;
    const double lonMargin = (longitudes.most - longitudes.least) / kAreaSamples;
    const Span latitudeSpan{latitudes.least - latMargin, latitudes.most + latMargin};
    const Span longitudeSpan{longitudes.least - lonMargin, longitudes.most + lonMargin};
    std::vector<GraticulePath> lines;
    addLines(fit, true, steps.latitudeMinutes, latitudeSpan, longitudeSpan, lines);
    addLines(fit, false, steps.longitudeMinutes, longitudeSpan, latitudeSpan, lines);
    return lines;
}

std::string graticuleLabel(int minutes, int step, bool ofLatitude) {
    if (!ofLatitude) {
        minutes %= 360 * 60;
        if (minutes > 180 * 60) minutes -= 360 * 60;
        if (minutes <= -180 * 60) minutes += 360 * 60;
    }
    const int whole = std::abs(minutes);
    std::string text = minutes < 0 ? "-" : "";
    text += std::to_string(whole / 60) + "°";
    if (step % 60 != 0) {
        const int rest = whole % 60;
        text += (rest < 10 ? "0" : "") + std::to_string(rest) + "′";
    }
    return text;
}

}  // namespace bmputil
