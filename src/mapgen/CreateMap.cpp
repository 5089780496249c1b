/*
 * Joins mapRequestOf, prepare and write into one call. The Picture overload wraps the picture in a
 * PictureSource for the TileSource overload.
 */
#include "mapgen/CreateMap.h"

namespace bmputil {

std::optional<Bitmap> createMap(const GenerationRequest& request, TileSource& source,
                                const std::filesystem::path& folder, const Progress& progress) {
    // An empty file name returns before any conversion or file.
    if (request.fileName.empty()) return std::nullopt;
    MapRequest typed = mapRequestOf(request);
    typed.folder = folder;
    PreparedRun run = prepare(typed, source);
    return write(run, progress);
}

std::optional<Bitmap> createMap(const GenerationRequest& request, const Picture& source,
                                const std::filesystem::path& folder, const Progress& progress) {
    // The wrapper lives only for this call.
    PictureSource pictureSource(source);
    return createMap(request, pictureSource, folder, progress);
}

}  // namespace bmputil
