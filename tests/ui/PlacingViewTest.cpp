// The view a picture is placed in by control points: where a click lands on the picture at any zoom, and
// that the picture is drawn where clicks land; dragging points and the picture; zooming by wheel and keys;
// the magnifier; the graticule asked for only when the view changes; and the time a mouse move costs over a
// large picture.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <cmath>
#include <ctime>
#include <functional>
#include <vector>

#include "geo/ControlPoints.h"
#include "geo/PointFit.h"
#include "ui/PlacingView.h"

namespace bmputil {

namespace {

// A picture whose every pixel says where it is: red and green the low bits of x and y, blue their high
// bits (up to 4096 × 4096).
QImage codedPicture(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) row[x] = qRgb(x & 255, y & 255, ((x >> 8) << 4) | (y >> 8));
    }
    return image;
}

QPoint decoded(QRgb colour) {
    return QPoint(qRed(colour) + 256 * (qBlue(colour) >> 4), qGreen(colour) + 256 * (qBlue(colour) & 15));
}

// The picture pixel a point of the picture lies in.
QPoint pixelOf(QPointF picturePoint) {
    return QPoint(static_cast<int>(std::floor(picturePoint.x())),
                  static_cast<int>(std::floor(picturePoint.y())));
}

// Within a hundredth of a pixel of an edge between two picture pixels, where drawing may round either way.
bool nearPixelEdge(QPointF picturePoint) {
    const auto near = [](double v) { return std::abs(v - std::round(v)) < 0.01; };
    return near(picturePoint.x()) || near(picturePoint.y());
}

bool close(QPointF a, QPointF b, double within = 1e-9) {
    return std::abs(a.x() - b.x()) <= within && std::abs(a.y() - b.y()) <= within;
}

struct Shown {
    PlacingView view;
    QSignalSpy placed{&view, &PlacingView::pointPlaced};
    QSignalSpy moved{&view, &PlacingView::pointMoved};
    QSignalSpy selected{&view, &PlacingView::pointSelected};

    explicit Shown(QImage picture, QSize size = QSize(320, 240)) {
        view.resize(size);
        view.setPicture(std::move(picture));
        view.show();
    }
    // At `zoom` with picture position `centre` in the middle of the view.
    void look(double zoom, QPointF centre) {
        view.zoomBy(zoom / view.zoom());
        view.centreOn(centre);
    }
    QPointF middle() const { return QPointF(view.width(), view.height()) / 2.0; }
};

