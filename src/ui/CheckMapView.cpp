/*
 * Draws a map image scaled to fit the widget, lays the placed picture over it at a chosen opacity,
 * and turns left clicks into latitude and longitude. setMap stores the map with its corner
 * coordinates and clears any overlay, so an overlay has to be set again after each new map.
 * Painting and placeAt both go through mapRect, so a click is read against exactly the area the
 * map was drawn in.
 */
#include "ui/CheckMapView.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>

#include "mapgen/CheckMap.h"

namespace bmputil {

CheckMapView::CheckMapView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::CrossCursor);
}

void CheckMapView::setMap(QImage map, Edges edges) {
    map_ = std::move(map);
    edges_ = edges;
    overlay_ = QImage();
    update();
}

void CheckMapView::setOverlay(QImage overlay) {
    overlay_ = std::move(overlay);
    update();
}

void CheckMapView::setOpacity(double opacity) {
    opacity_ = std::clamp(opacity, 0.0, 1.0);
    update();
}

// The bitmap's rows are read as 3-byte BGR pixels at its stride; copy() gives the image its own
// memory, so it stays valid after the bitmap goes.
QImage CheckMapView::mapImageOf(const Bitmap& map) {
    if (map.empty()) return {};
    return QImage(map.data(), map.width(), map.height(), static_cast<qsizetype>(map.stride()),
                  QImage::Format_BGR888)
        .copy();
}

QImage CheckMapView::overlayImageOf(const Bitmap& placed) {
    QImage image(placed.width(), placed.height(), QImage::Format_ARGB32);
    for (int y = 0; y < placed.height(); ++y) {
        const std::uint8_t* p = placed.row(y);
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        // A pixel whose three bytes equal kOffPicture becomes fully transparent; any other is
        // opaque, its bytes taken as blue, green, red.
        for (int x = 0; x < placed.width(); ++x, p += 3)
            out[x] = std::memcmp(p, kOffPicture, 3) == 0 ? qRgba(0, 0, 0, 0) : qRgb(p[2], p[1], p[0]);
    }
    return image;
}

QRectF CheckMapView::mapRect() const {
    if (map_.isNull()) return {};
    // A 1000×500 map in a 400×400 widget is drawn 400×200 at (0, 100).
    const QSizeF shown = QSizeF(map_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return {QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown};
}

std::optional<QPointF> CheckMapView::placeAt(QPointF at) const {
    const QRectF shown = mapRect();
    if (shown.isEmpty() || !shown.contains(at)) return std::nullopt;
    // across and down run from 0 to 1 over the drawn map. Latitude falls as down grows, since top
    // lies north of bottom: a click at the drawn map's centre gives the middle of both ranges.
    const double across = (at.x() - shown.left()) / shown.width(),
                 down = (at.y() - shown.top()) / shown.height();
    return QPointF(edges_.left + across * (edges_.right - edges_.left),
                   edges_.top - down * (edges_.top - edges_.bottom));
}

void CheckMapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().window());
    const QRectF shown = mapRect();
    if (shown.isEmpty()) return;
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(shown, map_);
    // At opacity 0 the overlay is not drawn at all.
    if (overlay_.isNull() || opacity_ <= 0) return;
    painter.setOpacity(opacity_);
    painter.drawImage(shown, overlay_);
}

void CheckMapView::mouseReleaseEvent(QMouseEvent* event) {
    // Other buttons go on to QWidget; the signal takes latitude (y) first, then longitude (x).
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    // The centre of the screen pixel clicked.
    if (const std::optional<QPointF> place = placeAt(event->position() + QPointF(0.5, 0.5)))
        emit placePicked(place->y(), place->x());
}

}  // namespace bmputil
