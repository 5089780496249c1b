#pragma once
// The request's boxes say what they hold: each corner box's tooltip gives the angle its text reads as, and
// a warning mark shows inside any box that a request check is about, with the warnings as its tooltip, once
// that box's text has changed or Create Map has been pressed: the untouched start values carry no marks. A
// count that is no whole number and a colour depth that names none are marked with what a run does with
// them.
// Everything is drawn in the boxes only; the texts and the run are untouched.

#include <QObject>
#include <array>
#include <functional>

#include "mapgen/RequestCheck.h"
#include "support/Language.h"
#include "ui/RequestView.h"

class QAction;
class QLabel;
class QLineEdit;

namespace bmputil {

class ImageArea;

class RequestMarks : public QObject {
    Q_OBJECT
  public:
    // The boxes in the order top, left, bottom, right latitude and longitude, then columns and rows.
    using Boxes = std::array<QLineEdit*, 6>;

    // Follows every change of the boxes, of the colour depth box `depth` and of the picture in `picture`;
    // `view` reads the whole request.
    RequestMarks(Boxes boxes, QLineEdit* depth, ImageArea* picture, RequestViewer view, Language language,
                 QObject* parent);

    // The mark shown in `box`, or nullptr while no warning applies to it.
    const QAction* markOf(const QLineEdit* box) const;

    // Checks the request anew and updates tooltips and marks.
    void refresh();

    // From now on every box shows the marks that apply to it (Create Map has been pressed).
    void revealAll();

  private:
    void showMark(std::size_t index, const QString& warnings);

    static constexpr std::size_t kDepth = 6;  // the colour depth box follows the six others

    std::array<QLineEdit*, 7> boxes_;
    ImageArea* picture_;
    RequestViewer view_;
    Language language_;
    std::array<QAction*, 7> marks_{};
    // Beside the narrow boxes (the counts and the depth), whose text the mark would leave no room for, the
    // mark shows to the right of the box rather than in it.
    std::array<QLabel*, 7> beside_{};
    std::array<bool, 7> revealed_{};  // the box's text has changed, or revealAll was called
};

// The tooltip of a corner box that reads as `degrees`: decimal degrees and degrees, minutes and seconds.
QString cornerTooltip(double degrees, Language language);

}  // namespace bmputil
