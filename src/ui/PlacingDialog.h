#pragma once
// "Place by control points…": the picture in a placing view beside the table of its points, the fit through
// them with its RMSE, why it was chosen and the point the others contradict, the fit's choice, and undo and
// redo of every change. The points and their fit live in PlacingPoints; this shows them and takes the user's
// changes.

#include <QDialog>
#include <QImage>
#include <functional>
#include <optional>
#include <vector>

#include "picture/Bitmap.h"
#include "support/Language.h"
#include "ui/PlacingPoints.h"
#include "ui/PlacingView.h"
#include "ui/TileSourceDialog.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;

namespace bmputil {

class CheckMapPanel;

class PlacingDialog : public QDialog {
    Q_OBJECT
  public:
    // The table's columns.
    enum Column { kNumber, kUse, kX, kY, kLatitude, kLongitude, kResidualPixels, kResidualMetres, kLeftOut };

    // Places `picture` by the points of `start`; `fitter` makes the fit at each change.
    PlacingDialog(QImage picture, PlacingState start, PointFitter fitter, Language language,
                  QWidget* parent = nullptr);

    const PlacingState& state() const { return points_->state(); }
    const PlacingFit& fit() const { return points_->fit(); }
    PlacingPoints& points() { return *points_; }

    // Where a click in the view lands (see PlacingView::setSnapper).
    void setSnapper(PlacingView::Snapper snapper);
    // Below the table, the check of the placing against a real map from the tile service or package
    // `source` (the window's last choice), `picture` being the picture placed; a click on the map gives the
    // selected point that place's latitude and longitude.
    void addCheckMap(const Bitmap& picture, const QString& source, TileFileChooser chooseFile);
    CheckMapPanel* checkMap() const { return checkMap_; }

  private:
    void createTable();
    void createFitLines();
    void refresh();
    void fillRow(int row);
    void cellChanged(QTableWidgetItem* item);
    void placed(QPointF pixel);
    void select(int row);
    int selectedRow() const;
    void deleteSelected();

    PlacingPoints* points_ = nullptr;
    Language language_;
    PlacingView* view_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLabel* rmse_ = nullptr;
    QLabel* fitLine_ = nullptr;
    QLabel* warnings_ = nullptr;
    QComboBox* transform_ = nullptr;
    QPushButton* delete_ = nullptr;
    QSplitter* side_ = nullptr;  // the table and its lines above the check against a map
    CheckMapPanel* checkMap_ = nullptr;
    bool refreshing_ = false;  // the table is being filled from the points, not edited
};

}  // namespace bmputil