// The mouse moved to `pos` with no button held, sent straight to the widget (QTest would move the
// platform's cursor, whose position the offscreen platform may not map back to the same point).
void hover(QWidget* widget, QPointF pos) {
    QMouseEvent move(QEvent::MouseMove, pos, widget->mapToGlobal(pos), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

void wheel(QWidget* widget, QPointF pos, int angle) {
    QWheelEvent event(pos, widget->mapToGlobal(pos), QPoint(), QPoint(0, angle), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

// The calling thread's processor time in nanoseconds.
qint64 threadCpuTime() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// How long the calling thread has waited, ready to run, for a core, in nanoseconds; 0 where the kernel
// does not say.
qint64 runQueueWait() {
    QFile stats("/proc/thread-self/schedstat");
    if (!stats.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

// The value that `share` of `nanoseconds` do not exceed, in milliseconds.
double percentileMs(std::vector<qint64> nanoseconds, double share) {
    std::sort(nanoseconds.begin(), nanoseconds.end());
    const auto at = static_cast<std::size_t>(std::ceil(share * double(nanoseconds.size()))) - 1;
    return static_cast<double>(nanoseconds[std::min(at, nanoseconds.size() - 1)]) / 1e6;
}

}  // namespace

class PlacingViewTest : public QObject {
    Q_OBJECT
  private slots:
    void clickLandsOnThePixelDrawnThere_data();
    void clickLandsOnThePixelDrawnThere();
    void clickSnapsUnlessShiftIsHeld();
    void doubleClickPlacesOnePoint();
    void draggingAPointMovesItOnce_data();
    void draggingAPointMovesItOnce();
    void draggingThePicturePansAndPlacesNothing_data();
    void draggingThePicturePansAndPlacesNothing();
    void wheelKeepsThePixelUnderTheCursor_data();
    void wheelKeepsThePixelUnderTheCursor();
    void fitShowsTheWholePictureCentred_data();
    void fitShowsTheWholePictureCentred();
    void zoomedOutPixelsAreMeansOfThePicture_data();
    void zoomedOutPixelsAreMeansOfThePicture();
    void keysZoomPanAndFit();
    void aNewPictureTakesTheOldOnesPlace();
    void pointerIsHiddenOverAPictureOnly();
    void magnifierShowsPixelsAwayFromTheCursor_data();
    void magnifierShowsPixelsAwayFromTheCursor();
    void graticuleIsAskedWhenTheViewChangesOnly();
    void mouseMoveOverALargePictureIsQuick();
};

// At any zoom and position, a click on a screen pixel places a point at that screen pixel's centre on the
// picture, and the picture pixel drawn on that screen pixel is the one the point lies in.
void PlacingViewTest::clickLandsOnThePixelDrawnThere_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("centre");
    QTest::newRow("natural size") << 1.0 << QPointF(300, 200);
    QTest::newRow("natural size, off a pixel edge") << 1.0 << QPointF(300.25, 199.6);
    QTest::newRow("3x") << 3.0 << QPointF(123.3, 77.8);
    QTest::newRow("8.5x") << 8.5 << QPointF(451.1, 302.7);
    QTest::newRow("24x at the top-left corner") << 24.0 << QPointF(3.2, 2.9);
}

void PlacingViewTest::clickLandsOnThePixelDrawnThere() {
    QFETCH(double, zoom);
    QFETCH(QPointF, centre);
    Shown s(codedPicture(600, 400));
    s.look(zoom, centre);
    QCOMPARE(s.view.zoom(), zoom);
    const QImage drawn = s.view.grab().toImage();
    for (const QPoint screen : {QPoint(0, 1), QPoint(160, 120), QPoint(161, 119), QPoint(37, 201),
                                QPoint(319, 239), QPoint(250, 3), QPoint(5, 230)}) {
        const QPointF expected = centre + (QPointF(screen) + QPointF(0.5, 0.5) - s.middle()) / zoom;
        QVERIFY(close(s.view.toPicture(QPointF(screen) + QPointF(0.5, 0.5)), expected));
        QVERIFY(close(s.view.toWidget(expected), QPointF(screen) + QPointF(0.5, 0.5)));
        if (!QRectF(0, 0, 600, 400).contains(expected)) continue;
        if (!nearPixelEdge(expected)) QCOMPARE(decoded(drawn.pixel(screen)), pixelOf(expected));
        QTest::mouseClick(&s.view, Qt::LeftButton, Qt::NoModifier, screen);
        QCOMPARE(s.placed.size(), 1);
        QVERIFY2(close(s.placed.takeFirst().at(0).toPointF(), expected),
                 qPrintable(QString::number(screen.x())));
    }
}

// A click snaps to the crossing the snapper finds within a few screen pixels, asked in picture pixels; Shift
// keeps the click where it is, and so does a snapper that finds nothing.
void PlacingViewTest::clickSnapsUnlessShiftIsHeld() {
    Shown s(codedPicture(600, 400));
    s.look(4.0, QPointF(300, 200));
    std::vector<double> radii;
    bool finds = true;
    s.view.setSnapper([&](QPointF, double radius) -> std::optional<QPointF> {
        radii.push_back(radius);
        return finds ? std::optional(QPointF(301.5, 199.5)) : std::nullopt;
    });
    const QPoint at(165, 117);
    const QPointF raw = s.view.toPicture(QPointF(at) + QPointF(0.5, 0.5));
    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::ShiftModifier, at);
    finds = false;
    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(s.placed.size(), 3);
    QCOMPARE(s.placed[0].at(0).toPointF(), QPointF(301.5, 199.5));
    QVERIFY(close(s.placed[1].at(0).toPointF(), raw));
    QVERIFY(close(s.placed[2].at(0).toPointF(), raw));
    QCOMPARE(radii.size(), 2u);
    // The reach is the same on screen at any zoom.
    s.view.zoomBy(2.0);
    finds = true;
    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(radii.size(), 3u);
    QCOMPARE(radii[2], radii[0] / 2.0);
    QVERIFY(radii[0] * 4.0 >= 4.0 && radii[0] * 4.0 <= 30.0);
}

// A double click places one point, not two.
void PlacingViewTest::doubleClickPlacesOnePoint() {
    Shown s(codedPicture(600, 400));
    const QPoint at(100, 80);
    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(&s.view, Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseRelease(&s.view, Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(s.placed.size(), 1);
    QTest::mouseClick(&s.view, Qt::LeftButton, Qt::NoModifier, at + QPoint(50, 0));
    QCOMPARE(s.placed.size(), 2);
}

// Pressing on a point selects it; dragging it past the drag distance moves it by the mouse's way on the
// picture, kept where it was grabbed, and says so once, when released. A jitter within the drag distance
// only selects it, and so does a drag given up with Escape.
void PlacingViewTest::draggingAPointMovesItOnce_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("grab");  // from the point, in screen pixels
    QTest::addColumn<QPoint>("way");
    QTest::addColumn<bool>("giveUp");  // Escape pressed before the button is released
    QTest::addColumn<bool>("moves");
    QTest::newRow("natural size") << 1.0 << QPoint(0, 0) << QPoint(40, -25) << false << true;
    QTest::newRow("4x, grabbed off its centre") << 4.0 << QPoint(3, -2) << QPoint(-33, 17) << false << true;
    QTest::newRow("0.75x") << 0.75 << QPoint(-1, 1) << QPoint(60, 60) << false << true;
    QTest::newRow("a jitter") << 2.0 << QPoint(1, 1) << QPoint(1, 1) << false << false;
    QTest::newRow("given up") << 2.0 << QPoint(0, 0) << QPoint(30, 30) << true << false;
}

void PlacingViewTest::draggingAPointMovesItOnce() {
    QFETCH(double, zoom);
    QFETCH(QPoint, grab);
    QFETCH(QPoint, way);
    QFETCH(bool, giveUp);
    QFETCH(bool, moves);
    Shown s(codedPicture(600, 400));
    const QPointF start(260.25, 170.75);
    s.view.setPoints({{QPointF(200.5, 150.5), "1"}, {start, "2", false}});
    s.look(zoom, start);
    const QPoint press = s.view.toWidget(start).toPoint() + grab;
    QTest::mousePress(&s.view, Qt::LeftButton, Qt::NoModifier, press);
    QCOMPARE(s.selected.size(), 1);
    QCOMPARE(s.selected[0].at(0).toInt(), 1);
    for (int step = 1; step <= 5; ++step) QTest::mouseMove(&s.view, press + way * step / 5);
    QCOMPARE(s.moved.size(), 0);
    if (giveUp) QTest::keyClick(&s.view, Qt::Key_Escape);
    QTest::mouseRelease(&s.view, Qt::LeftButton, Qt::NoModifier, press + way);
    QCOMPARE(s.placed.size(), 0);
    QCOMPARE(s.selected.size(), 1);
    QCOMPARE(s.moved.size(), moves ? 1 : 0);
    if (!moves) return;
    QCOMPARE(s.moved[0].at(0).toInt(), 1);
    QVERIFY(close(s.moved[0].at(1).toPointF(), start + QPointF(way) / zoom));
}

// Dragging the picture with the left button past the drag distance, or with the middle button, carries the
// picture with the mouse and places no point, even over a point; the picture is drawn as it would be afresh.
void PlacingViewTest::draggingThePicturePansAndPlacesNothing_data() {
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("way");
    QTest::newRow("left, natural size") << Qt::LeftButton << 1.0 << QPoint(60, 40);
    QTest::newRow("left, 5x") << Qt::LeftButton << 5.0 << QPoint(-70, 15);
    QTest::newRow("left, 0.75x") << Qt::LeftButton << 0.75 << QPoint(-25, -35);
    QTest::newRow("left, just past the drag distance")
        << Qt::LeftButton << 2.0 << QPoint(PlacingView::kDragDistance + 1, 0);
    QTest::newRow("middle, a few pixels") << Qt::MiddleButton << 2.0 << QPoint(3, -2);
    QTest::newRow("middle, a pixel") << Qt::MiddleButton << 2.0 << QPoint(0, 1);
}

void PlacingViewTest::draggingThePicturePansAndPlacesNothing() {
    QFETCH(Qt::MouseButton, button);
    QFETCH(double, zoom);
    QFETCH(QPoint, way);
    Shown s(codedPicture(600, 400));
    s.look(zoom, QPointF(300, 200));
    const QPoint press(140, 110);
    if (button == Qt::MiddleButton) s.view.setPoints({{s.view.toPicture(press), "1"}});
    const QPointF grabbed = s.view.toPicture(press);
    QTest::mousePress(&s.view, button, Qt::NoModifier, press);
    for (int step = 1; step <= 4; ++step) QTest::mouseMove(&s.view, press + way * step / 4);
    QTest::mouseRelease(&s.view, button, Qt::NoModifier, press + way);
    QVERIFY(close(s.view.toPicture(press + way), grabbed));
    QCOMPARE(s.view.zoom(), zoom);
    // What was moved along and drawn in strips is what is drawn afresh there.
    const QImage panned = s.view.grab().toImage();
    s.view.zoomBy(2.0, QPointF(press));
    s.view.zoomBy(0.5, QPointF(press));
    const QImage afresh = s.view.grab().toImage();
    for (int y = 0; y < afresh.height(); ++y)
        for (int x = 0; x < afresh.width(); ++x) {
            const QRgb a = panned.pixel(x, y), b = afresh.pixel(x, y);
            const int apart = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b))});
            QVERIFY2(apart <= 2, qPrintable(QString("at %1,%2").arg(x).arg(y)));
        }
    QCOMPARE(s.placed.size(), 0);
    QCOMPARE(s.selected.size(), 0);
    QCOMPARE(s.moved.size(), 0);
}

