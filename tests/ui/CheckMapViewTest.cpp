// The map a placement is checked against, with the placed picture over it, and the places clicked on it.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include "common/TempFolder.h"
#include "common/TileServer.h"
#include "geo/PointFit.h"
#include "mapgen/CheckMap.h"
#include "ui/BackgroundJob.h"
#include "ui/CheckMapPanel.h"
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
    void panelShowsThePackagesMapWithThePictureOverIt();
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

// The panel fetches the map of the fit's area from a tile package off the window's thread, lays the picture
// over it where the fit puts it, follows a change of the fit at once, gives the place of a click on the map,
// and says what went wrong with a source it cannot fetch.
void CheckMapViewTest::panelShowsThePackagesMapWithThePictureOverIt() {
    GDALAllRegister();
    TempFolder work;
    const std::filesystem::path source = work.path() / "source.tif";
    tiletest::writeSource(source);
    GDALDatasetH opened = GDALOpen(source.c_str(), GA_ReadOnly);
    tiletest::translate((work.path() / "map.mbtiles").string(), opened,
                        {"-of", "MBTiles", "-co", "TILE_FORMAT=PNG"});
    GDALClose(opened);

    const Bitmap picture = filled(100, 100, 0, 0, 255);
    // The picture over 139.1–139.3 E, 35.3–35.1 N, inside the package's 139.0–139.6 E, 35.4–35.0 N.
    const auto fitFor = [](double shift) {
        return fitPoints({{0, 0, 139.1 + shift, 35.3, true, ""}, {100, 100, 139.3 + shift, 35.1, true, ""}},
                         FitKind::NorthUp);
    };
    CheckMapPanel panel(picture, QString::fromStdString((work.path() / "map.mbtiles").string()),
                        Language::English, {});
    panel.resize(600, 600);
    panel.show();
    auto* show = panel.findChild<QPushButton*>("btnCheckShow");
    auto* status = panel.findChild<QLabel*>("lblCheckStatus");
    QVERIFY(!show->isEnabled());  // no fit yet
    panel.setFit(fitFor(0));
    QVERIFY(show->isEnabled());
    show->click();
    QVERIFY(panel.job() != nullptr);
    QTRY_VERIFY_WITH_TIMEOUT(panel.job() == nullptr, 30000);
    CheckMapView* view = panel.mapView();
    QVERIFY2(!view->mapImage().isNull(), qPrintable(status->text()));
    QCOMPARE(std::max(view->mapImage().width(), view->mapImage().height()), 1024);

    // Where the picture lies the view shows it; a change of the fit moves it at once.
    view->setOpacity(1.0);
    const auto colourAt = [view](double lat, double lon) {
        const QImage shown = view->grab().toImage();
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                if (auto place = view->placeAt(QPointF(x + 0.5, y + 0.5));
                    place && std::abs(place->y() - lat) < 0.004 && std::abs(place->x() - lon) < 0.004)
                    return shown.pixelColor(x, y);
        return QColor();
    };
    QCOMPARE(colourAt(35.2, 139.105), QColor(255, 0, 0));
    QVERIFY(colourAt(35.2, 139.31) != QColor(255, 0, 0));
    panel.setFit(fitFor(0.015));
    QCOMPARE(colourAt(35.2, 139.31), QColor(255, 0, 0));
    QVERIFY(colourAt(35.2, 139.105) != QColor(255, 0, 0));
    // A fit that moves the picture off the map shown says that Show fetches its area again.
    const QString hint = status->text();
    panel.setFit(fitFor(0.25));
    QVERIFY(status->text() != hint);
    panel.setFit(fitFor(0.015));

    QSignalSpy picked(&panel, &CheckMapPanel::placePicked);
    const QPoint middle(view->width() / 2, view->height() / 2);
    const std::optional<QPointF> place = view->placeAt(QPointF(middle) + QPointF(0.5, 0.5));
    QVERIFY(place.has_value());
    QTest::mouseClick(view, Qt::LeftButton, {}, middle);
    QCOMPARE(picked.size(), 1);
    QCOMPARE(picked[0][0].toDouble(), place->y());
    QCOMPARE(picked[0][1].toDouble(), place->x());

    // A package that is not there: the engine's words, the map shown staying.
    panel.findChild<QLineEdit*>("edtCheckSource")
        ->setText(QString::fromStdString((work.path() / "none.mbtiles").string()));
    show->click();
    QTRY_VERIFY_WITH_TIMEOUT(panel.job() == nullptr, 30000);
    QVERIFY2(status->text().contains("none.mbtiles"), qPrintable(status->text()));
    QVERIFY(!view->mapImage().isNull());
}

}  // namespace bmputil

QTEST_MAIN(bmputil::CheckMapViewTest)
#include "CheckMapViewTest.moc"
