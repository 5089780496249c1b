/*
 * A table of the window's controls, listed by object name, with the text each one takes (if any),
 * a flag, when the control is enabled, and which request mark it belongs to. windowControls hands
 * out a read-only view of the whole table. The entries with a Mark are the six corner and count
 * boxes and the colour depth box, matching the boxes RequestMarks follows.
 */
#include "ui/WindowControls.h"

namespace bmputil {
namespace {

using enum Enabled;
using enum Mark;

// An entry with no WindowText takes no text from this table. Only btnEnd among the first group
// stays enabled during a job, and only actCornersFromPicture uses BetweenJobsPlaced.
constexpr WindowControl kControls[] = {
    {"btnGO", std::nullopt, true, BetweenJobs, None},
    {"edtLatTop", std::nullopt, true, BetweenJobs, Top},
    {"edtLonLeft", std::nullopt, true, BetweenJobs, Left},
    {"edtLatBottom", std::nullopt, true, BetweenJobs, Bottom},
    {"edtLonRight", std::nullopt, true, BetweenJobs, Right},
    {"edtNCol", std::nullopt, true, BetweenJobs, Columns},
    {"edtNRow", std::nullopt, true, BetweenJobs, Rows},
    {"edtFilename", std::nullopt, true, BetweenJobs, None},
    {"btnBrowse", std::nullopt, true, BetweenJobs, None},
    {"rbBMP", std::nullopt, true, BetweenJobs, None},
    {"rb2BP", std::nullopt, true, BetweenJobs, None},
    {"btnEnd", std::nullopt, true, Always, None},  // closes the window, during a job too
    {"cbColorbit", std::nullopt, true, BetweenJobs, Depth},
    {"lbULLat", WindowText::ULLat, false, Always, None},
    {"lbULLon", WindowText::ULLon, false, Always, None},
    {"lbLRLat", WindowText::LRLat, false, Always, None},
    {"lbLRLon", WindowText::LRLon, false, Always, None},
    {"lbHdiv", WindowText::Hdiv, false, Always, None},
    {"lbVdiv", WindowText::Vdiv, false, Always, None},
    {"lbFilename", WindowText::Filename, false, Always, None},
    {"lbCLDepth", WindowText::ColourDepth, false, Always, None},
    {"rgBMFmt", WindowText::BitmapFormat, false, Always, None},
    // The picture's right-click menu.
    {"actAdaptivePalette", WindowText::AdaptivePalette, false, Always, None},
    {"actDither", WindowText::Dither, false, Always, None},
    {"actCornersFromPicture", WindowText::CornersFromPicture, false, BetweenJobsPlaced, None},
    {"actWarp", WindowText::Warp, false, Always, None},
    {"actCrop", WindowText::CropToCorners, false, Always, None},
    {"actOpenTileSource", WindowText::OpenTileSource, false, Always, None},
    {"actFitPicture", WindowText::FitPicture, false, Always, None},
    {"actPlaceByPoints", WindowText::PlaceByPoints, false, BetweenJobs, None},
};

}  // namespace

// The span refers to the constant static array, so it stays valid for the whole run.
std::span<const WindowControl> windowControls() {
    return kControls;
}

}  // namespace bmputil
