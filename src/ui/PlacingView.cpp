#include "ui/PlacingView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "geo/Graticule.h"

namespace bmputil {

namespace {

constexpr double kWheelStep = 1.25;           // zoom per notch of the wheel
constexpr double kKeyStep = 1.4142135623731;  // zoom per + or − key: two presses double it
constexpr double kMaxZoom = 64.0;             // screen pixels per picture pixel
constexpr double kPanKeyShare = 0.125;        // of the view's side, per arrow key
constexpr double kPointReach = 8.0;           // screen pixels from a point that still take it
constexpr double kSnapReach = 12.0;           // screen pixels a click may snap over
constexpr int kPyramidSmallest = 128;         // no halving below this side
constexpr int kStripRows = 64;                // rows of the picture converted at a time while halving
constexpr int kLoupeMargin = 10;              // between the magnifier and the view's edges
constexpr int kCrosshairGap = 4;              // screen pixels left clear around the cursor

const QColor kPointColour(0, 96, 255);
const QColor kWarningColour(255, 64, 0);
const QColor kSelectedColour(255, 224, 0);
const QColor kGraticuleColour(0, 150, 150);

QImage::Format workingFormat(const QImage& image) {
    return image.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
}

// Each pixel the mean of the 2 × 2 under it, per channel (alpha too, which is right for premultiplied
// pixels); an odd last row or column is dropped.
void halveRows(const QImage& from, int fromRow, QImage& to, int toRow, int rows) {
    const int width = to.width();
    for (int y = 0; y < rows; ++y) {
        const auto* a = reinterpret_cast<const std::uint32_t*>(from.constScanLine(fromRow + 2 * y));
        const auto* b = reinterpret_cast<const std::uint32_t*>(from.constScanLine(fromRow + 2 * y + 1));
        auto* out = reinterpret_cast<std::uint32_t*>(to.scanLine(toRow + y));
        for (int x = 0; x < width; ++x) {
            const std::uint32_t p0 = a[2 * x], p1 = a[2 * x + 1], p2 = b[2 * x], p3 = b[2 * x + 1];
            const std::uint32_t rb =
                (p0 & 0xff00ffu) + (p1 & 0xff00ffu) + (p2 & 0xff00ffu) + (p3 & 0xff00ffu) + 0x00020002u;
            const std::uint32_t ag = ((p0 >> 8) & 0xff00ffu) + ((p1 >> 8) & 0xff00ffu) +
                                     ((p2 >> 8) & 0xff00ffu) + ((p3 >> 8) & 0xff00ffu) + 0x00020002u;
            out[x] = ((rb >> 2) & 0xff00ffu) | (((ag >> 2) & 0xff00ffu) << 8);
        }
    }
}

// The same from three bytes a pixel, red first (`redAt` 0) or blue first (2), as the window's bitmaps are.
void halveThreeByteRows(const QImage& from, int redAt, QImage& to, int rows) {
    const int width = to.width(), blueAt = 2 - redAt;
    for (int y = 0; y < rows; ++y) {
        const uchar* a = from.constScanLine(2 * y);
        const uchar* b = from.constScanLine(2 * y + 1);
        auto* out = reinterpret_cast<std::uint32_t*>(to.scanLine(y));
        for (int x = 0; x < width; ++x, a += 6, b += 6) {
            const auto mean = [&](int at) {
                return (std::uint32_t(a[at]) + a[at + 3] + b[at] + b[at + 3] + 2) >> 2;
            };
            out[x] = 0xff000000u | (mean(redAt) << 16) | (mean(1) << 8) | mean(blueAt);
        }
    }
}

// `image` at half its size in the working format; a picture in another format is converted a strip at a
// time, so that no full-size copy of it is ever made.
QImage halved(const QImage& image) {
    const QImage::Format format = workingFormat(image);
    QImage result(image.width() / 2, image.height() / 2, format);
    if (result.isNull()) return result;
    const bool direct = image.format() == format;
    const bool threeBytes =
        image.format() == QImage::Format_RGB888 || image.format() == QImage::Format_BGR888;
    for (int row = 0; row < result.height(); row += kStripRows / 2) {
        const int rows = std::min(kStripRows / 2, result.height() - row);
        if (direct) {
            halveRows(image, 2 * row, result, row, rows);
        } else if (threeBytes) {
            // A view of the rows, not a copy: constScanLine of a const image shares its memory.
            const QImage strip(image.constScanLine(2 * row), image.width(), 2 * rows, image.bytesPerLine(),
                               image.format());
            QImage rowsOut(result.scanLine(row), result.width(), rows, result.bytesPerLine(), format);
            halveThreeByteRows(strip, image.format() == QImage::Format_RGB888 ? 0 : 2, rowsOut, rows);
        } else {
            const QImage strip = image.copy(0, 2 * row, image.width(), 2 * rows).convertToFormat(format);
            halveRows(strip, 0, result, row, rows);
        }
    }
    return result;
}

// The screen pixel under a mouse position, as the position of its centre: a click at a position means the
// pixel there, and a point placed by it lies in that pixel's middle.
QPointF pixelCentre(QPointF pos, double ratio) {
    return QPointF((std::floor(pos.x() * ratio) + 0.5) / ratio, (std::floor(pos.y() * ratio) + 0.5) / ratio);
}

// Fills `target` with the nearest pixels of `piece` (in the working format): target pixel (x, y) shows the
// piece's pixel under piece position `atTopLeft` + (x + ½, y + ½) · `step`. Pixels beyond the piece are left
// as they are. Qt's own scaling rounds a scaled image's edges to whole pixels, which would shift the picture
// off the position a click reads by up to half a screen pixel; this is exact, and as fast.
void sampleNearest(const QImage& piece, QPointF atTopLeft, double step, QImage& target) {
    const auto sources = [step](double at, int count, int limit) {
        std::vector<int> index(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i) {
            const double position = std::floor(at + (i + 0.5) * step);
            index[static_cast<std::size_t>(i)] =
                position >= 0 && position < limit ? static_cast<int>(position) : -1;
        }
        return index;
    };
    const std::vector<int> columns = sources(atTopLeft.x(), target.width(), piece.width());
    const std::vector<int> rows = sources(atTopLeft.y(), target.height(), piece.height());
    const auto first = std::find_if(columns.begin(), columns.end(), [](int c) { return c >= 0; });
    const auto last = std::find_if(columns.rbegin(), columns.rend(), [](int c) { return c >= 0; });
    if (first == columns.end()) return;
    const auto from = static_cast<std::size_t>(first - columns.begin());
    const auto to = columns.size() - static_cast<std::size_t>(last - columns.rbegin());
    for (int y = 0; y < target.height(); ++y) {
        const int row = rows[static_cast<std::size_t>(y)];
        if (row < 0) continue;
        const auto* in = reinterpret_cast<const std::uint32_t*>(piece.constScanLine(row));
        auto* out = reinterpret_cast<std::uint32_t*>(target.scanLine(y));
        for (std::size_t x = from; x < to; ++x) out[x] = in[columns[x]] | 0xff000000u;  // opaque, over black
    }
}

// The part of `level` (a picture shrunk by `shrink`) that covers `picture` (in the picture's pixels), a pixel
// more on every side, within the level.
QRect levelRect(const QImage& level, double shrink, const QRectF& picture) {
    const QRect covered(QPoint(static_cast<int>(std::floor(picture.left() / shrink)) - 1,
                               static_cast<int>(std::floor(picture.top() / shrink)) - 1),
                        QPoint(static_cast<int>(std::ceil(picture.right() / shrink)),
                               static_cast<int>(std::ceil(picture.bottom() / shrink))));
    return covered.intersected(level.rect());
}

// Where the segment a–b leaves `box` last, along the way from a to b; nullopt when it misses the box.
std::optional<QPointF> clippedEnd(QPointF a, QPointF b, const QRectF& box) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[] = {-dx, dx, -dy, dy};
    const double q[] = {a.x() - box.left(), box.right() - a.x(), a.y() - box.top(), box.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
    }
    if (t0 > t1) return std::nullopt;
    return a + (b - a) * t1;
}

void drawHaloText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                  const QColor& colour) {
    painter.setPen(QColor(255, 255, 255, 220));
    for (const QPointF offset : {QPointF(-1, 0), QPointF(1, 0), QPointF(0, -1), QPointF(0, 1)})
        painter.drawText(box.translated(offset), flags, text);
    painter.setPen(colour);
    painter.drawText(box, flags, text);
}

}  // namespace

