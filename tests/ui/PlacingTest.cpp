// "Place by control points…": four graticule crossings of the sample scan placed by clicks on the picture
// and typed in the table, the fit shown as the engine makes it, undo and redo, the map cut as the command
// line cuts it by the saved points, and the points read back with the picture. With
// BMPUTIL_PLACING_SCREENSHOT set, the dialog with its points is saved there as a PNG picture (the README's).

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>

#include "WindowHarness.h"
#include "angle/AngleUnit.h"
#include "common/RunCli.h"
#include "geo/PointFit.h"
#include "ui/CheckMapPanel.h"
#include "ui/PlacingDialog.h"
#include "ui/PlacingView.h"

namespace bmputil {
namespace {

// Crossings of the scan's graticule one minute in from its corners, as the README reads them off.
struct Crossing {
    QPointF pixel;
    const char* latitude;
    const char* longitude;
};
constexpr Crossing kCrossings[] = {{{239, 218}, "35 47 00", "139 41 00"},
                                   {{974, 238}, "35 47 00", "139 49 00"},
                                   {{960, 789}, "35 41 00", "139 49 00"},
                                   {{224, 770}, "35 41 00", "139 41 00"}};

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

QString cell(const QTableWidget* table, int row, int column) {
    const QTableWidgetItem* item = table->item(row, column);
    return item != nullptr ? item->text() : QString();
}

// Types `text` into the table's cell as a user does: the cell's editor opened, the text typed, Enter.
void typeInto(QTableWidget* table, int row, int column, const QString& text) {
    table->setCurrentCell(row, column);
    table->editItem(table->item(row, column));
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    QVERIFY(editor != nullptr);
    editor->selectAll();
    QTest::keyClicks(editor, text);
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(QApplication::focusWidget(), table);  // the editor closed, its text taken
}

// A drag with the left button from one picture pixel to another, Shift held so that it lands as dragged.
void drag(PlacingView* view, QPointF from, QPointF to) {
    const QPointF start = view->toWidget(from), end = view->toWidget(to);
    const auto send = [view](QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, view->mapToGlobal(at), button, held, Qt::ShiftModifier);
        QApplication::sendEvent(view, &event);
    };
    send(QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton);
    for (int step = 1; step <= 8; ++step)
        send(QEvent::MouseMove, start + (end - start) * step / 8.0, Qt::NoButton, Qt::LeftButton);
    send(QEvent::MouseButtonRelease, end, Qt::LeftButton, Qt::NoButton);
}

}  // namespace

class PlacingTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() { folders_.setUp(); }
    void init() { folders_.enter(); }
    void cleanup() { folders_.leave(); }
    void placedByClicksAndTypingCutsAsTheCommandLine();
    void doubtedPointIsNamedAndMarked();
    void clearingReturnsToTypedCorners();
    void everyChangeIsOneUndoStep();
    void clickSnapsToACrossing();

  private:
    // Opens the placing dialog of `h`'s picture and runs `steps` in it once it shows; `steps` ends it.
    static void inDialog(Harness& h, const std::function<void(PlacingDialog&)>& steps);
    QString scanHere() const;

    TestFolders folders_;
};

QString PlacingTest::scanHere() const {
    const QString scan = QDir::current().filePath("sample-scan.bmp");
    if (!QFile::exists(scan)) QFile::copy(BMPUTIL_SAMPLE_SCAN, scan);
    return scan;
}

void PlacingTest::inDialog(Harness& h, const std::function<void(PlacingDialog&)>& steps) {
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<PlacingDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog != nullptr);
        ran = true;
        steps(*dialog);
        if (dialog->isVisible()) dialog->reject();  // a step that failed leaves the dialog open
    });
    h.window->findChild<QAction*>("actPlaceByPoints")->trigger();
    QVERIFY(ran);
}

