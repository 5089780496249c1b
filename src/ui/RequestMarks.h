#pragma once
// The request's boxes say what they hold: each corner box's tooltip gives the angle its text reads as, and
// a warning mark shows inside any box that a request check is about, with the warnings as its tooltip, once
// that box's text has changed or Create Map has been pressed: the untouched start values carry no marks.
// Everything is drawn in the boxes only; the texts and the run are untouched.

#include <QObject>
#include <array>
#include <functional>

#include "mapgen/RequestCheck.h"
#include "support/Language.h"
#include "ui/RequestView.h"

class QAction;
class QLineEdit;

namespace bmputil {

class ImageArea;

class RequestMarks : public QObject {
    Q_OBJECT
  public:
    // The boxes in the order top, left, bottom, right latitude and longitude, then columns and rows.
    using Boxes = std::array<QLineEdit*, 6>;

    // Follows every change of the boxes and of the picture in `picture`; `view` reads the whole request.
    RequestMarks(Boxes boxes, ImageArea* picture, RequestViewer view, Language language, QObject* parent);

    // The mark shown in `box`, or nullptr while no warning applies to it.
    const QAction* markOf(const QLineEdit* box) const;

    // Checks the request anew and updates tooltips and marks.
    void refresh();

    // From now on every box shows the marks that apply to it (Create Map has been pressed).
    void revealAll();

  private:
    void showMark(std::size_t index, const QString& warnings);

    Boxes boxes_;
    ImageArea* picture_;
    RequestViewer view_;
    Language language_;
    std::array<QAction*, 6> marks_{};
    std::array<bool, 6> revealed_{};  // the box's text has changed, or revealAll was called
};

// The tooltip of a corner box that reads as `degrees`: decimal degrees and degrees, minutes and seconds.
QString cornerTooltip(double degrees, Language language);

}  // namespace bmputil
