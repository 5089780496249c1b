#pragma once
// The main window's controls and menu entries in one table: each one's object name, caption, place in the
// tab order, when it takes input and the request check's mark it shows. The window sets its tab order,
// enabling, captions and marks from this table alone.

#include <optional>
#include <span>
#include <string_view>

#include "ui/WindowTexts.h"

namespace bmputil {

// When a control or menu entry takes input.
enum class Enabled {
    Always,
    BetweenJobs,        // not while a load, a fetch or a run goes on
    BetweenJobsPlaced,  // besides, only while the picture shown has a georeference, or one that failed
};

// The box of the request whose check's marks a control shows, in RequestMarks' order.
enum class Mark { None, Top, Left, Bottom, Right, Columns, Rows, Depth };

struct WindowControl {
    std::string_view name;              // the control's or the menu entry's object name
    std::optional<WindowText> caption;  // set in the window's language; none: a fixed text, or none at all
    bool tabStop;                       // in the tab order, which is the table's order
    Enabled enabled;
    Mark mark;
};

std::span<const WindowControl> windowControls();

}  // namespace bmputil
