#pragma once
// The placing dialog's check against a real map: a tile service or package named by the user, its map of
// the area the points place the picture in, fetched off the window's thread, the placed picture over it at
// the opacity of a slider, and a click on the map that gives that place's latitude and longitude.

#include <QImage>
#include <QWidget>
#include <memory>
#include <optional>

#include "geo/PointFit.h"
#include "picture/Bitmap.h"
#include "support/Edges.h"
#include "support/Language.h"
#include "ui/TileSourceDialog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

namespace bmputil {

class BackgroundJob;
class CheckMapView;

class CheckMapPanel : public QWidget {
    Q_OBJECT
  public:
    // Checks the placing of `picture`, which outlives the panel; `source` is the tile service or package
    // the text box begins with (the window's last choice).
    CheckMapPanel(const Bitmap& picture, const QString& source, Language language, TileFileChooser chooseFile,
                  QWidget* parent = nullptr);
    ~CheckMapPanel() override;

    // The fit the picture is placed by now; none while the points fix none. The picture is laid over the
    // map shown again; the map itself is fetched when asked (Show), for the fit's area then.
    void setFit(const std::optional<PointFit>& fit);

    // Fetches the map of the fit's area from the source in the text box (the Show button).
    void showMap();

    CheckMapView* mapView() const { return view_; }
    // The job fetching the map, while one runs (for tests).
    BackgroundJob* job() const { return job_.get(); }

  signals:
    // The map was clicked at that place.
    void placePicked(double latitude, double longitude);

  private:
    void browse();
    void fetched();
    void layPicture();
    void setStatus(const QString& text);

    const Bitmap& picture_;
    Language language_;
    TileFileChooser chooseFile_;
    std::optional<PointFit> fit_;
    QLineEdit* source_ = nullptr;
    QPushButton* show_ = nullptr;
    QSlider* opacity_ = nullptr;
    QLabel* status_ = nullptr;
    CheckMapView* view_ = nullptr;
    std::unique_ptr<BackgroundJob> job_;
    std::shared_ptr<Bitmap> fetchedMap_;  // written by the job, read once it has finished
    Edges asked_;                         // the area the job fetches
    std::optional<Edges> shown_;          // the area of the map shown
};

}  // namespace bmputil