void PlacingTest::placedByClicksAndTypingCutsAsTheCommandLine() {
    const QString scan = scanHere();
    Harness h(kEnglish);
    QVERIFY(h.showAndActivate());
    h.browse(scan);
    QCOMPARE(h.errors, QStringList());
    const QString typedTop = h.text("edtLatTop");

    inDialog(h, [&](PlacingDialog& dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* view = dialog.findChild<PlacingView*>("placingView");
        auto* table = dialog.findChild<QTableWidget*>("pointTable");
        for (int i = 0; i < 4; ++i) {
            const Crossing& crossing = kCrossings[i];
            // A click lands on the pixel under the pointer, within what a screen pixel covers at this zoom.
            QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier,
                              view->toWidget(crossing.pixel).toPoint());
            QCOMPARE(table->rowCount(), i + 1);
            const QPointF landed = dialog.state().points[std::size_t(i)].pixel;
            QVERIFY2(std::abs(landed.x() - crossing.pixel.x()) <= 1 / view->zoom() + 0.5 &&
                         std::abs(landed.y() - crossing.pixel.y()) <= 1 / view->zoom() + 0.5,
                     qPrintable(QString("%1,%2").arg(landed.x()).arg(landed.y())));
            // The new point's latitude is ready to type.
            auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
            QVERIFY(editor != nullptr);
            QCOMPARE(table->currentColumn(), int(PlacingDialog::kLatitude));
            QTest::keyClicks(editor, crossing.latitude);
            QTest::keyClick(editor, Qt::Key_Return);
            typeInto(table, i, PlacingDialog::kLongitude, crossing.longitude);
            typeInto(table, i, PlacingDialog::kX, QString::number(crossing.pixel.x()));
            typeInto(table, i, PlacingDialog::kY, QString::number(crossing.pixel.y()));
        }
        // The read-back tooltip of a corner box, on the coordinates typed.
        QCOMPARE(table->item(0, PlacingDialog::kLatitude)->toolTip(),
                 QString("Reads as 35.78333333333333° (35° 47′ 0″)"));

        // The figures shown are the fit's: affine, as the engine makes it of the same points.
        std::vector<ControlPoint> points;
        for (const Crossing& crossing : kCrossings)
            points.push_back({crossing.pixel.x(), crossing.pixel.y(), DmsToDegrees(crossing.longitude),
                              DmsToDegrees(crossing.latitude), true, ""});
        const PointFit expected = fitPoints(points, std::nullopt);
        QCOMPARE(expected.kind, FitKind::Affine);
        for (int i = 0; i < 4; ++i) {
            const PointResidual& residual = expected.residuals[std::size_t(i)];
            QCOMPARE(cell(table, i, PlacingDialog::kResidualPixels),
                     QString::number(residual.pixels, 'f', 2));
            QCOMPARE(cell(table, i, PlacingDialog::kResidualMetres),
                     QString::number(residual.metres, 'f', 2));
            QCOMPARE(cell(table, i, PlacingDialog::kLeftOut),
                     QString::number(*residual.leftOutPixels, 'f', 2));
        }
        QCOMPARE(dialog.findChild<QLabel*>("rmseLine")->text(),
                 QString("RMSE: %1 px (%2 m)")
                     .arg(QString::number(expected.rmsePixels, 'f', 2),
                          QString::number(expected.rmseMetres, 'f', 2)));
        QCOMPARE(dialog.findChild<QLabel*>("fitLine")->text(),
                 QString("Fit: Affine (") + QString::fromStdString(expected.reason.english) + ")");

        // A point dragged away, the move undone and redone by the keys, then undone for good.
        const PlacingState placed = dialog.state();
        drag(view, kCrossings[0].pixel, kCrossings[0].pixel + QPointF(40, 30));
        const PlacingState moved = dialog.state();
        QVERIFY(moved != placed);
        QVERIFY(std::abs(moved.points[0].pixel.x() - 279) <= 1 &&
                std::abs(moved.points[0].pixel.y() - 248) <= 1);
        QVERIFY(cell(table, 0, PlacingDialog::kResidualPixels) !=
                QString::number(expected.residuals[0].pixels, 'f', 2));
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(dialog.state() == placed);
        QCOMPARE(cell(table, 0, PlacingDialog::kResidualPixels),
                 QString::number(expected.residuals[0].pixels, 'f', 2));
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(dialog.state() == moved);
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(dialog.state() == placed);
        QTest::keyClick(&dialog, Qt::Key_Y, Qt::ControlModifier);
        QVERIFY(dialog.state() == moved);
        QTest::keyClick(&dialog, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(dialog.state() == placed);

        const QByteArray shot = qgetenv("BMPUTIL_PLACING_SCREENSHOT");
        if (!shot.isEmpty()) {
            dialog.resize(1000, 700);
            table->setCurrentCell(1, PlacingDialog::kLatitude);
            view->setFocus();
            QEvent leave(QEvent::Leave);  // no crosshair or magnifier: the pointer has left the picture
            QApplication::sendEvent(view, &leave);
            table->horizontalScrollBar()->setValue(0);
            QTest::qWait(50);
            QVERIFY(dialog.grab().save(QString::fromLocal8Bit(shot), "PNG"));
        }
        dialog.findChild<QDialogButtonBox*>("placingButtons")->button(QDialogButtonBox::Ok)->click();
    });
    QCOMPARE(h.errors, QStringList());

    // Kept beside the picture; the corner boxes show the fit's corners and take no typing.
    const QString pointsFile = scan + ".points";
    QVERIFY(QFile::exists(pointsFile));
    QVERIFY(h.box("edtLatTop")->isReadOnly());
    QVERIFY(h.text("edtLatTop") != typedTop);
    QVERIFY(h.find<QPushButton>("btnGO")->toolTip().contains(
        "Placed by the Affine fit through 4 control points"));

    h.setText("edtNCol", "3");
    h.setText("edtNRow", "4");
    h.find<QComboBox>("cbColorbit")->setCurrentText("8");
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    const std::filesystem::path here = QDir::currentPath().toStdString();
    std::filesystem::create_directories(here / "cli");
    const CliResult cli = runCli({"--cols", "3", "--rows", "4", "--depth", "8", "--load-points",
                                  "sample-scan.bmp.points", "--out", "cli", "sample-scan.bmp"},
                                 here, "C");
    QVERIFY2(cli.exitCode == 0, cli.err.c_str());
    QStringList names{"mapinfo.dat"};
    for (int i = 0; i < 12; ++i) names << QString("%1.bmp").arg(i);
    for (const QString& name : names) {
        QVERIFY2(QFile::exists(name), qPrintable(name));
        QVERIFY2(fileBytes(name) == fileBytes("cli/" + name), qPrintable(name));
    }
    QVERIFY(!QFile::exists("12.bmp"));

    // A window that loads the picture again takes the points back, and says so.
    const QString cornersShown = h.text("edtLatTop");
    Harness again(kEnglish);
    again.browse(scan);
    QCOMPARE(again.errors, QStringList());
    QVERIFY2(again.outcome().startsWith("4 control points read from "), qPrintable(again.outcome()));
    QVERIFY(again.box("edtLatTop")->isReadOnly());
    QCOMPARE(again.text("edtLatTop"), cornersShown);
    inDialog(again, [&](PlacingDialog& dialog) {
        QCOMPARE(dialog.state().points.size(), std::size_t(4));
        for (std::size_t i = 0; i < 4; ++i) {
            QCOMPARE(dialog.state().points[i].pixel, kCrossings[i].pixel);
            QCOMPARE(DmsToDegrees(dialog.state().points[i].latitude.toUtf8().constData()),
                     DmsToDegrees(kCrossings[i].latitude));
        }
        dialog.reject();
    });
}

