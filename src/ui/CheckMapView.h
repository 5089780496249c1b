#pragma once
// A real map of the placed area with the picture over it as its fit places it, at an opacity the user
// chooses, for checking a placement by eye; a click on the map tells that place's latitude and longitude.

#include <QImage>
#include <QRectF>
#include <QWidget>
#include <optional>

#include "picture/Bitmap.h"
#include "support/Edges.h"

namespace bmputil {

class CheckMapView : public QWidget {
    Q_OBJECT
  public:
    explicit CheckMapView(QWidget* parent = nullptr);

    // The map, a latitude and longitude grid whose corners are `edges` (see mapgen/CheckMap.h); the overlay
    // is cleared, as it lay on the map before.
    void setMap(QImage map, Edges edges);
    // The picture placed on the map's grid, drawn stretched over the whole map; its transparent pixels
    // show the map.
    void setOverlay(QImage overlay);
    // 0: the map alone; 1: the picture wherever it lies. Held to that range.
    void setOpacity(double opacity);
    double opacity() const { return opacity_; }

    // The window's images of checkMapOf's map and of placedPictureOn's picture, whose pixels off the
    // picture become transparent.
    static QImage mapImageOf(const Bitmap& map);
    // The map shown; null before the first.
    const QImage& mapImage() const { return map_; }
    static QImage overlayImageOf(const Bitmap& placed);

    // The latitude (y) and longitude (x) of the point `at` of the widget; none off the map.
    std::optional<QPointF> placeAt(QPointF at) const;

    QSize sizeHint() const override { return {512, 512}; }

  signals:
    // The map was clicked at that place.
    void placePicked(double latitude, double longitude);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    // Where the map is drawn: as large as fits, its shape kept, centred.
    QRectF mapRect() const;

    QImage map_, overlay_;
    Edges edges_;
    double opacity_ = 0.5;
};

}  // namespace bmputil
