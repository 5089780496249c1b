// The map a placement is checked against, with the placed picture over it, and the places clicked on it.

#include <QSignalSpy>
#include <QtTest>

#include "mapgen/CheckMap.h"
#include "ui/CheckMapView.h"

namespace bmputil {

namespace {

// A 200 × 100 map over 139–140 E, 36–35.5 N, all red.
constexpr Edges kEdges{36, 139, 35.5, 140};

Bitmap filled(int width, int height, std::uint8_t blue, std::uint8_t green, std::uint8_t red) {
    Bitmap bitmap(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = bitmap.row(y) + 3 * x;
            p[0] = blue, p[1] = green, p[2] = red;
        }
    return bitmap;
}

}  // namespace

class CheckMapViewTest : public QObject {
    Q_OBJECT
  private slots:
    void clickGivesThePlaceUnderIt_data();
    void clickGivesThePlaceUnderIt();
    void pictureIsDrawnOverTheMapAtTheOpacity();
};

void CheckMapViewTest::clickGivesThePlaceUnderIt_data() {
    QTest::addColumn<QSize>("viewSize");
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<bool>("onMap");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");
    // Each screen pixel's centre: 0.005° of longitude and of latitude a pixel at the map's own size. (A click
    // at (0, 0) would be taken for the view's centre.)
    QTest::newRow("left column") << QSize(200, 100) << QPoint(0, 1) << true << 35.9925 << 139.0025;
    QTest::newRow("inside") << QSize(200, 100) << QPoint(49, 19) << true << 35.9025 << 139.2475;
    QTest::newRow("bottom-right pixel") << QSize(200, 100) << QPoint(199, 99) << true << 35.5025 << 139.9975;
    // Twice the size, the map centred in a taller view: 50 px above and below it.
    QTest::newRow("scaled") << QSize(400, 300) << QPoint(99, 89) << true << 35.90125 << 139.24875;
    QTest::newRow("above the map") << QSize(400, 300) << QPoint(200, 20) << false << 0.0 << 0.0;
    QTest::newRow("below the map") << QSize(400, 300) << QPoint(200, 260) << false << 0.0 << 0.0;
}

void CheckMapViewTest::clickGivesThePlaceUnderIt() {
    QFETCH(QSize, viewSize);
    QFETCH(QPoint, click);
    QFETCH(bool, onMap);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    CheckMapView view;
    view.resize(viewSize);
    view.setMap(CheckMapView::mapImageOf(filled(200, 100, 0, 0, 255)), kEdges);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy picked(&view, &CheckMapView::placePicked);
    QTest::mouseClick(&view, Qt::LeftButton, {}, click);
    QCOMPARE(picked.count(), onMap ? 1 : 0);
    if (!onMap) return;
    QVERIFY2(std::abs(picked[0][0].toDouble() - latitude) < 1e-9,
             qPrintable(QString::number(picked[0][0].toDouble(), 'g', 12)));
    QVERIFY2(std::abs(picked[0][1].toDouble() - longitude) < 1e-9,
             qPrintable(QString::number(picked[0][1].toDouble(), 'g', 12)));
}

// The placed picture (blue) covers the map's left half; off the picture it is the marker colour, which shows
// the map (red) through.
void CheckMapViewTest::pictureIsDrawnOverTheMapAtTheOpacity() {
    Bitmap placed = filled(200, 100, 255, 0, 0);
    for (int y = 0; y < 100; ++y)
        for (int x = 100; x < 200; ++x) std::copy_n(kOffPicture, 3, placed.row(y) + 3 * x);
    const struct {
        double opacity;
        QColor left, right;
    } cases[] = {{0.0, Qt::red, Qt::red}, {1.0, Qt::blue, Qt::red}, {0.5, QColor(127, 0, 128), Qt::red}};
    for (const auto& c : cases) {
        CheckMapView view;
        view.resize(200, 100);
        view.setMap(CheckMapView::mapImageOf(filled(200, 100, 0, 0, 255)), kEdges);
        view.setOverlay(CheckMapView::overlayImageOf(placed));
        view.setOpacity(c.opacity);
        const QImage shown = view.grab().toImage();
        const QColor left = shown.pixelColor(50, 50), right = shown.pixelColor(150, 50);
        QVERIFY2(std::abs(left.red() - c.left.red()) <= 2 && std::abs(left.blue() - c.left.blue()) <= 2,
                 qPrintable(QString("opacity %1: left %2").arg(c.opacity).arg(left.name())));
        QCOMPARE(right, c.right);
    }
}

}  // namespace bmputil

QTEST_MAIN(bmputil::CheckMapViewTest)
#include "CheckMapViewTest.moc"