// The wheel zooms around the cursor: the picture position under it stays under it.
void PlacingViewTest::wheelKeepsThePixelUnderTheCursor_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPointF>("at");
    QTest::addColumn<int>("angle");
    QTest::newRow("in") << 2.0 << QPointF(50, 70) << 120;
    QTest::newRow("out") << 4.0 << QPointF(300, 200) << -120;
    QTest::newRow("two notches in at a fraction of a pixel") << 2.0 << QPointF(80.5, 33.25) << 240;
    QTest::newRow("half a notch in") << 1.0 << QPointF(200, 100) << 60;
}

void PlacingViewTest::wheelKeepsThePixelUnderTheCursor() {
    QFETCH(double, zoom);
    QFETCH(QPointF, at);
    QFETCH(int, angle);
    Shown s(codedPicture(600, 400));
    s.look(zoom, QPointF(300, 200));
    const QPointF under = s.view.toPicture(at);
    wheel(&s.view, at, angle);
    QVERIFY(angle > 0 ? s.view.zoom() > zoom : s.view.zoom() < zoom);
    QVERIFY(close(s.view.toPicture(at), under, 1e-9));
    wheel(&s.view, at, -angle);
    QVERIFY(std::abs(s.view.zoom() - zoom) < 1e-12);
    QVERIFY(close(s.view.toPicture(at), under, 1e-9));
}

