#pragma once
// The Create Map command: one request in, tile files and mapinfo.dat out.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "picture/Bitmap.h"
#include "picture/Picture.h"

namespace bmputil {

// The inputs of one run, texts exactly as the window's controls hold them.
struct GenerationRequest {
    std::string fileName;
    std::string colText = "3", rowText = "4", depthText = "1";
    std::string latTop = "0", lonLeft = "0", latBottom = "0", lonRight = "0";
    bool bmp = true;
};

// Called after each saved tile.
using Progress = std::function<void(int tilesDone, int tileCount)>;

// Runs the command into `folder`. Returns nothing (and does nothing) when the file name is empty; otherwise
// the last tile in the colours of the chosen depth. Failures raise the exceptions of support/Exceptions.h;
// tiles written before a failure stay.
std::optional<Bitmap> createMap(const GenerationRequest& request, const Picture& source,
                                const std::filesystem::path& folder, const Progress& progress = {});

}  // namespace bmputil
