#pragma once
// The tile grid drawn over the source picture: thin lines between the tiles, each tile's number, and the
// white padding beyond the picture's right and bottom edges shaded. It follows the column and row boxes
// and the picture, is switched on and off from the picture's right-click menu (see toggle), and remembers
// that choice between runs. It is a widget of its own over the picture, so the picture (and every tile cut
// from it) never holds a line of it.

#include <QWidget>
#include <optional>

#include "mapgen/TileGrid.h"
#include "support/Language.h"
#include "ui/RequestView.h"

class QAction;
class QLineEdit;

namespace bmputil {

class ImageArea;

class TileGridOverlay : public QWidget {
    Q_OBJECT
  public:
    // Lies over `picture`, a child of the same parent, and follows `cols` and `rows`. The grid is the one
    // `view`'s request makes over its source; a source of another size than the picture shown (a warped
    // picture) has its grid scaled onto the picture, and an area cut out of the picture has it scaled onto
    // where the area lies. Nothing of it is drawn left of or above the picture.
    TileGridOverlay(ImageArea* picture, QLineEdit* cols, QLineEdit* rows, RequestViewer view,
                    Language language);

    // The menu entry that switches the grid on and off, for the picture's right-click menu.
    QAction* toggle() const { return toggle_; }

    // The grid drawn, or nothing while none is (switched off, no bitmap picture, counts a run refuses).
    const std::optional<TileGrid>& grid() const { return grid_; }

    // Where the grid's settings are kept: the user's configuration of the program.
    static constexpr const char* kShownKey = "tileGrid/shown";

    // Lays the grid out anew from the request.
    void relayout();

  signals:
    // The grid has been drawn anew, hidden or given a new extent.
    void laidOut();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void paintPadding(QPainter& painter, const QRect& exposed) const;
    void paintLines(QPainter& painter, const QRect& exposed) const;
    void paintNumbers(QPainter& painter, const QRect& exposed) const;

    ImageArea* picture_;
    QLineEdit* cols_;
    QLineEdit* rows_;
    RequestViewer view_;
    QAction* toggle_;
    std::optional<TileGrid> grid_;
    QSize pictureSize_;                   // of the source the grid is cut from
    QSize extent_;                        // of the grid drawn, in that source's pixels
    double scaleX_ = 1.0, scaleY_ = 1.0;  // from that source's pixels to the picture shown
    QPoint
        origin_;  // of the grid in the widget: left of or above it where the grid starts before the picture
};

}  // namespace bmputil