PlacingView::PlacingView(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMinimumSize(240, 180);
}

void PlacingView::setPicture(QImage picture) {
    picture_ = std::move(picture);
    pyramid_.clear();
    const QImage* level = &picture_;
    while (std::min(level->width(), level->height()) >= 2 &&
           std::max(level->width(), level->height()) > kPyramidSmallest) {
        pyramid_.push_back(halved(*level));
        level = &pyramid_.back();
    }
    graticuleAsked_ = QRectF();
    gesture_ = Gesture::None;
    base_ = QImage();  // drawn anew even where the view stays as it was
    restCursor();
    fitToView();
}

// Over a picture the crosshair shows where the mouse is, and the mouse's own pointer would hide the pixel
// under it; over no picture there is no crosshair.
void PlacingView::restCursor() {
    if (picture_.isNull())
        unsetCursor();
    else
        setCursor(Qt::BlankCursor);
}

void PlacingView::setPoints(std::vector<ViewPoint> points) {
    points_ = std::move(points);
    if (gesture_ == Gesture::MovingPoint && movingPoint_ >= static_cast<int>(points_.size()))
        gesture_ = Gesture::None;
    composeScene();
    update();
}

void PlacingView::setSelected(int index) {
    if (index == selected_) return;
    selected_ = index;
    composeScene();
    update();
}