// Fitted, the whole picture is in view, as large as it fits, in the middle; it stays so as the view is
// resized, and comes back after zooming and panning.
void PlacingViewTest::fitShowsTheWholePictureCentred_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("viewSize");
    QTest::newRow("wide") << QSize(600, 400) << QSize(320, 240);
    QTest::newRow("tall") << QSize(100, 400) << QSize(320, 240);
    QTest::newRow("small, enlarged") << QSize(40, 30) << QSize(320, 240);
    QTest::newRow("a pixel") << QSize(1, 1) << QSize(320, 240);
}

void PlacingViewTest::fitShowsTheWholePictureCentred() {
    QFETCH(QSize, picture);
    QFETCH(QSize, viewSize);
    Shown s(codedPicture(picture.width(), picture.height()), viewSize);
    const auto fitted = [&] {
        const QPointF topLeft = s.view.toWidget(QPointF(0, 0));
        const QPointF bottomRight = s.view.toWidget(QPointF(picture.width(), picture.height()));
        const QPointF leftOver = QPointF(s.view.width(), s.view.height()) - bottomRight;
        const double fit =
            std::min(double(s.view.width()) / picture.width(), double(s.view.height()) / picture.height());
        return std::abs(s.view.zoom() - fit) < 1e-12 && close(topLeft, leftOver, 1e-9) &&
               std::min(topLeft.x(), topLeft.y()) > -1e-9 && std::min(topLeft.x(), topLeft.y()) < 1e-9;
    };
    QVERIFY(fitted());
    s.view.resize(viewSize + QSize(77, 13));
    QVERIFY(fitted());
    s.view.zoomBy(3.0, QPointF(10, 10));
    s.view.centreOn(QPointF(0, 0));
    QVERIFY(!fitted());
    s.view.fitToView();
    QVERIFY(fitted());
    QVERIFY(s.view.visiblePicture() == QRectF(0, 0, picture.width(), picture.height()));
}

