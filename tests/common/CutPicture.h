#pragma once
// Runs over a picture in memory as the programs run: the request of the texts, its source opened,
// prepared and written.

#include <exception>
#include <filesystem>
#include <memory>
#include <optional>

#include "mapgen/MapRequest.h"
#include "mapgen/OpenedSource.h"
#include "mapgen/PreparedRun.h"
#include "picture/Picture.h"
#include "picture/TileSource.h"

namespace bmputil {

// The request of `texts` writing into `folder`.
inline MapRequest requestInto(const GenerationRequest& texts, const std::filesystem::path& folder) {
    MapRequest request = mapRequestOf(texts);
    request.folder = folder;
    return request;
}

// Cuts `picture`, loaded from the file the texts name, into `folder` as the window's Create Map does: the
// loaded picture is opened, not the file. Returns the last tile.
inline std::optional<Bitmap> cutPicture(const GenerationRequest& texts, const Picture& picture,
                                        const std::filesystem::path& folder, const Progress& progress = {}) {
    MapRequest request = requestInto(texts, folder);
    request.source = SinglePicture{texts.fileName, &picture};
    OpenedSource opened = open(request);
    PreparedRun run = prepare(request, opened);
    return write(run, progress);
}

// A source handed on as it is, for the opened source to stand for one the test keeps.
class BorrowedSource final : public WrappedSource {
  public:
    using WrappedSource::WrappedSource;
    SourceBand band(int top, int count) override { return inner().band(top, count); }
};

// `source` as the opened source of a picture placed by typed corners; the test keeps it.
inline OpenedSource openedOver(TileSource& source) {
    OpenedSource opened;
    opened.source = std::make_unique<BorrowedSource>(source);
    opened.facts = SourceFacts{source.width(), source.height(), std::nullopt};
    return opened;
}

// Cuts `source`, standing for the source the texts' file opens to, into `folder`.
inline std::optional<Bitmap> cutPicture(const GenerationRequest& texts, TileSource& source,
                                        const std::filesystem::path& folder, const Progress& progress = {}) {
    const MapRequest request = requestInto(texts, folder);
    OpenedSource opened = openedOver(source);
    PreparedRun run = prepare(request, opened);
    return write(run, progress);
}

// The plan of `texts` over a picture of `width` × `height`, as a dry run shows it: prepared over the
// source's facts, with mapinfo.dat's failure raised after the plan's own errors.
inline MapPlan planOf(const GenerationRequest& texts, int width, int height) {
    const MapRequest request = mapRequestOf(texts);
    OpenedSource opened;
    opened.facts = SourceFacts{width, height, std::nullopt};
    MapPlan plan = prepare(request, opened).plan;
    if (plan.mapInfoFailure) std::rethrow_exception(plan.mapInfoFailure);
    return plan;
}

}  // namespace bmputil