void PlacingView::setGraticuleSource(GraticuleSource source) {
    graticuleSource_ = std::move(source);
    graticuleAsked_ = QRectF();
    graticule_.clear();
    askGraticule();
    composeScene();
    update();
}

void PlacingView::setSnapper(Snapper snapper) {
    snapper_ = std::move(snapper);
}

double PlacingView::zoom() const {
    return zoom_;
}

QPointF PlacingView::toPicture(QPointF widgetPos) const {
    return widgetPos / zoom_ + origin_;
}

QPointF PlacingView::toWidget(QPointF picturePixel) const {
    return (picturePixel - origin_) * zoom_;
}

QRectF PlacingView::visiblePicture() const {
    return QRectF(toPicture(QPointF(0, 0)), toPicture(QPointF(width(), height())))
        .intersected(QRectF(QPointF(0, 0), QSizeF(picture_.size())));
}

double PlacingView::fitZoom() const {
    if (picture_.isNull() || width() <= 0 || height() <= 0) return 1.0;
    return std::min(double(width()) / picture_.width(), double(height()) / picture_.height());
}

void PlacingView::fitToView() {
    const double fit = fitZoom();
    const QPointF middle(picture_.width() / 2.0, picture_.height() / 2.0);
    setView(fit, middle - QPointF(width(), height()) / (2.0 * fit));
    fitted_ = true;
}

void PlacingView::zoomBy(double factor, std::optional<QPointF> aroundWidgetPos) {
    const QPointF around = aroundWidgetPos.value_or(QPointF(width(), height()) / 2.0);
    const QPointF fixed = toPicture(around);
    const double lowest = std::min(fitZoom(), 1.0) / 4.0;
    const double zoom = std::clamp(zoom_ * factor, lowest, kMaxZoom);
    setView(zoom, fixed - around / zoom);
    fitted_ = false;
}

void PlacingView::centreOn(QPointF picturePixel) {
    setView(zoom_, picturePixel - QPointF(width(), height()) / (2.0 * zoom_));
    fitted_ = false;
}

void PlacingView::panBy(QPointF widgetDelta) {
    setView(zoom_, origin_ - widgetDelta / zoom_);
    fitted_ = false;
}

void PlacingView::setView(double zoom, QPointF origin) {
    const QPointF before = origin_;
    const bool sameZoom = zoom == zoom_;
    zoom_ = zoom;
    origin_ = origin;
    clampOrigin();
    // A pan by whole device pixels moves what is drawn and draws only the strips it uncovers.
    const QPointF shift = (before - origin_) * zoom_ * devicePixelRatioF();
    const QPoint whole = shift.toPoint();
    if (sameZoom && !base_.isNull() && base_.size() == size() * devicePixelRatioF() &&
        std::abs(shift.x() - whole.x()) < 1e-6 && std::abs(shift.y() - whole.y()) < 1e-6 &&
        std::abs(whole.x()) < base_.width() && std::abs(whole.y()) < base_.height()) {
        scrollPicture(whole);
        askGraticule();
        composeScene();
        update();
        return;
    }
    viewChanged();
}