// Zoomed out by a power of two, each screen pixel is the mean of the picture's pixels under it, in each of
// the layouts a picture comes in.
void PlacingViewTest::zoomedOutPixelsAreMeansOfThePicture_data() {
    QTest::addColumn<QImage::Format>("format");
    QTest::addColumn<double>("zoom");
    QTest::newRow("32-bit, half") << QImage::Format_RGB32 << 0.5;
    QTest::newRow("blue first, as the window's bitmaps, half") << QImage::Format_BGR888 << 0.5;
    QTest::newRow("blue first, a quarter") << QImage::Format_BGR888 << 0.25;
    QTest::newRow("red first, half") << QImage::Format_RGB888 << 0.5;
    QTest::newRow("with alpha, opaque, a quarter") << QImage::Format_ARGB32 << 0.25;
    QTest::newRow("16-bit, half") << QImage::Format_RGB16 << 0.5;
}

void PlacingViewTest::zoomedOutPixelsAreMeansOfThePicture() {
    QFETCH(QImage::Format, format);
    QFETCH(double, zoom);
    QImage picture(640, 480, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb((x * 37 + y * 11) & 255, (x * 13 ^ y * 7) & 255, (x + y * 3) & 255));
    picture = picture.convertToFormat(format);
    Shown s(picture);  // fitted: half size
    s.view.zoomBy(zoom / s.view.zoom());
    QCOMPARE(s.view.zoom(), zoom);
    const QImage drawn = s.view.grab().toImage();
    const int block = static_cast<int>(1 / zoom);
    for (const QPoint at : {QPoint(0, 0), QPoint(1, 0), QPoint(57, 33), QPoint(100, 101), QPoint(79, 59)}) {
        const QPoint corner = at * block;
        int sums[3] = {};
        for (int y = 0; y < block; ++y)
            for (int x = 0; x < block; ++x) {
                const QRgb pixel = picture.pixel(corner + QPoint(x, y));
                sums[0] += qRed(pixel), sums[1] += qGreen(pixel), sums[2] += qBlue(pixel);
            }
        const QRgb shown = drawn.pixel(s.view.toWidget(QPointF(corner) + QPointF(0.5, 0.5)).toPoint());
        const int channels[] = {qRed(shown), qGreen(shown), qBlue(shown)};
        for (int c = 0; c < 3; ++c)
            QVERIFY2(std::abs(channels[c] - double(sums[c]) / (block * block)) <= 1,
                     qPrintable(QString("at %1,%2 channel %3").arg(at.x()).arg(at.y()).arg(c)));
    }
}

// The view takes the keyboard's focus; + and − zoom around the middle (two presses double or halve), the
// arrows pan by part of the view and back, 0 and Home fit.
void PlacingViewTest::keysZoomPanAndFit() {
    Shown s(codedPicture(600, 400));
    QVERIFY(s.view.focusPolicy() & Qt::TabFocus);
    QVERIFY(s.view.focusPolicy() & Qt::ClickFocus);
    const double fit = s.view.zoom();
    const QPointF middle = s.view.toPicture(s.middle());
    for (const Qt::Key key : {Qt::Key_Plus, Qt::Key_Plus}) QTest::keyClick(&s.view, key);
    QVERIFY(std::abs(s.view.zoom() - 2 * fit) < 1e-9);
    QVERIFY(close(s.view.toPicture(s.middle()), middle, 1e-9));
    QTest::keyClick(&s.view, Qt::Key_Minus);
    QVERIFY(std::abs(s.view.zoom() - std::sqrt(2.0) * fit) < 1e-9);
    QTest::keyClick(&s.view, Qt::Key_Plus);
    const struct {
        Qt::Key key, back;
        QPointF towards;
    } arrows[] = {{Qt::Key_Right, Qt::Key_Left, QPointF(1, 0)},
                  {Qt::Key_Left, Qt::Key_Right, QPointF(-1, 0)},
                  {Qt::Key_Down, Qt::Key_Up, QPointF(0, 1)},
                  {Qt::Key_Up, Qt::Key_Down, QPointF(0, -1)}};
    for (const auto& arrow : arrows) {
        const QPointF before = s.view.toPicture(s.middle());
        QTest::keyClick(&s.view, arrow.key);
        const QPointF moved = s.view.toPicture(s.middle()) - before;
        const double along = QPointF::dotProduct(moved, arrow.towards) * s.view.zoom();
        QVERIFY2(along >= 8 && along <= s.view.width() / 2.0, qPrintable(QString::number(along)));
        QVERIFY(close(moved, arrow.towards * QPointF::dotProduct(moved, arrow.towards)));
        QTest::keyClick(&s.view, arrow.back);
        QVERIFY(close(s.view.toPicture(s.middle()), before, 1e-9));
    }
    for (const Qt::Key key : {Qt::Key_0, Qt::Key_Home}) {
        s.view.zoomBy(3.0, QPointF(5, 5));
        QTest::keyClick(&s.view, key);
        QVERIFY(std::abs(s.view.zoom() - fit) < 1e-12);
    }
}

