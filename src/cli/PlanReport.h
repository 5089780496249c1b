#pragma once
// What the command line prints about a run: the plan of a dry run as text, or plan, warnings and outcome
// as one JSON object for scripts.

#include <string>
#include <vector>

#include "mapgen/MapPlan.h"

namespace bmputil {

// The plan for people: picture, grid, tile, bytes, padding and mapinfo.dat's twelve lines, indented.
std::string planText(const MapPlan& plan, const std::string& folder);

// The plan as a JSON object: picture, columns, rows, tiles, tileWidth, tileHeight, depth, bytesPerTile,
// bytesInAll, padding, folder, mapinfo (the lines without their ends), warnings (their texts) and written
// (whether the files were made).
std::string planJson(const MapPlan& plan, const std::string& folder, const std::vector<std::string>& warnings,
                     bool written);

}  // namespace bmputil