// The view's centre stays on the picture, so that some of it is always in view.
void PlacingView::clampOrigin() {
    const QPointF half = QPointF(width(), height()) / (2.0 * zoom_);
    const QPointF centre = origin_ + half;
    const QPointF kept(std::clamp(centre.x(), 0.0, double(picture_.width())),
                       std::clamp(centre.y(), 0.0, double(picture_.height())));
    origin_ = kept - half;
}

void PlacingView::viewChanged() {
    renderPicture();
    askGraticule();
    composeScene();
    update();
}

void PlacingView::renderPicture() {
    const double ratio = devicePixelRatioF();
    const QSize size = this->size() * ratio;
    if (size.isEmpty()) {
        base_ = QImage();
        return;
    }
    if (base_.size() != size) base_ = QImage(size, QImage::Format_RGB32);
    base_.setDevicePixelRatio(ratio);
    renderPart(base_.rect());
}

// What is drawn moved by `by` device pixels, each row in place; then the uncovered strips drawn.
void PlacingView::scrollPicture(QPoint by) {
    const int width = base_.width() - std::abs(by.x()), height = base_.height() - std::abs(by.y());
    const int toX = std::max(by.x(), 0), fromX = std::max(-by.x(), 0);
    const auto bytes = static_cast<std::size_t>(width) * sizeof(std::uint32_t);
    const auto move = [&](int y) {
        auto* row = reinterpret_cast<std::uint32_t*>(base_.scanLine(y));
        const auto* from = reinterpret_cast<const std::uint32_t*>(base_.constScanLine(y - by.y()));
        std::memmove(row + toX, from + fromX, bytes);
    };
    if (by.y() > 0)
        for (int y = base_.height() - 1; y >= by.y(); --y) move(y);
    else
        for (int y = 0; y < height; ++y) move(y);
    const QRegion uncovered = QRegion(base_.rect()) - QRegion(base_.rect().translated(by));
    for (const QRect& strip : uncovered) renderPart(strip);
}

// The picture in `area` (device pixels) of base_, from the pyramid's level that is the smallest still at
// least as large as the view shows it, so that a reduction is always by 1 to 1/2, made smooth; an
// enlargement is drawn nearest-neighbour, so that the picture's pixels are seen as squares.
void PlacingView::renderPart(const QRect& area) {
    const QColor background = palette().color(QPalette::Mid);
    const double ratio = base_.devicePixelRatio();
    const QRectF logical(QPointF(area.topLeft()) / ratio, QSizeF(area.size()) / ratio);
    QPainter painter(&base_);
    painter.fillRect(logical, background);
    if (picture_.isNull()) return;
    std::size_t level = 0;
    const double shown = zoom_ * ratio;  // device pixels per picture pixel
    while (level < pyramid_.size() && shown * std::pow(2.0, double(level + 1)) <= 1.0) ++level;
    const QImage& source = level == 0 ? picture_ : pyramid_[level - 1];
    const double shrink = std::pow(2.0, double(level));
    const QRectF under = QRectF(toPicture(logical.topLeft()), toPicture(logical.bottomRight()))
                             .intersected(QRectF(QPointF(0, 0), QSizeF(picture_.size())));
    const QRect part = levelRect(source, shrink, under);
    if (under.isEmpty() || part.isEmpty()) return;
    const QImage piece = source.copy(part).convertToFormat(workingFormat(source));
    if (shown * shrink >= 1.0) {
        painter.end();
        QImage target(base_.scanLine(area.top()) + area.left() * 4, area.width(), area.height(),
                      base_.bytesPerLine(), base_.format());
        const QPointF topLeft =
            (origin_ + QPointF(area.topLeft()) / shown) / shrink - QPointF(part.topLeft());
        sampleNearest(piece, topLeft, 1.0 / (shown * shrink), target);
        return;
    }
    painter.setClipRect(logical);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(zoom_, zoom_);
    painter.translate(-origin_);
    painter.scale(shrink, shrink);
    painter.drawImage(part.topLeft(), piece);
}

