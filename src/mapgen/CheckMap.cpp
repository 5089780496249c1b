/*
 * Makes the two bitmaps for checking a placement on one latitude and longitude grid. checkSizeOf
 * sizes the grid so its pixels are about as many metres wide as high. checkMapOf picks the tile
 * level whose extent over the area first reaches that size, opens the source through
 * areaPlacement, reads it whole band by band and resamples it bilinearly onto the grid.
 * placedAreaOf derives the area from the fit's outline, and placedPictureOn draws the picture onto
 * the same grid by nearest pixel, so the two line up pixel for pixel.
 */
#include "mapgen/CheckMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <optional>
#include <vector>

#include "mapgen/OpenedSource.h"
#include "support/Exceptions.h"

namespace bmputil {
namespace {

// NaN or infinite edges, and areas flipped or of zero size, fail here, and checkSizeOf then gives
// 0 × 0.
bool hasSize(const Edges& area) {
    return std::isfinite(area.top) && std::isfinite(area.bottom) && std::isfinite(area.left) &&
           std::isfinite(area.right) && area.top > area.bottom && area.right > area.left;
}

// The area as a placement of `tiles`: a service takes the corners, a package the corners cut out.
Placement areaPlacement(const MapSource& tiles, const Edges& area) {
    TypedCorners corners;
    corners.degrees = area;
    if (std::holds_alternative<TilePackage>(tiles)) return CutOutArea{corners, Resampling::Bilinear};
    return corners;
}

// The shallowest of `levels` (zoom, the area's longer side there) at which the area is `side` pixels or
// larger, else the deepest.
int levelFor(const std::vector<std::pair<int, double>>& levels, int side) {
    // Takes the first level in the list's order that reaches `side`. With {(10, 900), (11, 1800),
    // (12, 3600)} and side 2048 it gives 12, and with side 4000 none reaches, so it also gives 12.
    // `levels` must not be empty.
    for (const auto& [zoom, longer] : levels)
        if (longer >= side) return zoom;
    return levels.back().first;
}

int serviceLevel(const TileService& service, const Placement& placement, int side) {
    std::vector<std::pair<int, double>> levels;
    for (const TileLevel& level : tilePlanOf(service, placement).levels)
        levels.push_back({level.zoom, static_cast<double>(std::max(level.width, level.height))});
    return levelFor(levels, side);
}

// A package's levels are of the whole package, so the area is measured at the shallowest level and scaled
// by each level's size.
int packageLevel(const TilePackage& package, const Placement& placement, int side) {
    // Only the first level is opened, to measure the area. Each level is then scaled by its width
    // against that one: an area 500 pixels long at a first level 1024 wide is 500 × 4096 / 1024 =
    // 2000 at a level 4096 wide.
    const std::vector<PackageLevel> all = packageLevelsOf(package);
    MapRequest shallow;
    shallow.source = TilePackage{package.file, all.front().zoom};
    shallow.placement = placement;
    const OpenedSource opened = open(shallow);
    const double longer = std::max(opened.facts.width, opened.facts.height);
    std::vector<std::pair<int, double>> levels;
    for (const PackageLevel& level : all)
        levels.push_back({level.zoom, longer * level.width / std::max(all.front().width, 1)});
    return levelFor(levels, side);
}

// The whole of `source` in memory.
Bitmap wholeOf(TileSource& source) {
    Bitmap bitmap(source.width(), source.height());
    constexpr int kBand = 256;
    // Reads 256-row bands, the last one shorter: a height of 600 gives bands of 256, 256 and 88
    // rows.
    for (int top = 0; top < bitmap.height(); top += kBand) {
        const int count = std::min(kBand, bitmap.height() - top);
        const SourceBand band = source.band(top, count);
        // The check runs before the band's rows are copied, so a failed check raises before they
        // are used.
        source.checkBand();
        for (int y = top; y < top + count; ++y)
            std::memcpy(bitmap.row(y), band.row(y), static_cast<std::size_t>(bitmap.width()) * 3);
    }
    return bitmap;
}

// `map`, a grid over `edges`, resampled bilinearly onto the `size` grid over `area`; white off the map.
Bitmap regridded(const Bitmap& map, const Edges& edges, const Edges& area, CheckSize size) {
    Bitmap out(size.width, size.height);
    // Pixels of the map per degree, across and down.
    const double xScale = map.width() / (edges.right - edges.left),
                 yScale = map.height() / (edges.top - edges.bottom);
    for (int y = 0; y < size.height; ++y) {
        const double lat = area.top - (y + 0.5) * (area.top - area.bottom) / size.height;
        // Centres of map pixels lie at .5, hence the −0.5. For a map 100 rows high, fy runs from
        // −0.5 at its top edge to 99.5 at its bottom edge.
        const double fy = (edges.top - lat) * yScale - 0.5;
        // Output rows whose centre lies off the map are skipped and keep what the new bitmap
        // holds.
        if (fy < -0.5 || fy > map.height() - 0.5) continue;
        // At the map's edges the clamps repeat the edge pixel. fy = −0.3 gives y0 = 0 and dy = 0.
        const int y0 = std::clamp(static_cast<int>(std::floor(fy)), 0, map.height() - 1);
        const int y1 = std::min(y0 + 1, map.height() - 1);
        const double dy = std::clamp(fy - y0, 0.0, 1.0);
        for (int x = 0; x < size.width; ++x) {
            const double lon = area.left + (x + 0.5) * (area.right - area.left) / size.width;
            const double fx = (lon - edges.left) * xScale - 0.5;
            if (fx < -0.5 || fx > map.width() - 0.5) continue;
            const int x0 = std::clamp(static_cast<int>(std::floor(fx)), 0, map.width() - 1);
            const int x1 = std::min(x0 + 1, map.width() - 1);
            const double dx = std::clamp(fx - x0, 0.0, 1.0);
            const std::uint8_t *a = map.row(y0) + 3 * x0, *b = map.row(y0) + 3 * x1;
            const std::uint8_t *c = map.row(y1) + 3 * x0, *d = map.row(y1) + 3 * x1;
            std::uint8_t* p = out.row(y) + 3 * x;
            for (int k = 0; k < 3; ++k) {
                const double top = a[k] + (b[k] - a[k]) * dx, bottom = c[k] + (d[k] - c[k]) * dx;
                // Interpolates across both rows, then down between them, with lround rounding
                // halves away from zero.
                p[k] = static_cast<std::uint8_t>(std::lround(top + (bottom - top) * dy));
            }
        }
    }
    return out;
}

}  // namespace

CheckSize checkSizeOf(const Edges& area, int maxSide) {
    if (!hasSize(area) || maxSide < 1) return {};
    const int side = std::min(maxSide, kMaxCheckSide);
    const double middle = (area.top + area.bottom) / 2 * std::numbers::pi / 180;
    // The cosine scales degrees of longitude to their width at the middle latitude, and the floor
    // of 0.01 keeps areas near a pole from collapsing. Example: 20° by 5° at 60° gives wide 10 and
    // high 5, so side 2048 yields 2048 × 1024.
    const double wide = (area.right - area.left) * std::max(std::cos(middle), 0.01),
                 high = area.top - area.bottom;
    // The shorter side is at least 1 pixel, so only a rejected area gives a zero width.
    if (wide >= high) return {side, std::max(1, static_cast<int>(std::lround(side * high / wide)))};
    return {std::max(1, static_cast<int>(std::lround(side * wide / high))), side};
}

std::optional<Edges> placedAreaOf(const PointFit& fit, int width, int height, double margin) {
    // The outline is followed in steps, as a projective fit bends the picture's straight edges' extent.
    constexpr int kSteps = 32;
    // Starts inverted (top −90, left 180, bottom 90, right −180), so the first point sets all four
    // edges.
    Edges spanned{-90, 180, 90, -180};
    for (int i = 0; i <= kSteps; ++i) {
        const double along = static_cast<double>(i) / kSteps;
        // One point on each of the four sides at each of the 33 fractions 0, 1/32, …, 1. Corners
        // are met twice.
        for (const Xy pixel : {Xy{along * width, 0}, Xy{along * width, static_cast<double>(height)},
                               Xy{0, along * height}, Xy{static_cast<double>(width), along * height}}) {
            Xy lonLat;
            if (!fit.toDegrees(pixel, lonLat) || !std::isfinite(lonLat.x) || !std::isfinite(lonLat.y))
                return std::nullopt;
            spanned.top = std::max(spanned.top, lonLat.y),
            spanned.bottom = std::min(spanned.bottom, lonLat.y);
            spanned.left = std::min(spanned.left, lonLat.x),
            spanned.right = std::max(spanned.right, lonLat.x);
        }
    }
    const double wide = (spanned.right - spanned.left) * margin,
                 high = (spanned.top - spanned.bottom) * margin;
    // The margin is added on each side. A 2° span with margin 0.1 grows by 0.2° at both ends, and
    // the result is not clamped to ±90 or ±180.
    return Edges{spanned.top + high, spanned.left - wide, spanned.bottom - high, spanned.right + wide};
}

Bitmap checkMapOf(const MapSource& tiles, const Edges& area, int maxSide, const FetchReport& fetching) {
    const CheckSize size = checkSizeOf(area, maxSide);
    if (size.width == 0) return {};
    MapRequest request;
    request.source = tiles;
    request.placement = areaPlacement(tiles, area);
    const int longer = std::max(size.width, size.height);
    // Sets the level on the request's copy of the source, leaving `tiles` unchanged.
    if (auto* service = std::get_if<TileService>(&request.source))
        service->zoom = serviceLevel(*service, request.placement, longer);
    else if (auto* package = std::get_if<TilePackage>(&request.source))
        package->zoom = packageLevel(*package, request.placement, longer);
    else
        throw EInvalidOperation();
    OpenedSource opened = open(request, {}, fetching);
    const Bitmap map = wholeOf(*opened.source);
    // Falls back to `area` as the map's edges when the opened source reports none.
    return regridded(map, opened.facts.edges.value_or(area), area, size);
}

Bitmap placedPictureOn(const Bitmap& picture, const PointFit& fit, const Edges& area, int width, int height) {
    // Negative sizes give an empty bitmap, and the loops below then never divide by them.
    Bitmap out(std::max(width, 0), std::max(height, 0));
    for (int y = 0; y < out.height(); ++y) {
        const double lat = area.top - (y + 0.5) * (area.top - area.bottom) / height;
        for (int x = 0; x < out.width(); ++x) {
            const double lon = area.left + (x + 0.5) * (area.right - area.left) / width;
            std::uint8_t* p = out.row(y) + 3 * x;
            Xy pixel;
            // Out-of-range pixels are rejected before the casts. Because negatives are excluded,
            // truncating toward zero then picks the pixel under the centre.
            const bool on = fit.toPixel({lon, lat}, pixel) && pixel.x >= 0 && pixel.y >= 0 &&
                            pixel.x < picture.width() && pixel.y < picture.height();
            if (!on) {
                std::memcpy(p, kOffPicture, 3);
                continue;
            }
            std::memcpy(p, picture.row(static_cast<int>(pixel.y)) + 3 * static_cast<int>(pixel.x), 3);
            // A picture pixel equal to kOffPicture is moved to kNearOffPicture, so magenta marks
            // only the grid off the picture.
            if (std::memcmp(p, kOffPicture, 3) == 0) std::memcpy(p, kNearOffPicture, 3);
        }
    }
    return out;
}

}  // namespace bmputil