// A fifth crossing with a slip in its longitude: the engine's warning under the table, the point marked.
void PlacingTest::doubtedPointIsNamedAndMarked() {
    Harness h(kEnglish);
    h.browse(scanHere());
    inDialog(h, [&](PlacingDialog& dialog) {
        PlacingPoints& points = dialog.points();
        for (const Crossing& crossing : kCrossings) {
            const std::size_t at = points.add(crossing.pixel);
            points.setLatitude(at, crossing.latitude);
            points.setLongitude(at, crossing.longitude);
        }
        const std::size_t slip = points.add({599, 504});
        points.setLatitude(slip, "35 44 00");
        points.setLongitude(slip, "139 46 00");
        const auto* warnings = dialog.findChild<QLabel*>("pointWarnings");
        QVERIFY2(warnings->text().startsWith("point 5 (35 44 00 / 139 46 00) lies "),
                 qPrintable(warnings->text()));
        QVERIFY(dialog.fit().doubted(slip));
        QVERIFY(!dialog.fit().doubted(0));
        auto* table = dialog.findChild<QTableWidget*>("pointTable");
        QCOMPARE(table->item(4, PlacingDialog::kNumber)->toolTip(), warnings->text());
        // Left out, it is no longer doubted, and the table keeps it without residuals.
        table->item(4, PlacingDialog::kUse)->setCheckState(Qt::Unchecked);
        QVERIFY(!dialog.fit().doubted(slip));
        QVERIFY(!warnings->isVisibleTo(&dialog));
        QCOMPARE(cell(table, 4, PlacingDialog::kResidualPixels), QString());
        // A coordinate that reads as 0 is marked as a corner box marks it.
        points.setLongitude(slip, "E");
        QVERIFY(table->item(4, PlacingDialog::kLongitude)
                    ->toolTip()
                    .contains("Point 5's longitude 'E' reads as 0"));
        // The Delete key removes the selected point, and undo brings it back.
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        table->setFocus();
        table->setCurrentCell(3, PlacingDialog::kNumber);
        QTest::keyClick(table, Qt::Key_Delete);
        QCOMPARE(table->rowCount(), 4);
        QCOMPARE(dialog.state().points[3].pixel, QPointF(599, 504));  // the slip moved up into its place
        QTest::keyClick(table, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(table->rowCount(), 5);
        QCOMPARE(dialog.state().points[3].pixel, kCrossings[3].pixel);
        // A click on the map of the check against a real map gives the selected point its place, one step.
        QVERIFY(dialog.checkMap() != nullptr);
        table->setCurrentCell(1, PlacingDialog::kLatitude);
        const int steps = points.undoStack()->index();
        emit dialog.checkMap()->placePicked(35.75, 139.5);
        QCOMPARE(points.undoStack()->index(), steps + 1);
        QCOMPARE(dialog.state().points[1].latitude, QString("35.75"));
        QCOMPARE(dialog.state().points[1].longitude, QString("139.5"));
        QCOMPARE(cell(table, 1, PlacingDialog::kLongitude), QString("139.5"));
        dialog.reject();
    });
    QVERIFY(!QFile::exists(QDir::current().filePath("sample-scan.bmp.points")));  // cancelled: nothing kept
}

// The points cleared in the dialog: the file beside the picture goes, the corner boxes take typing and
// their texts back. In Japanese, the dialog speaks Japanese.
void PlacingTest::clearingReturnsToTypedCorners() {
    Harness h(kJapanese);
    h.setText("edtLatTop", "35 48");
    h.browse(scanHere());
    inDialog(h, [&](PlacingDialog& dialog) {
        QCOMPARE(dialog.windowTitle(), QString("制御点で配置"));
        // It fits on a 1024 × 768 screen with a window frame and a panel, in the longer Japanese captions
        // too.
        QVERIFY2(dialog.minimumSizeHint().width() <= 1000 && dialog.minimumSizeHint().height() <= 700,
                 qPrintable(QString("%1 x %2")
                                .arg(dialog.minimumSizeHint().width())
                                .arg(dialog.minimumSizeHint().height())));
        QCOMPARE(dialog.findChild<QTableWidget*>("pointTable")
                     ->horizontalHeaderItem(PlacingDialog::kLatitude)
                     ->text(),
                 QString("緯度"));
        for (const Crossing& crossing : kCrossings) {
            const std::size_t at = dialog.points().add(crossing.pixel);
            dialog.points().setLatitude(at, crossing.latitude);
            dialog.points().setLongitude(at, crossing.longitude);
        }
        dialog.accept();
    });
    const QString pointsFile = QDir::current().filePath("sample-scan.bmp.points");
    QVERIFY(QFile::exists(pointsFile));
    QVERIFY(h.text("edtLatTop") != "35 48");
    inDialog(h, [&](PlacingDialog& dialog) {
        dialog.findChild<QPushButton*>("btnClearPoints")->click();
        QCOMPARE(dialog.state().points.size(), std::size_t(0));
        dialog.accept();
    });
    QVERIFY(!QFile::exists(pointsFile));
    QVERIFY(!h.box("edtLatTop")->isReadOnly());
    QCOMPARE(h.text("edtLatTop"), QString("35 48"));
}

// Each kind of change is one step: undone, the points are as before it, redone as after it; a change that
// changes nothing is no step.
void PlacingTest::everyChangeIsOneUndoStep() {
    PlacingState start;
    for (const Crossing& crossing : kCrossings)
        start.points.push_back({crossing.pixel, crossing.latitude, crossing.longitude});
    const PointFitter fitter = [](const ControlPointSet& set, std::optional<FitKind> kind) {
        return fitPoints(set.points, kind);
    };
    const struct {
        const char* what;
        std::function<void(PlacingPoints&)> change;
        bool changes;
    } cases[] = {
        {"add",
         [](PlacingPoints& p) {
             p.add({500, 500});
         },
         true},
        {"move",
         [](PlacingPoints& p) {
             p.move(1, {980, 240});
         },
         true},
        {"latitude", [](PlacingPoints& p) { p.setLatitude(2, "35 41 30"); }, true},
        {"longitude", [](PlacingPoints& p) { p.setLongitude(3, "139 41 30"); }, true},
        {"left out", [](PlacingPoints& p) { p.setEnabled(0, false); }, true},
        {"delete", [](PlacingPoints& p) { p.remove(2); }, true},
        {"clear", [](PlacingPoints& p) { p.clear(); }, true},
        {"transform", [](PlacingPoints& p) { p.setKind(FitKind::Projective); }, true},
        {"same latitude", [](PlacingPoints& p) { p.setLatitude(0, "35 47 00"); }, false},
        {"same transform", [](PlacingPoints& p) { p.setKind(std::nullopt); }, false},
    };
    for (const auto& c : cases) {
        PlacingPoints points(start, fitter);
        const PlacingFit before = points.fit();
        c.change(points);
        QVERIFY2(points.undoStack()->count() == (c.changes ? 1 : 0), c.what);
        if (!c.changes) continue;
        const PlacingState after = points.state();
        QVERIFY2(after != start, c.what);
        points.undoStack()->undo();
        QVERIFY2(points.state() == start, c.what);
        QVERIFY2(points.fit().fit->rmsePixels == before.fit->rmsePixels, c.what);  // the fit made anew
        points.undoStack()->redo();
        QVERIFY2(points.state() == after, c.what);
    }
}

// Once the window has found the scan's crossings (off its thread, when the dialog first opens), a click a
// few pixels off a graticule crossing places the point on it; with Shift, where it was clicked.
void PlacingTest::clickSnapsToACrossing() {
    Harness h(kEnglish);
    QVERIFY(h.showAndActivate());
    h.browse(scanHere());
    inDialog(h, [&](PlacingDialog& dialog) {
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        auto* view = dialog.findChild<PlacingView*>("placingView");
        view->zoomBy(2 / view->zoom());  // two screen pixels a picture pixel
        view->centreOn({239, 218});
        const QPointF off(242.5, 215.5);
        const auto landed = [&] { return dialog.state().points.back().pixel; };
        // The position under the pointer is told under the picture: the middle of the screen pixel pointed
        // at, a quarter of a picture pixel on at two screen pixels a picture pixel.
        const QPointF at = view->toWidget(off);
        QMouseEvent move(QEvent::MouseMove, at, view->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(view, &move);
        QTRY_COMPARE(dialog.findChild<QLabel*>("cursorLine")->text(),
                     QString("Pointer at x 242.8, y 215.8 (px)"));
        QTest::mouseClick(view, Qt::LeftButton, Qt::ShiftModifier, view->toWidget(off).toPoint());
        QVERIFY2(QLineF(landed(), off).length() <= 1.0,
                 qPrintable(QString("%1,%2").arg(landed().x()).arg(landed().y())));
        dialog.points().undoStack()->undo();  // a click on a point selects it: the place is cleared again
        // The search takes a moment: until it ends a click lands where it is.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                QTest::mouseClick(view, Qt::LeftButton, {}, view->toWidget(off).toPoint());
                if (QLineF(landed(), QPointF(239, 218)).length() <= 1.5) return true;
                dialog.points().undoStack()->undo();
                return false;
            }(),
            20'000);
        dialog.reject();
    });
}

}  // namespace bmputil

QTEST_MAIN(bmputil::PlacingTest)
#include "PlacingTest.moc"