// A picture of the same size in place of the one shown is drawn, fitted, and a drag of the old one's point
// goes with it.
void PlacingViewTest::aNewPictureTakesTheOldOnesPlace() {
    Shown s(codedPicture(160, 120));
    s.view.setPoints({{QPointF(80.5, 60.5), "1"}});
    s.view.zoomBy(3.0);
    const QPoint point = s.view.toWidget(QPointF(80.5, 60.5)).toPoint();
    QTest::mousePress(&s.view, Qt::LeftButton, Qt::NoModifier, point);
    QImage white(160, 120, QImage::Format_RGB32);
    white.fill(Qt::white);
    s.view.setPicture(white);
    QTest::mouseMove(&s.view, point + QPoint(30, 30));
    QTest::mouseRelease(&s.view, Qt::LeftButton, Qt::NoModifier, point + QPoint(30, 30));
    QCOMPARE(s.moved.size(), 0);
    QCOMPARE(s.placed.size(), 0);
    QCOMPARE(s.view.zoom(), 2.0);               // fitted
    s.view.setPicture(codedPicture(160, 120));  // at the same zoom and place as the one before
    // Away from the crosshair and the magnifier, which the mouse left in the view.
    QCOMPARE(decoded(s.view.grab().toImage().pixel(s.view.toWidget(QPointF(100.5, 30.5)).toPoint())),
             QPoint(100, 30));
}

