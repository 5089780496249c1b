#include "mapgen/WarpedMap.h"

#include <array>
#include <utility>

#include "angle/AngleUnit.h"
#include "angle/DegreesText.h"
#include "mapgen/GeoModuleLoader.h"

namespace bmputil {
namespace {

void setCornerTexts(GenerationRequest& request, const Georeference& edges) {
    request.latTop = degreesText(edges.top);
    request.lonLeft = degreesText(edges.left);
    request.latBottom = degreesText(edges.bottom);
    request.lonRight = degreesText(edges.right);
}

}  // namespace

std::optional<Resampling> resamplingNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Resampling>, 4> kNames{{
        {"nearest", Resampling::Nearest},
        {"bilinear", Resampling::Bilinear},
        {"cubic", Resampling::Cubic},
        {"lanczos", Resampling::Lanczos},
    }};
    for (const auto& [known, resampling] : kNames)
        if (known == name) return resampling;
    return std::nullopt;
}

std::unique_ptr<TileSource> openWarpedMap(GenerationRequest& request, Resampling resampling) {
    WarpedPicture warped = geoFunctions().openWarped(request.fileName, resampling);
    setCornerTexts(request, warped.edges);
    return std::move(warped.source);
}

void convertTypedCorners(GenerationRequest& request, const std::string& crs) {
    Georeference typed;
    typed.top = TAngle(request.latTop.c_str());
    typed.left = TAngle(request.lonLeft.c_str());
    typed.bottom = TAngle(request.latBottom.c_str());
    typed.right = TAngle(request.lonRight.c_str());
    setCornerTexts(request, geoFunctions().cornersToWgs84(typed, crs));
}

}  // namespace bmputil
