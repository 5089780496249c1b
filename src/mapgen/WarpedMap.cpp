/*
 * Maps a resampling's name from the command line to its Resampling value by a linear scan of a
 * fixed four-entry table.
 */
#include "mapgen/WarpedMap.h"

#include <array>
#include <utility>

namespace bmputil {

std::optional<Resampling> resamplingNamed(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, Resampling>, 4> kNames{{
        {"nearest", Resampling::Nearest},
        {"bilinear", Resampling::Bilinear},
        {"cubic", Resampling::Cubic},
        {"lanczos", Resampling::Lanczos},
    }};
    // The comparison is exact and case-sensitive, so "Cubic" or " cubic" finds no entry and gives
    // nullopt.
    for (const auto& [known, resampling] : kNames)
        if (known == name) return resampling;
    return std::nullopt;
}

}  // namespace bmputil