// The graticule is asked for a larger part than is visible, so that panning a little asks nothing.
void PlacingView::askGraticule() {
    if (!graticuleSource_ || picture_.isNull() || base_.isNull()) {
        graticule_.clear();
        graticuleAsked_ = QRectF();
        return;
    }
    const QRectF visible = visiblePicture();
    if (zoom_ == graticuleZoom_ && graticuleAsked_.contains(visible)) return;
    const QPointF margin(visible.width() / 2.0, visible.height() / 2.0);
    graticuleAsked_ = QRectF(visible.topLeft() - margin, visible.bottomRight() + margin)
                          .intersected(QRectF(QPointF(0, 0), QSizeF(picture_.size())));
    graticuleZoom_ = zoom_;
    graticule_ = graticuleSource_(graticuleAsked_, zoom_);
}

void PlacingView::composeScene() {
    if (base_.isNull()) {
        scene_ = QImage();
        return;
    }
    scene_ = base_.copy();
    scene_.setDevicePixelRatio(base_.devicePixelRatio());
    QPainter painter(&scene_);
    painter.setRenderHint(QPainter::Antialiasing);
    drawGraticule(painter);
    drawPoints(painter);
}

// The lines over the picture only, and each label where its line leaves the picture's visible part last,
// moved inwards to fit; the labels after all the lines, so that no line crosses one.
void PlacingView::drawGraticule(QPainter& painter) const {
    const QRectF shown =
        QRectF(toWidget(QPointF(0, 0)), toWidget(QPointF(picture_.width(), picture_.height())))
            .intersected(QRectF(QPointF(0, 0), QSizeF(size())));
    if (graticule_.empty() || shown.isEmpty()) return;
    std::vector<QPolygonF> lines;
    lines.reserve(graticule_.size());
    painter.save();
    painter.setClipRect(shown);
    painter.setPen(QPen(kGraticuleColour, 1.5));
    for (const GraticuleLine& line : graticule_) {
        QPolygonF& onView = lines.emplace_back();
        onView.reserve(line.pixels.size());
        for (const QPointF& pixel : line.pixels) onView.append(toWidget(pixel));
        painter.drawPolyline(onView);
    }
    painter.restore();
    const QFontMetricsF metrics(font());
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const QPolygonF& onView = lines[n];
        const QString& label = graticule_[n].label;
        std::optional<QPointF> end;
        QPointF direction;
        for (qsizetype i = 1; i < onView.size(); ++i)
            if (const auto exit = clippedEnd(onView[i - 1], onView[i], shown)) {
                end = exit;
                direction = onView[i] - onView[i - 1];
            }
        if (!end || label.isEmpty()) continue;
        const QSizeF text = metrics.size(0, label) + QSizeF(4, 2);
        const double length = std::hypot(direction.x(), direction.y());
        const QPointF at = *end - (length > 0 ? direction / length * (text.width() / 2 + 4) : QPointF());
        QRectF box(at - QPointF(text.width() / 2, text.height() / 2), text);
        box.moveLeft(std::clamp(box.left(), shown.left() + 2,
                                std::max(shown.left(), shown.right() - box.width() - 2)));
        box.moveTop(
            std::clamp(box.top(), shown.top() + 2, std::max(shown.top(), shown.bottom() - box.height() - 2)));
        drawHaloText(painter, box, Qt::AlignCenter, label, kGraticuleColour.darker(150));
    }
}