// Over a picture the crosshair stands for the mouse's pointer, which is hidden, save as a hand while panning;
// over no picture, where no crosshair is drawn, the pointer stays.
void PlacingViewTest::pointerIsHiddenOverAPictureOnly() {
    PlacingView view;
    view.resize(320, 240);
    view.show();
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
    view.setPicture(codedPicture(60, 40));
    QCOMPARE(view.cursor().shape(), Qt::BlankCursor);
    QTest::mousePress(&view, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    QCOMPARE(view.cursor().shape(), Qt::ClosedHandCursor);
    QTest::mouseRelease(&view, Qt::MiddleButton, Qt::NoModifier, QPoint(100, 100));
    QCOMPARE(view.cursor().shape(), Qt::BlankCursor);
    view.setPicture(QImage());
    QCOMPARE(view.cursor().shape(), Qt::ArrowCursor);
}

// The magnifier lies in the corner across the view from the cursor and shows the picture around the cursor
// 8 times larger than the view does, each picture pixel a block of screen pixels.
void PlacingViewTest::magnifierShowsPixelsAwayFromTheCursor_data() {
    QTest::addColumn<double>("zoom");
    QTest::addColumn<QPoint>("cursor");
    QTest::newRow("natural size, top left") << 1.0 << QPoint(40, 30);
    QTest::newRow("natural size, bottom right") << 1.0 << QPoint(300, 200);
    QTest::newRow("2.5x, top right") << 2.5 << QPoint(250, 60);
    QTest::newRow("0.3x, bottom left") << 0.3 << QPoint(130, 250);
}

void PlacingViewTest::magnifierShowsPixelsAwayFromTheCursor() {
    QFETCH(double, zoom);
    QFETCH(QPoint, cursor);
    Shown s(codedPicture(600, 400), QSize(400, 400));
    s.look(zoom, QPointF(300.3, 200.6));
    hover(&s.view, cursor);
    const QRect loupe = s.view.loupeRect();
    QVERIFY(!loupe.isEmpty());
    QVERIFY(QRect(0, 0, 400, 400).contains(loupe));
    QCOMPARE(loupe.center().x() < 200, cursor.x() >= 200);
    QCOMPARE(loupe.center().y() < 200, cursor.y() >= 200);
    const QImage drawn = s.view.grab().toImage();
    const QPointF under = s.view.toPicture(QPointF(cursor) + QPointF(0.5, 0.5));
    // The cursor's pixel is the magnifier's middle one.
    const QPointF middle = QRectF(loupe).center();
    QCOMPARE(middle - QPointF(pixelOf(middle)), QPointF(0.5, 0.5));
    int checked = 0;
    for (const int dx : {-70, -41, -13, 17, 44, 69})
        for (const int dy : {-66, -30, -9, 12, 39, 70}) {
            const QPoint screen = pixelOf(middle + QPointF(dx, dy));
            const QPointF shows = under + (QPointF(screen) + QPointF(0.5, 0.5) - middle) /
                                              (zoom * PlacingView::kLoupeMagnification);
            if (!QRectF(0, 0, 600, 400).contains(shows) || nearPixelEdge(shows)) continue;
            QCOMPARE(decoded(drawn.pixel(screen)), pixelOf(shows));
            ++checked;
        }
    QVERIFY(checked > 0);
}

// The graticule is asked for once per view: for a part of the picture that holds what is visible, at the
// zoom shown; again when the view zooms or pans far, never as the mouse moves. Its lines are drawn.
void PlacingViewTest::graticuleIsAskedWhenTheViewChangesOnly() {
    QImage white(600, 400, QImage::Format_RGB32);
    white.fill(Qt::white);
    Shown s(white);
    s.look(2.0, QPointF(300, 200));
    std::vector<std::pair<QRectF, double>> asked;
    s.view.setGraticuleSource([&](QRectF visible, double zoom) {
        asked.emplace_back(visible, zoom);
        return std::vector<GraticuleLine>{{QPolygonF({QPointF(0, 190.5), QPointF(600, 190.5)}), "35°42′"}};
    });
    QCOMPARE(asked.size(), 1u);
    QVERIFY(asked[0].first.contains(s.view.visiblePicture()));
    QCOMPARE(asked[0].second, 2.0);
    for (int x = 0; x < 300; x += 6) hover(&s.view, QPoint(x, 20 + x / 3));
    QEvent leave(QEvent::Leave);  // the crosshair and the magnifier go with the mouse
    QApplication::sendEvent(&s.view, &leave);
    s.view.centreOn(QPointF(302, 199));
    QCOMPARE(asked.size(), 1u);
    const QPointF onLine(300.0, 190.5);
    QVERIFY(s.view.grab().toImage().pixel(s.view.toWidget(onLine).toPoint()) != qRgb(255, 255, 255));
    s.view.zoomBy(2.0);
    QCOMPARE(asked.size(), 2u);
    QCOMPARE(asked[1].second, 4.0);
    s.view.centreOn(QPointF(20, 20));
    QCOMPARE(asked.size(), 3u);
    QVERIFY(asked[2].first.contains(s.view.visiblePicture()));
    s.view.centreOn(QPointF(302, 199));
    s.view.setGraticuleSource({});
    QCOMPARE(s.view.grab().toImage().pixel(s.view.toWidget(onLine).toPoint()), qRgb(255, 255, 255));
}

// Over a 12000 × 9000 picture with twenty points and a fit's graticule, a mouse move with the repaint it
// causes costs at most 16 ms of the window's thread (the 95th percentile of many), at the fitted zoom, near
// the natural size and enlarged: a move over the picture (crosshair and magnifier), a step of a drag that
// pans it (the visible part drawn anew), and one of a point's drag (the points drawn anew).
// The time the thread waited ready to run for a core is the machine's and is left out of the wall time; the
// processor time of the thread is measured too.
void PlacingViewTest::mouseMoveOverALargePictureIsQuick() {
    QImage large(12000, 9000, QImage::Format_BGR888);
    for (int y = 0; y < large.height(); ++y) {
        uchar* row = large.scanLine(y);
        for (int x = 0; x < 3 * large.width(); ++x) row[x] = static_cast<uchar>((x ^ y) * 7);
    }
    QElapsedTimer setting;
    setting.start();
    Shown s(large, QSize(1024, 768));
    QVERIFY(QTest::qWaitForWindowExposed(&s.view));
    qInfo("picture set and shown in %lld ms", setting.elapsed());
    int paints = 0;
    struct Counter : QObject {
        int* paints;
        explicit Counter(int* p) : paints(p) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Paint) ++*paints;
            return false;
        }
    } counter(&paints);
    s.view.installEventFilter(&counter);
    // Twenty points and the graticule of a fit across the picture, as the dialog shows them.
    std::vector<ViewPoint> points;
    for (int i = 0; i < 20; ++i)
        points.push_back(
            {QPointF(6000.5 + 450 * (i % 5 - 2), 4500.5 + 400 * (i / 5 - 2)), QString::number(i + 1)});
    s.view.setPoints(points);
    std::vector<ControlPoint> corners;
    for (const double x : {0.0, 12000.0})
        for (const double y : {0.0, 9000.0})
            corners.push_back({x, y, 139 + x / 12000, 36 - y / 9000, true, ""});
    const PointFit fit = fitPoints(corners, FitKind::NorthUp);
    s.view.setGraticuleSource(graticuleSourceOf(fit));
    // Each of `count` moves made by `move`, timed until the view has painted what it changed.
    const auto timed = [&](const char* what, double zoom, int count, const std::function<void(int)>& move) {
        std::vector<qint64> wall, cpu;
        for (int i = 0; i < count; ++i) {
            const qint64 waitedBefore = runQueueWait(), cpuBefore = threadCpuTime();
            QElapsedTimer clock;
            clock.start();
            const int before = paints;
            move(i);
            QApplication::processEvents();
            if (paints == before && !QTest::qWaitFor([&] { return paints > before; }, 1000)) return false;
            wall.push_back(clock.nsecsElapsed() - (runQueueWait() - waitedBefore));
            cpu.push_back(threadCpuTime() - cpuBefore);
        }
        qInfo(
            "zoom %.3f, %s: wall median %.2f ms, 95th percentile %.2f ms; thread processor median %.2f ms, "
            "95th percentile %.2f ms",
            zoom, what, percentileMs(wall, 0.5), percentileMs(wall, 0.95), percentileMs(cpu, 0.5),
            percentileMs(cpu, 0.95));
#ifndef BMPUTIL_SANITIZED
        // Instrumented code runs several times slower; that build checks what is drawn, not how fast.
        return percentileMs(cpu, 0.95) <= 16 && percentileMs(wall, 0.95) <= 16;
#else
        return true;
#endif
    };
    const double fitted = s.view.zoom();
    for (const double zoom : {fitted, 0.7, 1.0, 6.0}) {
        s.look(zoom, QPointF(6000.5, 4500.5));
        QApplication::processEvents();
        // Back and forth across the middle, so that the magnifier changes corners too.
        QVERIFY(timed("a mouse move", zoom, 200,
                      [&](int i) { hover(&s.view, QPointF(40 + (i * 37) % 940, 30 + (i * 53) % 700)); }));
        const QPoint press(500, 400);
        QTest::mousePress(&s.view, Qt::MiddleButton, Qt::NoModifier, press);
        QVERIFY(timed("a step of a pan", zoom, 100,
                      [&](int i) { QTest::mouseMove(&s.view, press + QPoint(3 * (i % 50), 2 * (i % 50))); }));
        QTest::mouseRelease(&s.view, Qt::MiddleButton, Qt::NoModifier, press);
        s.view.centreOn(QPointF(6000.5, 4500.5));
        const QPoint point = s.view.toWidget(QPointF(6000.5, 4500.5)).toPoint();
        QTest::mousePress(&s.view, Qt::LeftButton, Qt::NoModifier, point);
        QVERIFY(timed("a step of a point's drag", zoom, 100, [&](int i) {
            QTest::mouseMove(&s.view, point + QPoint(10 + 3 * (i % 50), 2 * (i % 50)));
        }));
        QTest::mouseRelease(&s.view, Qt::LeftButton, Qt::NoModifier, point);
        s.view.setPoints(points);
    }
}

}  // namespace bmputil

QTEST_MAIN(bmputil::PlacingViewTest)
#include "PlacingViewTest.moc"
