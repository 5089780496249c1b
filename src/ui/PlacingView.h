#pragma once
// The picture being placed by control points, as the user clicks them: zoomed with the wheel or the keys,
// panned by dragging, with a crosshair through the cursor and a magnifier beside it, the points drawn as
// numbered markers and the fit's lines of latitude and longitude over the picture.
//
// A large picture stays fast to look around: the visible part is drawn once per zoom or pan into an image
// of the view's size, from a pyramid of halved copies made when the picture is set; a mouse move repaints
// only the crosshair's lines and the magnifier's squares, the magnifier drawn from a small part of the
// picture.

#include <QImage>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "geo/PointFit.h"

namespace bmputil {

// Picture pixel positions are QPointF in pixels from the picture's top-left corner; the centre of the
// top-left pixel is at (0.5, 0.5), the convention of ControlPoint (geo/ControlPoints.h).
struct ViewPoint {
    QPointF pixel;
    QString label;         // its number as the table shows it ("1", "2", ...)
    bool enabled = true;   // left out of the fit: drawn hollow
    bool flagged = false;  // the others place it far from where it says: drawn in the warning colour
};

struct GraticuleLine {
    QPolygonF pixels;  // the line on the picture, in picture pixels
    QString label;     // e.g. "35°42′" , drawn at the line's end inside the view
};

// The mouse: the wheel zooms around the cursor; a click on the picture places a point at the middle of the
// screen pixel clicked, which the magnifier shows to a fraction of a picture pixel; a press on a point
// selects it, and dragging it moves it (Escape gives the drag up); a drag elsewhere with the left button,
// or any drag with the middle one, pans. The keys: + and − zoom around the middle, 0 or Home fits the
// picture to the view, the arrows pan by an eighth of it.
class PlacingView : public QWidget {
    Q_OBJECT
  public:
    explicit PlacingView(QWidget* parent = nullptr);

    void setPicture(QImage picture);  // the picture to place (implicitly shared, not copied)
    void setPoints(std::vector<ViewPoint> points);
    void setSelected(int index);  // -1: none

    // Lines of latitude and longitude over the picture for the part of it in view at the zoom shown; the view
    // asks again when the zoom or the visible part changes. Empty function: no graticule.
    using GraticuleSource =
        std::function<std::vector<GraticuleLine>(QRectF visiblePicture, double screenPixelsPerPicturePixel)>;
    void setGraticuleSource(GraticuleSource source);

    // Where a click lands when Shift is not held: the crossing near `pixel` within `radius` picture pixels,
    // or nullopt. Empty function: no snapping.
    using Snapper = std::function<std::optional<QPointF>(QPointF pixel, double radius)>;
    void setSnapper(Snapper snapper);

    void fitToView();
    void zoomBy(double factor, std::optional<QPointF> aroundWidgetPos = std::nullopt);
    double zoom() const;  // screen pixels per picture pixel
    QPointF toPicture(QPointF widgetPos) const;
    QPointF toWidget(QPointF picturePixel) const;
    void centreOn(QPointF picturePixel);

    // The part of the picture in view, in picture pixels.
    QRectF visiblePicture() const;
    // Where the magnifier is drawn, in the widget; empty while the cursor is not over the view.
    QRect loupeRect() const;
    // How many times larger than the view the magnifier shows the picture.
    static constexpr double kLoupeMagnification = 8.0;
    // The magnifier's side in screen pixels (in a view of 322 or more): odd, so that the cursor's pixel is
    // its middle one.
    static constexpr int kLoupeSide = 161;
    // How far, in screen pixels along x plus along y, the mouse moves with the left button held before a
    // press is a drag (a pan, or a point moved) rather than a click.
    static constexpr int kDragDistance = 4;

    QSize sizeHint() const override;

  signals:
    void pointPlaced(QPointF pixel);  // a click on the picture away from every point (snapped unless Shift)
    void pointMoved(int index, QPointF pixel);  // a drag of point `index` ended there (one signal per drag)
    void pointSelected(int index);              // a click on a point
    void cursorMoved(QPointF pixel);            // for a status line showing the position

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    enum class Gesture { None, Pressed, Panning, MovingPoint };

    void setView(double zoom, QPointF origin);
    double fitZoom() const;
    void clampOrigin();
    void viewChanged();
    void renderPicture();
    void scrollPicture(QPoint by);
    void renderPart(const QRect& area);
    void askGraticule();
    void composeScene();
    void drawGraticule(QPainter& painter) const;
    void drawPoints(QPainter& painter) const;
    void drawCrosshair(QPainter& painter) const;
    void drawLoupe(QPainter& painter) const;
    QRegion cursorRegion() const;
    void moveCursorTo(std::optional<QPointF> widgetPos);
    int pointAt(QPointF widgetPos) const;
    QPointF landing(QPointF pixel, Qt::KeyboardModifiers modifiers) const;
    void panBy(QPointF widgetDelta);
    void restCursor();

    QImage picture_;
    std::vector<QImage> pyramid_;  // the picture halved again and again: [0] half its size, [1] a quarter...
    std::vector<ViewPoint> points_;
    int selected_ = -1;
    GraticuleSource graticuleSource_;
    Snapper snapper_;

    double zoom_ = 1.0;
    QPointF origin_;      // the picture position at the widget's top-left corner
    bool fitted_ = true;  // follows the view's size until zoomed or panned

    QImage base_;   // the visible part of the picture at the view's size
    QImage scene_;  // base_ with the graticule and the points over it
    std::vector<GraticuleLine> graticule_;
    QRectF graticuleAsked_;  // the part of the picture the graticule was asked for
    double graticuleZoom_ = 0.0;

    std::optional<QPointF> cursor_;  // the mouse's position in the widget while over it
    Gesture gesture_ = Gesture::None;
    Qt::MouseButton gestureButton_ = Qt::NoButton;
    QPointF pressPos_, lastPos_;
    bool places_ = true;  // the press, released where it was, places a point
    int movingPoint_ = -1;
    bool dragged_ = false;  // the moving point has left where it was pressed
    QPointF movingStart_;   // the moving point's pixel when pressed
};

// The view's lines of latitude and longitude of `fit` (see geo/Graticule.h), for setGraticuleSource.
PlacingView::GraticuleSource graticuleSourceOf(PointFit fit);

}  // namespace bmputil