// A ring around the point's pixel (filled when it counts in the fit), its number in a tag beside it; the
// selected point in a wider ring, drawn last so that no other covers it.
void PlacingView::drawPoints(QPainter& painter) const {
    const QFontMetricsF metrics(font());
    std::vector<std::size_t> order;
    for (std::size_t i = 0; i < points_.size(); ++i)
        if (static_cast<int>(i) != selected_) order.push_back(i);
    if (selected_ >= 0 && static_cast<std::size_t>(selected_) < points_.size())
        order.push_back(static_cast<std::size_t>(selected_));
    for (const std::size_t i : order) {
        const ViewPoint& point = points_[i];
        const QPointF at = toWidget(point.pixel);
        const QColor colour = point.flagged ? kWarningColour : kPointColour;
        if (static_cast<int>(i) == selected_) {
            painter.setPen(QPen(kSelectedColour, 4));
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(at, 10, 10);
        }
        QColor fill = colour;
        fill.setAlpha(90);
        painter.setPen(QPen(Qt::white, 3.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(at, 6, 6);
        painter.setPen(QPen(colour, 2));
        painter.setBrush(point.enabled ? QBrush(fill) : QBrush(Qt::NoBrush));
        painter.drawEllipse(at, 6, 6);
        painter.drawPoint(at);
        const QSizeF text = metrics.size(0, point.label) + QSizeF(6, 2);
        const QRectF box(at + QPointF(9, -9 - text.height()), text);
        painter.setPen(QPen(colour, 1));
        painter.setBrush(point.enabled ? QBrush(colour) : QBrush(Qt::white));
        painter.drawRoundedRect(box, 3, 3);
        painter.setPen(point.enabled ? Qt::white : colour);
        painter.drawText(box, Qt::AlignCenter, point.label);
    }
}

void PlacingView::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double ratio = scene_.devicePixelRatio();
    for (const QRect& rect : event->region()) {
        if (scene_.isNull()) {
            painter.fillRect(rect, palette().color(QPalette::Mid));
            continue;
        }
        painter.drawImage(
            QRectF(rect), scene_,
            QRectF(rect.x() * ratio, rect.y() * ratio, rect.width() * ratio, rect.height() * ratio));
    }
    if (cursor_ && !picture_.isNull()) {
        drawCrosshair(painter);
        drawLoupe(painter);
    }
    if (hasFocus()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

QSize PlacingView::sizeHint() const {
    return QSize(640, 480);
}

void PlacingView::focusInEvent(QFocusEvent* event) {
    update();
    QWidget::focusInEvent(event);
}

void PlacingView::focusOutEvent(QFocusEvent* event) {
    update();
    QWidget::focusOutEvent(event);
}

void PlacingView::drawCrosshair(QPainter& painter) const {
    const QPointF c = pixelCentre(*cursor_, devicePixelRatioF());
    const double w = width(), h = height(), gap = kCrosshairGap + 0.5;
    const QLineF lines[] = {QLineF(0, c.y(), c.x() - gap, c.y()), QLineF(c.x() + gap, c.y(), w, c.y()),
                            QLineF(c.x(), 0, c.x(), c.y() - gap), QLineF(c.x(), c.y() + gap, c.x(), h)};
    painter.setPen(QPen(Qt::white, 0));
    painter.drawLines(lines, 4);
    QPen dashes(Qt::black, 0, Qt::CustomDashLine);
    dashes.setDashPattern({4, 4});
    painter.setPen(dashes);
    painter.drawLines(lines, 4);
}

QRect PlacingView::loupeRect() const {
    if (!cursor_ || picture_.isNull()) return {};
    // In a small view, smaller: no more than half its shorter side, kept odd.
    const int side = std::min(kLoupeSide, (std::min(width(), height()) / 2) | 1);
    const bool left = cursor_->x() >= width() / 2.0, top = cursor_->y() >= height() / 2.0;
    const int x = left ? kLoupeMargin : width() - kLoupeMargin - side;
    const int y = top ? kLoupeMargin : height() - kLoupeMargin - side;
    return QRect(x, y, side, side);
}

// The picture around the cursor at kLoupeMagnification times the view's zoom, nearest-neighbour, drawn from
// the pyramid's level that has at least a pixel per screen pixel there, only the part the magnifier covers.
void PlacingView::drawLoupe(QPainter& painter) const {
    const QRect box = loupeRect();
    const double ratio = devicePixelRatioF();
    const QPointF centre = pixelCentre(*cursor_, ratio);
    const QPointF under = toPicture(centre);
    const double magnified = zoom_ * kLoupeMagnification;
    std::size_t level = 0;
    while (level < pyramid_.size() && magnified * ratio * std::pow(2.0, double(level + 1)) <= 1.0) ++level;
    const QImage& source = level == 0 ? picture_ : pyramid_[level - 1];
    const double shrink = std::pow(2.0, double(level));
    const QPointF reach = QPointF(box.width(), box.height()) / (2.0 * magnified);
    const QRect part = levelRect(source, shrink, QRectF(under - reach, under + reach));
    const QPointF middle = QRectF(box).center();

    painter.save();
    painter.setClipRect(box);
    QImage magnifiedPart(box.size() * ratio, QImage::Format_RGB32);
    magnifiedPart.fill(palette().color(QPalette::Mid));
    if (!part.isEmpty()) {
        const QImage piece = source.copy(part).convertToFormat(workingFormat(source));
        const QPointF topLeft = (under + (QPointF(box.topLeft()) - middle) / magnified) / shrink;
        sampleNearest(piece, topLeft - QPointF(part.topLeft()), 1.0 / (magnified * ratio * shrink),
                      magnifiedPart);
    }
    magnifiedPart.setDevicePixelRatio(ratio);
    painter.drawImage(box.topLeft(), magnifiedPart);
    // The points within, as small crosses, so that one can be put back on the very pixel it marks.
    for (const ViewPoint& point : points_) {
        const QPointF at = middle + (point.pixel - under) * magnified;
        if (!QRectF(box).adjusted(-4, -4, 4, 4).contains(at)) continue;
        painter.setPen(QPen(point.flagged ? kWarningColour : kPointColour, 2));
        painter.drawLine(at - QPointF(4, 4), at + QPointF(4, 4));
        painter.drawLine(at - QPointF(4, -4), at + QPointF(4, -4));
    }
    const double gap = 3.5;
    const QLineF lines[] = {QLineF(box.left(), middle.y(), middle.x() - gap, middle.y()),
                            QLineF(middle.x() + gap, middle.y(), box.right() + 1, middle.y()),
                            QLineF(middle.x(), box.top(), middle.x(), middle.y() - gap),
                            QLineF(middle.x(), middle.y() + gap, middle.x(), box.bottom() + 1)};
    painter.setPen(QPen(QColor(255, 0, 0, 200), 0));
    painter.drawLines(lines, 4);
    painter.restore();
    painter.setPen(QPen(palette().color(QPalette::WindowText), 0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(box).adjusted(0.5, 0.5, -0.5, -0.5));
}

// What the crosshair and the magnifier cover: repainted when the cursor moves, the rest of the view kept.
QRegion PlacingView::cursorRegion() const {
    if (!cursor_) return {};
    const QPoint c = cursor_->toPoint();
    QRegion region(QRect(0, c.y() - 2, width(), 5));
    region += QRect(c.x() - 2, 0, 5, height());
    region += loupeRect().adjusted(-1, -1, 1, 1);
    return region;
}

void PlacingView::moveCursorTo(std::optional<QPointF> widgetPos) {
    const QRegion before = cursorRegion();
    cursor_ = widgetPos;
    update(before + cursorRegion());
}

int PlacingView::pointAt(QPointF widgetPos) const {
    int found = -1;
    double nearest = kPointReach;
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const QPointF d = toWidget(points_[i].pixel) - widgetPos;
        const double distance = std::hypot(d.x(), d.y());
        if (distance <= nearest) {
            nearest = distance;
            found = static_cast<int>(i);
        }
    }
    return found;
}

QPointF PlacingView::landing(QPointF pixel, Qt::KeyboardModifiers modifiers) const {
    if (!snapper_ || (modifiers & Qt::ShiftModifier)) return pixel;
    return snapper_(pixel, kSnapReach / zoom_).value_or(pixel);
}

void PlacingView::mousePressEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    if (gesture_ != Gesture::None || picture_.isNull()) return;
    pressPos_ = lastPos_ = pos;
    gestureButton_ = event->button();
    if (event->button() == Qt::MiddleButton) {
        gesture_ = Gesture::Panning;
        setCursor(Qt::ClosedHandCursor);
    } else if (event->button() == Qt::LeftButton) {
        movingPoint_ = pointAt(pos);
        if (movingPoint_ >= 0) {
            gesture_ = Gesture::MovingPoint;
            movingStart_ = points_[static_cast<std::size_t>(movingPoint_)].pixel;
            dragged_ = false;
            setSelected(movingPoint_);
            emit pointSelected(movingPoint_);
        } else {
            gesture_ = Gesture::Pressed;
            places_ = true;
        }
    }
    event->accept();
}

// The second press of a double click: a point's is a press on it, but on the picture it places no second
// point where the first click placed one (it may still start a pan).
void PlacingView::mouseDoubleClickEvent(QMouseEvent* event) {
    mousePressEvent(event);
    if (gesture_ == Gesture::Pressed) places_ = false;
}

void PlacingView::mouseMoveEvent(QMouseEvent* event) {
    const QPointF pos = event->position();
    const double threshold = kDragDistance;
    const bool beyond = (pos - pressPos_).manhattanLength() > threshold;
    if (gesture_ == Gesture::Pressed && beyond) {
        // The picture position pressed follows the mouse from here on.
        gesture_ = Gesture::Panning;
        lastPos_ = pressPos_;
        setCursor(Qt::ClosedHandCursor);
    }
    if (gesture_ == Gesture::Panning) {
        panBy(pos - lastPos_);
    } else if (gesture_ == Gesture::MovingPoint && (dragged_ || beyond)) {
        dragged_ = true;
        points_[static_cast<std::size_t>(movingPoint_)].pixel =
            movingStart_ + (toPicture(pos) - toPicture(pressPos_));
        composeScene();
        update();
    }
    lastPos_ = pos;
    moveCursorTo(pos);
    emit cursorMoved(toPicture(pixelCentre(pos, devicePixelRatioF())));
}

void PlacingView::mouseReleaseEvent(QMouseEvent* event) {
    if (gesture_ == Gesture::None || event->button() != gestureButton_) return;
    const Gesture gesture = std::exchange(gesture_, Gesture::None);
    restCursor();
    if (gesture == Gesture::Pressed && places_) {
        emit pointPlaced(landing(toPicture(pixelCentre(pressPos_, devicePixelRatioF())), event->modifiers()));
    } else if (gesture == Gesture::MovingPoint && dragged_) {
        const QPointF dropped =
            landing(movingStart_ + (toPicture(event->position()) - toPicture(pressPos_)), event->modifiers());
        points_[static_cast<std::size_t>(movingPoint_)].pixel = dropped;
        composeScene();
        update();
        emit pointMoved(movingPoint_, dropped);
    }
    event->accept();
}

void PlacingView::wheelEvent(QWheelEvent* event) {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) return;
    zoomBy(std::pow(kWheelStep, notches), event->position());
    event->accept();
}

void PlacingView::keyPressEvent(QKeyEvent* event) {
    const QPointF step = QPointF(width(), height()) * kPanKeyShare;
    switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal:
            zoomBy(kKeyStep);
            break;
        case Qt::Key_Minus:
            zoomBy(1.0 / kKeyStep);
            break;
        case Qt::Key_0:
        case Qt::Key_Home:
            fitToView();
            break;
        case Qt::Key_Left:
            panBy(QPointF(step.x(), 0));
            break;
        case Qt::Key_Right:
            panBy(QPointF(-step.x(), 0));
            break;
        case Qt::Key_Up:
            panBy(QPointF(0, step.y()));
            break;
        case Qt::Key_Down:
            panBy(QPointF(0, -step.y()));
            break;
        case Qt::Key_Escape:
            if (gesture_ == Gesture::MovingPoint) {
                // The drag is given up: the point goes back where it was.
                points_[static_cast<std::size_t>(movingPoint_)].pixel = movingStart_;
                gesture_ = Gesture::None;
                restCursor();
                composeScene();
                update();
                break;
            }
            [[fallthrough]];
        default:
            QWidget::keyPressEvent(event);
            return;
    }
    event->accept();
}

void PlacingView::leaveEvent(QEvent* event) {
    moveCursorTo(std::nullopt);
    QWidget::leaveEvent(event);
}

void PlacingView::resizeEvent(QResizeEvent* event) {
    if (fitted_ || event->oldSize().isEmpty()) {
        fitToView();
        return;
    }
    // The picture position at the centre stays there.
    const QPointF centre =
        origin_ + QPointF(event->oldSize().width(), event->oldSize().height()) / (2.0 * zoom_);
    setView(zoom_, centre - QPointF(width(), height()) / (2.0 * zoom_));
}

void PlacingView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) viewChanged();
    QWidget::changeEvent(event);
}

PlacingView::GraticuleSource graticuleSourceOf(PointFit fit) {
    return [fit = std::move(fit)](QRectF visible, double zoom) {
        std::vector<GraticuleLine> lines;
        for (const GraticulePath& path :
             graticule(fit, {visible.left(), visible.top(), visible.right(), visible.bottom()}, zoom)) {
            QPolygonF pixels;
            for (const Xy& pixel : path.pixels) pixels << QPointF(pixel.x, pixel.y);
            lines.push_back({pixels, QString::fromStdString(path.label)});
        }
        return lines;
    };
}

}  // namespace bmputil
