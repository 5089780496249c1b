// The main window: its controls as designed, both caption languages, the keys, Browse, Create Map and the
// error box after a failed command.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <thread>

#include "WindowHarness.h"
#include "angle/DegreesText.h"
#include "common/CutPicture.h"
#include "common/GdalFixtures.h"
#include "common/TileServer.h"
#include "mapgen/PreparedRun.h"
#include "picture/Picture.h"
#include "picture/TileDepth.h"
#include "ui/AutoLabel.h"
#include "ui/Fonts.h"
#include "ui/ImageArea.h"
#include "ui/JobProgress.h"
#include "ui/Main.h"
#include "ui/TileSourceDialog.h"
#include "ui/WindowControls.h"

namespace bmputil {
namespace {

// A 6 × 5 picture with four different corners, so that flips and swapped colour channels show.
QImage cornerPicture(int width = 6, int height = 5) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    image.setPixel(0, 0, qRgb(255, 0, 0));
    image.setPixel(width - 1, 0, qRgb(0, 255, 0));
    image.setPixel(0, height - 1, qRgb(0, 0, 255));
    image.setPixel(width - 1, height - 1, qRgb(10, 20, 30));
    return image;
}

QString writeBmp(const QString& path, const QImage& image = cornerPicture()) {
    if (!image.save(path, "BMP")) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// Runs `act` on the top-level widget named `name` as soon as one is visible, from the event loop; gives up
// when `context` goes.
void whenShown(QObject* context, const QString& name, std::function<void(QWidget*)> act) {
    auto* poll = new QTimer(context);
    QObject::connect(poll, &QTimer::timeout, [poll, name, act = std::move(act)] {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (widget->objectName() != name || !widget->isVisible()) continue;
            poll->stop();
            poll->deleteLater();
            act(widget);
            return;
        }
    });
    poll->start(0);
}

QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The files of a map of `tiles` tiles, with `others` beside them, in the order filesIn lists them.
QStringList mapFiles(int tiles, QStringList others = {}) {
    QStringList names = std::move(others);
    for (int i = 0; i < tiles; ++i) names << QString("%1.bmp").arg(i);
    names << "mapinfo.dat";
    names.sort();
    return names;
}

// A tile package of the tests' source picture at levels 9 and 10, at `path`.
void writePackage(const QString& path) {
    const QString source = QFileInfo(path).absolutePath() + "/source.tif";
    tiletest::writeSource(source.toStdString());
    GDALDatasetH from = GDALOpen(source.toUtf8().constData(), GA_ReadOnly);
    tiletest::translate(path.toStdString(), from, {"-of", "MBTiles", "-co", "TILE_FORMAT=PNG"});
    GDALClose(from);
    GDALDatasetH built = GDALOpen(path.toUtf8().constData(), GA_Update);
    int factors[] = {2};
    if (GDALBuildOverviews(built, "AVERAGE", 1, factors, 0, nullptr, nullptr, nullptr) != CE_None)
        qFatal("cannot build the package's level 9");
    GDALClose(built);
}

}  // namespace

class MainTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();

    void controls_data();
    void controls();
    void labels_data();
    void labels();
    void fonts_data();
    void fonts();
    void windowFrame();
    void tabOrder();
    void controlTableNamesOneObjectEach();
    void radioPair();
    void colourDepthBox();
    void keys();
    void browseLoadsPictureAndFolder();
    void browseCancelAndFailures();
    void otherMapPicturesLoadAndCut_data();
    void otherMapPicturesLoadAndCut();
    void browseIconThenCreateMapFails();
    void openDialogFiltersAndFolder();
    void browseOpensInLastPictureFolder();
    void largePictureScrolls();
    void createMapWritesIntoCurrentFolder();
    void pictureMenuChoicesAreUsedAndRemembered();
    void cornersFromPicture_data();
    void cornersFromPicture();
    void warpedRunMatchesCommandLine_data();
    void warpedRunMatchesCommandLine();
    void cropRunMatchesCommandLine_data();
    void cropRunMatchesCommandLine();
    void createMapOpensNothing_data();
    void createMapOpensNothing();
    void cropGridAndQuestionMeasureTheArea_data();
    void cropGridAndQuestionMeasureTheArea();
    void rightDragFillsCorners_data();
    void rightDragFillsCorners();
    void tileServiceRunMatchesCommandLine();
    void tileSourceDialogLevels_data();
    void tileSourceDialogLevels();
    void tileSourceDialogWithCachedLevel();
    void tileLevelTheServiceLacks();
    void tilePackageRunMatchesCommandLine_data();
    void tilePackageRunMatchesCommandLine();
    void tileMapAsksWhereItsFilesGo();
    void typedNameIsLoadedFirst_data();
    void typedNameIsLoadedFirst();
    void failedRunLeavesWindowAsItWas_data();
    void failedRunLeavesWindowAsItWas();
    void editBoxesHaveNoLengthLimit();
    void clientSizeUnderFrames_data();
    void clientSizeUnderFrames();
    void errorsFollowTheCaptionLanguage_data();
    void errorsFollowTheCaptionLanguage();
    void createMapWithEmptyNameDoesNothing();
    void badColumnCountShowsErrorAndWindowStaysUsable();
    void endClosesWithExitCodeZero();
    void fitPictureToWindow_data();
    void fitPictureToWindow();
    void lastTileNeverCoversThePicture();
    void progressDialogFollowsTheWindow();
    void progressTextsOfJobs_data();
    void progressTextsOfJobs();
    void runPhases_data();
    void runPhases();
    void phaseTimeStartsWithThePhase();
    void stoppedRunKeepsCompleteTilesOnly_data();
    void stoppedRunKeepsCompleteTilesOnly();
    void closeDuringLoadWritesNothing();
    void windowStaysResponsiveDuringLargeJob();
    void outputFolderIsThePictureShown_data();
    void outputFolderIsThePictureShown();
    void keysDuringJobsNeverReachEnd_data();
    void keysDuringJobsNeverReachEnd();
    void largeRunAsksFirst_data();
    void largeRunAsksFirst();
    void changedFileIsLoadedAgain_data();
    void changedFileIsLoadedAgain();
    void outcomeLine_data();
    void outcomeLine();
    void choicesShowBeforeAPicture();
    void errorsNameTheirSubject_data();
    void errorsNameTheirSubject();
    void warpWithoutSystemSaysWhereToSwitchItOff_data();
    void warpWithoutSystemSaysWhereToSwitchItOff();

  private:
    TestFolders folders_;
};

void MainTest::initTestCase() {
    folders_.setUp();
}

void MainTest::init() {
    folders_.enter();
}

void MainTest::cleanup() {
    folders_.leave();
}

void MainTest::controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    auto row = [](const char* name, const char* kind, QRect geometry, const char* text) {
        QTest::newRow(name) << name << kind << geometry << QString::fromUtf8(text);
    };
    row("Image1", "bmputil::ImageArea", {288, 0, 257, 153}, "");
    row("Image2", "bmputil::ImageArea", {8, 328, 265, 153}, "");
    row("btnGO", "QPushButton", {8, 296, 89, 25}, "Create Map");
    row("edtLatTop", "QLineEdit", {136, 8, 121, 20}, "0");
    row("edtLonLeft", "QLineEdit", {136, 32, 121, 20}, "0");
    row("edtLatBottom", "QLineEdit", {136, 56, 121, 20}, "0");
    row("edtLonRight", "QLineEdit", {136, 80, 121, 20}, "0");
    row("edtFilename", "QLineEdit", {16, 184, 177, 20}, "");
    row("btnBrowse", "QPushButton", {200, 184, 75, 20}, "Browse");
    row("rgBMFmt", "QGroupBox", {8, 240, 137, 41}, "ビットマップ形式");
    row("rbBMP", "QRadioButton", {16, 256, 57, 17}, "BMP");
    row("rb2BP", "QRadioButton", {72, 256, 57, 17}, "2BP");
    row("edtNCol", "QLineEdit", {160, 104, 57, 20}, "3");
    row("edtNRow", "QLineEdit", {160, 128, 57, 20}, "4");
    row("btnEnd", "QPushButton", {200, 296, 75, 25}, "END");
    row("cbColorbit", "QComboBox", {136, 216, 65, 20}, "1");
}

void MainTest::controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    const Harness h;
    QWidget* widget = h.find(qPrintable(name));
    QCOMPARE(QString(widget->metaObject()->className()), kind);
    QCOMPARE(widget->geometry(), geometry);
    QString shown;
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) shown = edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
    if (auto* frame = qobject_cast<QGroupBox*>(widget)) shown = frame->title();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) shown = combo->currentText();
    QCOMPARE(shown, text);
    // All controls share one scrolled parent, so later ones lie over earlier ones.
    QCOMPARE(widget->parentWidget(), h.find("Image1")->parentWidget());
}

void MainTest::labels_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("rightAligned");
    QTest::addColumn<int>("edge");  // the x of the kept edge: one past the right edge, or the left edge
    QTest::addColumn<int>("top");
    struct Row {
        const char *name, *japanese, *english;
        bool right;
        int edge, top;
    };
    const Row rows[] = {
        {"lbULLat", "左上緯度", "Upper Left Latitude", true, 132, 8},
        {"lbULLon", "左上経度", "Upper Left Longitude", true, 132, 32},
        {"lbLRLat", "右下緯度", "Lower Right Latitude", true, 132, 56},
        {"lbLRLon", "右下経度", "Lower Right Longitude", true, 132, 80},
        {"lbFilename", "ビットマップファイル名", "Bitmap Filename", false, 8, 168},
        {"lbHdiv", "横分割数", "number of horizontal split", true, 156, 104},
        {"lbVdiv", "縦分割数", "number of vertical split", true, 156, 128},
        {"lbCLDepth", "色解像度（ビット）", "Color Depth(bit/pixel)", true, 129, 216},
    };
    for (const Row& r : rows) {
        QTest::addRow("%s ja", r.name)
            << r.name << kJapanese << QString::fromUtf8(r.japanese) << r.right << r.edge << r.top;
        QTest::addRow("%s en", r.name)
            << r.name << kEnglish << QString(r.english) << r.right << r.edge << r.top;
    }
}

// Each caption sizes itself to its text and keeps its aligned edge, in either language.
void MainTest::labels() {
    QFETCH(QString, name);
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(bool, rightAligned);
    QFETCH(int, edge);
    QFETCH(int, top);
    const Harness h(qPrintable(locale));
    auto* label = h.find<AutoLabel>(qPrintable(name));
    QCOMPARE(label->text(), text);
    QCOMPARE(label->width(), label->fontMetrics().horizontalAdvance(text));
    QCOMPARE(rightAligned ? label->x() + label->width() : label->x(), edge);
    QCOMPARE(label->y(), top);
    QCOMPARE(bool(label->alignment() & Qt::AlignRight), rightAligned);
    QVERIFY2(label->x() >= 0, "the caption fits into the window");

    label->setCaption("x");  // a shorter text keeps the same edge
    QCOMPARE(rightAligned ? label->x() + label->width() : label->x(), edge);
}

void MainTest::fonts_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("labelFamily");
    QTest::newRow("ja") << kJapanese << kWindowFontFamily;
    QTest::newRow("en") << kEnglish << kButtonFontFamily;
    QTest::newRow("C locale is English") << "C" << kButtonFontFamily;
}

// The captions of the language table take the Latin typeface in English; inputs keep the window font and
// buttons the Latin one in both languages; every font is 12 pixels high.
void MainTest::fonts() {
    QFETCH(QString, locale);
    QFETCH(QString, labelFamily);
    const Harness h(qPrintable(locale));
    const char* const captions[] = {"lbULLat", "lbULLon",    "lbLRLat",   "lbLRLon", "lbHdiv",
                                    "lbVdiv",  "lbFilename", "lbCLDepth", "rgBMFmt"};
    const char* const inputs[] = {"edtLatTop",   "edtLonLeft", "edtLatBottom", "edtLonRight",
                                  "edtFilename", "edtNCol",    "edtNRow",      "cbColorbit"};
    const char* const buttons[] = {"btnGO", "btnBrowse", "btnEnd", "rbBMP", "rb2BP"};
    auto check = [&](const char* name, const QString& family) {
        const QFont font = h.find(name)->font();
        QVERIFY2(font.family() == family, name);
        QCOMPARE(font.pixelSize(), kDesignFontPixels);
    };
    for (const char* name : captions) check(name, labelFamily);
    for (const char* name : inputs) check(name, kWindowFontFamily);
    for (const char* name : buttons) check(name, kButtonFontFamily);
    // The design typefaces are drawn in their installed stand-ins.
    QCOMPARE(QFontInfo(h.find("edtNCol")->font()).family(), QString("IPAPGothic"));
    const QString latin = QFontInfo(h.find("btnGO")->font()).family();
    QVERIFY2(latin.startsWith("DejaVu Sans"), qPrintable(latin));
}

void MainTest::windowFrame() {
    const Harness h;
    QCOMPARE(h.window->windowTitle(), QString("Bitmap Utility for Quorel CE Ver 0.23"));
    QVERIFY(h.showAndActivate());
    QTRY_COMPARE(h.window->frameGeometry(), QRect(192, 107, 558, 517));
    // At the design size nothing needs scrolling.
    auto* scroller = h.window->findChild<QScrollArea*>();
    QVERIFY(!scroller->horizontalScrollBar()->isVisible());
    QVERIFY(!scroller->verticalScrollBar()->isVisible());
}

void MainTest::tabOrder() {
    const Harness h;
    QVERIFY(h.showAndActivate());
    const QStringList expected{"btnGO",   "edtLatTop",  "edtLonLeft",  "edtLatBottom", "edtLonRight",
                               "edtNCol", "edtNRow",    "edtFilename", "btnBrowse",    "rbBMP",
                               "btnEnd",  "cbColorbit", "btnGO"};
    QStringList walked{QApplication::focusWidget()->objectName()};
    for (int i = 1; i < expected.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        walked << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(walked, expected);

    // Only the selected radio button is a tab stop.
    h.click("rb2BP");
    h.find("btnBrowse")->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("rb2BP"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget()->objectName(), QString("btnEnd"));
}

// A name in the control table that no control has, or two have, would leave a control without its caption,
// its enabling or its mark.
void MainTest::controlTableNamesOneObjectEach() {
    const Harness h;
    for (const WindowControl& control : windowControls()) {
        const QString name = QString::fromUtf8(control.name.data(), qsizetype(control.name.size()));
        QCOMPARE(h.window->findChildren<QObject*>(name).size(), qsizetype(1));
    }
}

void MainTest::radioPair() {
    const Harness h;
    auto* bmp = h.find<QRadioButton>("rbBMP");
    auto* twoBp = h.find<QRadioButton>("rb2BP");
    QVERIFY(bmp->isChecked() && !twoBp->isChecked());
    twoBp->click();
    QVERIFY(!bmp->isChecked() && twoBp->isChecked());
    bmp->click();
    QVERIFY(bmp->isChecked() && !twoBp->isChecked());
}

// Free text is kept as typed: no completion from the list, nothing added to it.
void MainTest::colourDepthBox() {
    const Harness h;
    QVERIFY(h.showAndActivate());
    auto* combo = h.find<QComboBox>("cbColorbit");
    QVERIFY(combo->isEditable());
    QStringList items;
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
    QCOMPARE(items, QStringList({"1", "4", "8", "16", "24"}));
    combo->setFocus();
    combo->lineEdit()->clear();
    QTest::keyClicks(combo->lineEdit(), "2");
    QCOMPARE(combo->currentText(), QString("2"));
    QTest::keyClicks(combo->lineEdit(), "x");
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    QCOMPARE(combo->currentText(), QString("2x"));
    QCOMPARE(combo->count(), 5);
}

// Enter presses only a focused button; in the file name box it loads the picture named there, in the other
// boxes it does nothing, and Escape never closes the window.
void MainTest::keys() {
    Harness h;
    QVERIFY(h.showAndActivate());
    const QString folder = QDir::currentPath();
    h.setText("edtFilename", writeBmp(QDir(folder).filePath("map.bmp")));
    for (const char* edit : {"edtNCol", "edtLatTop", "cbColorbit"}) {
        h.find(edit)->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    QVERIFY(h.window->isVisible());
    QCOMPARE(h.find<ImageArea>("Image1")->picture(), nullptr);
    h.find("edtFilename")->setFocus();
    QTest::keyClick(h.find("edtFilename"), Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return h.window->jobRunning(); }));
    h.waitForJob();
    QCOMPARE(h.find("Image1")->size(), QSize(6, 5));
    QCOMPARE(QApplication::focusWidget(), h.find("edtFilename"));
    QCOMPARE(filesIn(folder), QStringList{"map.bmp"});
    QCOMPARE(h.dialogRuns, 0);

    h.find("btnBrowse")->setFocus();
    QTest::keyClick(h.find("btnBrowse"), Qt::Key_Space);
    QTest::keyClick(h.find("btnBrowse"), Qt::Key_Return);
    QCOMPARE(h.dialogRuns, 2);

    h.find("btnGO")->setFocus();
    QTest::keyClick(h.find("btnGO"), Qt::Key_Return);
    h.waitForJob();
    QCOMPARE(filesIn(folder), mapFiles(12, {"map.bmp"}));
    QCOMPARE(h.errors, QStringList());
}

void MainTest::browseLoadsPictureAndFolder() {
    Harness h;
    QTemporaryDir pictures;
    const QString path = writeBmp(pictures.filePath("corners.BMP"));
    h.browse(path);
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(h.text("edtFilename"), path);
    QCOMPARE(QDir::currentPath(), pictures.path());

    auto* image1 = h.find<ImageArea>("Image1");
    QCOMPARE(image1->geometry(), QRect(288, 0, 6, 5));
    const QImage& view = image1->view();
    QCOMPARE(view.pixel(0, 0), qRgb(255, 0, 0));
    QCOMPARE(view.pixel(5, 0), qRgb(0, 255, 0));
    QCOMPARE(view.pixel(0, 4), qRgb(0, 0, 255));
    QCOMPARE(view.pixel(5, 4), qRgb(10, 20, 30));
    // The view is the loaded pixels themselves, not a copy.
    QCOMPARE(static_cast<const void*>(view.constBits()),
             static_cast<const void*>(image1->picture()->bitmap().data()));

    // A larger picture grows the area, a smaller one shrinks it again.
    h.browse(writeBmp(pictures.filePath("big.bmp"), cornerPicture(640, 480)));
    QCOMPARE(image1->size(), QSize(640, 480));
    h.browse(writeBmp(pictures.filePath("small.bmp"), cornerPicture(100, 50)));
    QCOMPARE(image1->size(), QSize(100, 50));
}

void MainTest::browseCancelAndFailures() {
    Harness h;
    QTemporaryDir pictures;
    const QString good = writeBmp(pictures.filePath("good.bmp"));
    h.browse(good);
    auto* image1 = h.find<ImageArea>("Image1");
    const Picture* loaded = image1->picture();

    h.nextChoice.reset();
    h.click("btnBrowse");
    QCOMPARE(h.text("edtFilename"), good);
    QCOMPARE(image1->picture(), loaded);
    QCOMPARE(image1->size(), QSize(6, 5));

    struct Failure {
        const char* file;
        QByteArray content;
        QString message;
    };
    QTemporaryDir other;
    const QString missing = other.filePath("missing.bmp");
    const Failure failures[] = {
        {"photo.psd", "8BPS", "拡張子 .psd の画像形式は処理できません"},
        {"noextension", "BM",
         QString("拡張子 . の画像形式は処理できません (ファイル名 %1 に拡張子がありません)")
             .arg(other.filePath("noextension"))},
        {"text.bmp", "this is not a picture", "ビットマップイメージが不正です"},
        {"missing.bmp", {}, QString("ファイル %1 は開けません (ファイルがありません)").arg(missing)},
    };
    for (const Failure& f : failures) {
        const QString path = other.filePath(f.file);
        if (!f.content.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(f.content);
        }
        QDir::setCurrent(pictures.path());
        h.errors.clear();
        h.browse(path);
        QCOMPARE(h.errors, QStringList{f.message});
        QCOMPARE(h.text("edtFilename"), path);
        QCOMPARE(QDir::currentPath(), pictures.path());  // the folder of the picture still shown
        QCOMPARE(image1->picture(), loaded);
        QCOMPARE(image1->size(), QSize(6, 5));
    }
}

void MainTest::otherMapPicturesLoadAndCut_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<QByteArray>("format");
    QTest::addColumn<bool>("lossless");
    QTest::newRow("PNG") << "map.png" << QByteArray("PNG") << true;
    QTest::newRow("JPEG, capitals") << "map.JPG" << QByteArray("JPEG") << false;
}

// Pictures other than bitmaps load through Browse and are cut like bitmaps.
void MainTest::otherMapPicturesLoadAndCut() {
    QFETCH(QString, file);
    QFETCH(QByteArray, format);
    QFETCH(bool, lossless);
    Harness h;
    QTemporaryDir pictures;
    const QString path = pictures.filePath(file);
    QVERIFY(cornerPicture(30, 20).save(path, format.constData()));
    h.browse(path);
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(h.find("Image1")->size(), QSize(30, 20));
    if (lossless) {
        QCOMPARE(h.find<ImageArea>("Image1")->view().pixel(0, 0), qRgb(255, 0, 0));
        QCOMPARE(h.find<ImageArea>("Image1")->view().pixel(29, 19), qRgb(10, 20, 30));
    }
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(filesIn(pictures.path()), mapFiles(12, {file}));
}

void MainTest::browseIconThenCreateMapFails() {
    Harness h;
    const QString folder = QDir::currentPath();
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(qRgba(200, 0, 0, 255));
    const QString path = QDir(folder).filePath("pin.ico");
    QVERIFY(icon.save(path, "ICO"));
    h.browse(path);
    QCOMPARE(h.errors, QStringList());
    auto* image1 = h.find<ImageArea>("Image1");
    QCOMPARE(image1->size(), QSize(16, 16));
    QCOMPARE(image1->picture()->kind(), PictureKind::Icon);
    QCOMPARE(image1->view().size(), QSize(16, 16));

    h.click("btnGO");
    QCOMPARE(h.errors, QStringList{"ビットマップを持っている時のみイメージの変更が可能です"});
    QCOMPARE(filesIn(folder), QStringList{"pin.ico"});
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The program's own dialog lists bitmaps first every time, names every filter, and opens in the folder it
// is given; cancelling gives nothing.
void MainTest::openDialogFiltersAndFolder() {
    QTemporaryDir pictures;
    const QStringList expected{"Bitmaps (*.bmp)",
                               "Other map pictures (*.png *.jpg *.jpeg *.tif *.tiff *.gif *.webp *.jp2)",
                               "Icons (*.ico)", "Metafiles (*.wmf *.emf)", "All files (*)"};
    QCOMPARE(openDialogFilters(Language::English), expected);
    QCOMPARE(openDialogFilters(Language::Japanese),
             (QStringList{"ビットマップ (*.bmp)",
                          "その他の地図画像 (*.png *.jpg *.jpeg *.tif *.tiff *.gif *.webp *.jp2)",
                          "アイコン (*.ico)", "メタファイル (*.wmf *.emf)", "すべてのファイル (*)"}));
    for (int run = 0; run < 2; ++run) {
        QStringList filters;
        QString selected, folder;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            QVERIFY(dialog != nullptr);
            QCOMPARE(dialog->objectName(), QString("OpenDialog1"));
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            folder = dialog->directory().absolutePath();
            dialog->selectNameFilter(expected.last());
            dialog->selectFile("elsewhere.jpg");
            dialog->reject();
        });
        QCOMPARE(runOpenDialog(nullptr, pictures.path(), Language::English), std::nullopt);
        QCOMPARE(filters, expected);
        QCOMPARE(selected, expected.first());
        QCOMPARE(folder, pictures.path());
    }
}

// Browse opens the dialog in the folder of the last picture, loaded or not.
void MainTest::browseOpensInLastPictureFolder() {
    Harness h;
    QTemporaryDir first, second;
    h.browse(writeBmp(first.filePath("a.bmp")));
    h.browse(second.filePath("missing.bmp"));
    h.nextChoice.reset();
    h.click("btnBrowse");
    QCOMPARE(h.dialogFolders, QStringList({"", first.path(), second.path()}));
}

void MainTest::largePictureScrolls() {
    Harness h;
    QVERIFY(h.showAndActivate());
    QTemporaryDir pictures;
    h.browse(writeBmp(pictures.filePath("wide.bmp"), cornerPicture(900, 700)));
    auto* scroller = h.window->findChild<QScrollArea*>();
    QTRY_VERIFY(scroller->horizontalScrollBar()->isVisible());
    QVERIFY(scroller->verticalScrollBar()->isVisible());
    QCOMPARE(scroller->widget()->minimumSize(), QSize(288 + 900, 700));
    // Scrolling moves every control together.
    scroller->horizontalScrollBar()->setValue(100);
    QCOMPARE(h.find("btnGO")->mapTo(h.window.get(), QPoint(0, 0)), QPoint(8 - 100, 296));
}

void MainTest::createMapWritesIntoCurrentFolder() {
    Harness h;
    QTemporaryDir pictures;
    h.browse(writeBmp(pictures.filePath("map.bmp"), cornerPicture(30, 20)));
    h.find<QComboBox>("cbColorbit")->setCurrentText("1");
    h.setText("edtNCol", "2");
    h.setText("edtNRow", "3");
    QDir::setCurrent(pictures.path());
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(filesIn(pictures.path()), mapFiles(6, {"map.bmp"}));
    // Image2 shows the last tile (the bottom-right corner: 15 × 7 pixels) at its own size, in the chosen
    // depth: at 1 bit the dark corner pixel is black and the rest white.
    auto* image2 = h.find<ImageArea>("Image2");
    QCOMPARE(image2->geometry(), QRect(8, 328, 15, 7));
    QCOMPARE(image2->view().pixel(14, 5), qRgb(0, 0, 0));
    QCOMPARE(image2->view().pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(QApplication::overrideCursor(), nullptr);
}

// The picture's right-click menu offers the adapted table and dithering; a run takes them, and the next
// window starts with them. At 8 bits the adapted table of a picture of four colours and white holds those.
void MainTest::pictureMenuChoicesAreUsedAndRemembered() {
    QTemporaryDir pictures;
    const QString picture = writeBmp(pictures.filePath("map.bmp"), cornerPicture(30, 20));
    QDir::setCurrent(pictures.path());
    const auto fixedTable = [] {
        const auto table = colourTable(TileDepth::Pal8);
        QByteArray bytes;
        for (const Rgb& c : table) {
            const char entry[4] = {char(c.blue), char(c.green), char(c.red), '\0'};
            bytes.append(entry, 4);
        }
        return bytes;
    }();
    const auto tileTable = [&pictures] {
        QFile tile(pictures.filePath("0.bmp"));
        return tile.open(QIODevice::ReadOnly) ? tile.readAll().mid(54, 1024) : QByteArray();
    };
    for (bool adaptive : {false, true}) {
        Harness h;
        auto* palette = h.window->findChild<QAction*>("actAdaptivePalette");
        auto* dither = h.window->findChild<QAction*>("actDither");
        QVERIFY(palette != nullptr && dither != nullptr);
        auto* corners = h.window->findChild<QAction*>("actCornersFromPicture");
        auto* warp = h.window->findChild<QAction*>("actWarp");
        auto* grid = h.window->findChild<QAction*>("showTileGrid");
        auto* fit = h.window->findChild<QAction*>("actFitPicture");
        auto* crop = h.window->findChild<QAction*>("actCrop");
        auto* tiles = h.window->findChild<QAction*>("actOpenTileSource");
        auto* points = h.window->findChild<QAction*>("actPlaceByPoints");
        QCOMPARE(h.find<ImageArea>("Image1")->actions(),
                 (QList<QAction*>{palette, dither, corners, warp, crop, tiles, grid, points, fit}));
        QCOMPARE(h.find<ImageArea>("Image1")->contextMenuPolicy(), Qt::ActionsContextMenu);
        QCOMPARE(palette->isChecked(), adaptive);  // the second window remembers the first one's choice
        QVERIFY(!dither->isChecked());
        h.browse(picture);
        h.find<QComboBox>("cbColorbit")->setCurrentText("8");
        h.click("btnGO");
        QCOMPARE(h.errors, QStringList());
        QCOMPARE(tileTable() == fixedTable, !adaptive);
        palette->setChecked(true);
    }
    Harness english(kEnglish);
    QCOMPARE(english.window->findChild<QAction*>("actDither")->text(), QString("Dither (1, 4 and 8 bits)"));
}

// The picture menu's "Take the corners from the picture" (and its key, Ctrl+G) fills the four boxes from the
// georeference of the picture last loaded, shows the notice of an assumed WGS84, reports a georeference that
// cannot be used, and is disabled when the picture has none. The F is placed at 139.5 to 141 east, 35.125
// to 35.75 north, a quarter degree per column and an eighth per row.
void MainTest::cornersFromPicture_data() {
    QTest::addColumn<QString>("before");  // a picture loaded first; empty: none
    QTest::addColumn<QString>("picture");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QStringList>("boxes");  // the four boxes after the action, top, left, bottom, right
    QTest::addColumn<QString>("notice");     // "%1" stands for the picture's path
    QTest::addColumn<QString>("errorPart");  // a part of the error reported; empty: none
    QTest::addColumn<bool>("warp");          // "Warp to latitude and longitude" chosen
    const QStringList placed{"35.75", "139.5", "35.125", "141"};
    const QStringList untouched{"0", "0", "0", "0"};
    const QString none;
    QTest::newRow("GeoTIFF in WGS84") << none << "wgs84.tif" << true << placed << none << none << false;
    QTest::newRow("PNG and world file, no system")
        << none << "world.png" << true << placed
        << "%1 には座標系の指定がないため、WGS84 の緯度・経度とみなしました" << none << false;
    QTest::newRow("GeoTIFF in UTM") << none << "utm.tif" << true << untouched << none
                                    << "「緯度・経度に合わせて変形」" << false;
    QTest::newRow("plain BMP") << none << "plain.bmp" << false << untouched << none << none << false;
    QTest::newRow("plain BMP after a GeoTIFF") << "wgs84.tif"
                                               << "plain.bmp" << false << untouched << none << none << false;
    QTest::newRow("GeoTIFF after a plain BMP") << "plain.bmp"
                                               << "wgs84.tif" << true << placed << none << none << false;
    // With the warp chosen, the corners of the grid a warped run cuts.
    QTest::newRow("GeoTIFF in UTM, warp chosen")
        << none << "utm.tif" << true << QStringList{"warped"} << none << none << true;
}

void MainTest::cornersFromPicture() {
    QFETCH(QString, before);
    QFETCH(QString, picture);
    QFETCH(bool, enabled);
    QFETCH(QStringList, boxes);
    QFETCH(QString, notice);
    QFETCH(QString, errorPart);
    QFETCH(bool, warp);
    const QStringList untouchedBoxes{"0", "0", "0", "0"};
    QTemporaryDir pictures;
    const auto path = [&pictures](const char* name) { return pictures.filePath(name).toStdString(); };
    writeRaster(path("wgs84.tif"), "GTiff", theF(), {}, placedAt(139.5, 35.75, 0.25, -0.125, "EPSG:4326"));
    writeRaster(path("world.png"), "PNG", theF(), {"WORLDFILE=YES"},
                placedAt(139.5, 35.75, 0.25, -0.125, nullptr));
    writeRaster(path("utm.tif"), "GTiff", theF(), {}, placedAt(500000, 3950000, 10, -10, "EPSG:32654"));
    writeBmp(pictures.filePath("plain.bmp"));

    Harness h;
    QStringList notices;
    MainServices services;
    services.chooseFile = [&h](QWidget*, const QString&, Language) { return h.nextChoice; };
    services.reportError = [&h](QWidget*, const std::string& message) {
        h.errors << QString::fromStdString(message);
    };
    services.showNotice = [&notices](QWidget*, const std::string& message) {
        notices << QString::fromStdString(message);
    };
    services.localeName = kJapanese;
    h.window = std::make_unique<TfrmMain>(services);
    QVERIFY(h.showAndActivate());
    auto* action = h.window->findChild<QAction*>("actCornersFromPicture");
    QVERIFY(action != nullptr);
    QVERIFY(!action->isEnabled());  // nothing loaded yet
    QVERIFY(action->shortcut() == QKeySequence(Qt::CTRL | Qt::Key_G));

    h.window->findChild<QAction*>("actWarp")->setChecked(warp);
    if (!before.isEmpty()) h.browse(pictures.filePath(before));
    h.browse(pictures.filePath(picture));
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(action->isEnabled(), enabled);
    if (boxes == QStringList{"warped"}) {
        MapRequest request;
        request.source =
            SinglePicture{QFileInfo(pictures.filePath(picture)).absoluteFilePath().toStdString()};
        request.placement = Warped{};
        const Edges edges = *open(request).facts.edges;
        boxes.clear();
        for (const double degrees : {edges.top, edges.left, edges.bottom, edges.right})
            boxes << QString::fromStdString(degreesText(degrees));
    }
    h.find<QPushButton>("btnGO")->setFocus();
    QTest::keyClick(h.window.get(), Qt::Key_G, Qt::ControlModifier);
    const QStringList read{h.text("edtLatTop"), h.text("edtLonLeft"), h.text("edtLatBottom"),
                           h.text("edtLonRight")};
    QCOMPARE(read, boxes);
    // A filled box shows the beginning of its text.
    for (const char* box : {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"})
        if (boxes != untouchedBoxes) QVERIFY2(h.find<QLineEdit>(box)->cursorPosition() == 0, box);
    const QString absolute = QFileInfo(pictures.filePath(picture)).absoluteFilePath();
    QCOMPARE(notices, notice.isEmpty() ? QStringList() : QStringList{notice.arg(absolute)});
    if (errorPart.isEmpty()) {
        QCOMPARE(h.errors, QStringList());
    } else {
        QCOMPARE(h.errors.size(), 1);
        QVERIFY2(h.errors.constFirst().contains(errorPart), qPrintable(h.errors.constFirst()));
        QVERIFY2(!h.errors.constFirst().contains("--"), "the window names no command-line option");
    }
}

// With "Warp to latitude and longitude" chosen, Create Map writes the files bmputil-cli --warp writes for
// the same picture and counts, and the corner boxes show the reprojected grid's corners; the choice is
// remembered. The picture is a 40 × 30 colour ramp placed in UTM zone 54N, 25 metres a pixel.
void MainTest::warpedRunMatchesCommandLine_data() {
    QTest::addColumn<QString>("depth");
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<bool>("typed");  // the name typed relative to the current folder instead of browsed
    QTest::newRow("24 bits, 2 × 2") << "24"
                                    << "2"
                                    << "2" << false;
    QTest::newRow("8 bits, 3 × 1") << "8"
                                   << "3"
                                   << "1" << false;
    QTest::newRow("1 bit, 1 × 1, typed") << "1"
                                         << "1"
                                         << "1" << true;
}

void MainTest::warpedRunMatchesCommandLine() {
    QFETCH(QString, depth);
    QFETCH(QString, cols);
    QFETCH(QString, rows);
    QFETCH(bool, typed);
    QTemporaryDir outer, byCli;
    QVERIFY(QDir(outer.path()).mkdir("sub"));
    const QDir pictures(outer.filePath("sub"));
    Raster ramp = blankRaster(40, 30, 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ramp.at(0, x, y) = x * 6;
            ramp.at(1, x, y) = y * 8;
            ramp.at(2, x, y) = (x * y) % 256;
        }
    const QString picture = pictures.filePath("utm.tif");
    writeRaster(picture.toStdString(), "GTiff", ramp, {}, placedAt(500000, 3950000, 25, -25, "EPSG:32654"));

    QProcess cli;
    cli.start(qEnvironmentVariable("BMPUTIL_CLI"),
              {"--warp", "--cols", cols, "--rows", rows, "--depth", depth, "--out", byCli.path(), picture});
    QVERIFY(cli.waitForFinished(60'000));
    QCOMPARE(cli.exitCode(), 0);

    {
        Harness h;
        auto* warp = h.window->findChild<QAction*>("actWarp");
        QVERIFY(warp != nullptr && !warp->isChecked());
        warp->setChecked(true);
    }
    Harness h;
    auto* warp = h.window->findChild<QAction*>("actWarp");
    const auto unchoose = qScopeGuard([warp] { warp->setChecked(false); });  // later tests cut unwarped
    QVERIFY(warp->isChecked());
    if (typed) {
        QDir::setCurrent(outer.path());
        h.setText("edtFilename", "sub/utm.tif");
    } else {
        h.browse(picture);
    }
    h.setText("edtNCol", cols);
    h.setText("edtNRow", rows);
    h.find<QComboBox>("cbColorbit")->setCurrentText(depth);
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    const QStringList written = filesIn(byCli.path());
    QCOMPARE(filesIn(pictures.path()), mapFiles(int(written.size()) - 1, {"utm.tif"}));
    for (const QString& name : written) {
        QFile ours(pictures.filePath(name)), theirs(byCli.filePath(name));
        QVERIFY(ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly));
        QVERIFY2(ours.readAll() == theirs.readAll(), qPrintable(name));
    }
    // The boxes hold the reprojected grid's corners: a picture 1 km wide, 0.75 km high, near 141° east,
    // 35.69° north.
    const double top = h.text("edtLatTop").toDouble(), left = h.text("edtLonLeft").toDouble();
    const double bottom = h.text("edtLatBottom").toDouble(), right = h.text("edtLonRight").toDouble();
    QVERIFY2(35.68 < bottom && bottom < top && top < 35.70,
             qPrintable(QString("%1 %2").arg(top).arg(bottom)));
    QVERIFY2(140.99 < left && left < right && right < 141.02,
             qPrintable(QString("%1 %2").arg(left).arg(right)));
    for (const char* box : {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"})
        QVERIFY2(h.find<QLineEdit>(box)->cursorPosition() == 0, box);
}

// A 40 × 30 colour ramp, so that a shifted or resampled cut shows.
Raster rampRaster() {
    Raster ramp = blankRaster(40, 30, 3);
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x) {
            ramp.at(0, x, y) = x * 6;
            ramp.at(1, x, y) = y * 8;
            ramp.at(2, x, y) = (x * y) % 256;
        }
    return ramp;
}

// Every file of `expected` is in `folder` with the same bytes.
void compareFolders(const QString& folder, const QString& expected) {
    const QStringList written = filesIn(expected);
    QVERIFY(written.contains("mapinfo.dat"));
    for (const QString& name : written) {
        QFile ours(QDir(folder).filePath(name)), theirs(QDir(expected).filePath(name));
        QVERIFY2(ours.open(QIODevice::ReadOnly) && theirs.open(QIODevice::ReadOnly), qPrintable(name));
        QVERIFY2(ours.readAll() == theirs.readAll(), qPrintable(name));
    }
}

// With "Cut only the area in the corner boxes" chosen, Create Map writes the files bmputil-cli --crop writes
// for the same picture, corners and counts: a picture in latitude and longitude cut on its own pixels, one in
// UTM reprojected over the area. The choice is remembered, named in Create Map's tooltip, and excludes the
// warp.
void MainTest::cropRunMatchesCommandLine_data() {
    QTest::addColumn<QString>("crs");
    QTest::addColumn<double>("left");  // the picture's upper-left corner and its step a pixel
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::addColumn<QStringList>("corners");  // top, left, bottom, right
    QTest::addColumn<QString>("depth");
    QTest::newRow("latitude and longitude, 24 bits")
        << "EPSG:4326" << 139.0 << 35.3 << 0.01 << QStringList{"35.2", "139.1", "35.05", "139.3"} << "24";
    QTest::newRow("latitude and longitude, 8 bits, partly off the map")
        << "EPSG:4326" << 139.0 << 35.3 << 0.01 << QStringList{"35.4", "139.25", "35.1", "139.5"} << "8";
    QTest::newRow("UTM, reprojected over the area")
        << "EPSG:32654" << 500000.0 << 3950000.0 << 25.0
        << QStringList{"35 41 31", "141.002", "35.689", "141.009"} << "24";
}

void MainTest::cropRunMatchesCommandLine() {
    QFETCH(QString, crs);
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(double, step);
    QFETCH(QStringList, corners);
    QFETCH(QString, depth);
    QTemporaryDir pictures, byCli;
    const QString picture = pictures.filePath("map.tif");
    writeRaster(picture.toStdString(), "GTiff", rampRaster(), {},
                placedAt(left, top, step, -step, crs.toUtf8().constData()));
    QProcess cli;
    cli.start(qEnvironmentVariable("BMPUTIL_CLI"),
              {"--crop", "--cols", "2", "--rows", "2", "--depth", depth, "--top", corners[0], "--left",
               corners[1], "--bottom", corners[2], "--right", corners[3], "--out", byCli.path(), picture});
    QVERIFY(cli.waitForFinished(60'000));
    QCOMPARE(cli.exitCode(), 0);

    {
        Harness first(kEnglish);
        auto* crop = first.window->findChild<QAction*>("actCrop");
        auto* warp = first.window->findChild<QAction*>("actWarp");
        QVERIFY(crop != nullptr && !crop->isChecked());
        warp->setChecked(true);
        crop->setChecked(true);
        QVERIFY(!warp->isChecked());
        QCOMPARE(first.find<QPushButton>("btnGO")->toolTip(),
                 QString("Chosen in the picture's right-click menu: Cut only the area in the corner boxes"));
    }
    Harness h;
    auto* crop = h.window->findChild<QAction*>("actCrop");
    const auto unchoose = qScopeGuard([crop] { crop->setChecked(false); });
    QVERIFY(crop->isChecked());
    QVERIFY(!h.window->findChild<QAction*>("actWarp")->isChecked());
    QCOMPARE(h.find<QPushButton>("btnGO")->toolTip(),
             QString("画像の右クリックメニューで選択中: 四隅の範囲だけを切り出す"));
    h.browse(picture);
    const char* const boxes[] = {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    for (int i = 0; i < 4; ++i) h.setText(boxes[i], corners[i]);
    h.setText("edtNCol", "2");
    h.setText("edtNRow", "2");
    h.find<QComboBox>("cbColorbit")->setCurrentText(depth);
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(filesIn(pictures.path()), mapFiles(4, {"map.tif"}));
    compareFolders(pictures.path(), byCli.path());
}

// The window opens the source once as the picture shows (the picture as loaded, warped, or the area cut
// out), and Create Map cuts that one: the run opens nothing.
void MainTest::createMapOpensNothing_data() {
    QTest::addColumn<QString>("choice");  // the picture menu's choice, none for the picture as loaded
    QTest::newRow("as loaded") << "";
    QTest::newRow("warped") << "actWarp";
    QTest::newRow("cut out") << "actCrop";
}

void MainTest::createMapOpensNothing() {
    QFETCH(QString, choice);
    QTemporaryDir pictures;
    const QString picture = pictures.filePath("map.tif");
    writeRaster(picture.toStdString(), "GTiff", rampRaster(), {},
                placedAt(139.0, 35.3, 0.01, -0.01, "EPSG:4326"));
    Harness h(kEnglish);
    QAction* action = choice.isEmpty() ? nullptr : h.window->findChild<QAction*>(choice);
    const auto unchoose = qScopeGuard([action] {
        if (action != nullptr) action->setChecked(false);  // later tests cut the picture as loaded
    });
    if (action != nullptr) action->setChecked(true);
    const std::int64_t beforeLoad = sourcesOpened();
    h.browse(picture);
    QCOMPARE(sourcesOpened(), beforeLoad + 1);  // one open as the picture shows, with the choice made
    const QStringList corners{"35.2", "139.1", "35.05", "139.3"};
    const char* const boxes[] = {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    for (int i = 0; i < 4; ++i) h.setText(boxes[i], corners[i]);
    h.setText("edtNCol", "2");
    h.setText("edtNRow", "2");
    QCoreApplication::processEvents();
    const std::int64_t opened = sourcesOpened();
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(filesIn(pictures.path()), mapFiles(4, {"map.tif"}));
    QCOMPARE(sourcesOpened(), opened);
}

namespace {

// Where latitude `lat`, longitude `lon` falls on a picture in UTM zone 54 north whose upper-left corner is at
// `left`, `top` metres, `step` metres a pixel.
QPointF onUtmPicture(double lat, double lon, double left, double top, double step) {
    OGRSpatialReferenceH wgs84 = OSRNewSpatialReference(nullptr);
    OGRSpatialReferenceH utm = OSRNewSpatialReference(nullptr);
    OSRSetFromUserInput(wgs84, "EPSG:4326");
    OSRSetAxisMappingStrategy(wgs84, OAMS_TRADITIONAL_GIS_ORDER);
    OSRSetFromUserInput(utm, "EPSG:32654");
    OGRCoordinateTransformationH transform = OCTNewCoordinateTransformation(wgs84, utm);
    double x = lon, y = lat;
    const bool converted = OCTTransform(transform, 1, &x, &y, nullptr);
    OCTDestroyCoordinateTransformation(transform);
    OSRDestroySpatialReference(utm);
    OSRDestroySpatialReference(wgs84);
    if (!converted) qFatal("cannot convert %g %g", lat, lon);
    return {(x - left) / step, (top - y) / step};
}

// The run's figures as the files it wrote give them: the size of tile 0, and "N tiles and mapinfo.dat,
// B in all" of the question before it.
struct WrittenRun {
    QSize tile;
    QString figures;
};

WrittenRun writtenIn(const QString& folder) {
    const QStringList files = filesIn(folder).filter(QRegularExpression("^(\\d+\\.bmp|mapinfo\\.dat)$"));
    std::uint64_t bytes = 0;
    for (const QString& name : files)
        bytes += static_cast<std::uint64_t>(QFileInfo(QDir(folder), name).size());
    return {QImage(QDir(folder).filePath("0.bmp")).size(),
            QString("This run writes %1 tiles and mapinfo.dat, %2 in all")
                .arg(files.size() - 1)
                .arg(bytesText(bytes))};
}

}  // namespace

// With "Cut only the area in the corner boxes" chosen over a georeferenced picture, the tile grid lies over
// the area on the picture, its tiles are those of the files the run writes, and the question before a large
// run gives the figures of those files; with the choice taken back, the grid and the question are the whole
// picture's again. The picture is the 40 × 30 ramp; `area` is where the corners fall on it (empty: found
// through UTM).
void MainTest::cropGridAndQuestionMeasureTheArea_data() {
    QTest::addColumn<QString>("crs");
    QTest::addColumn<double>("left");  // the picture's upper-left corner and its step a pixel
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("step");
    QTest::addColumn<QStringList>("corners");  // top, left, bottom, right
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QString>("offMap");  // the corner boxes' warning
    QTest::newRow("latitude and longitude, on the map")
        << "EPSG:4326" << 139.0 << 35.3 << 0.01 << QStringList{"35.2", "139.1", "35.05", "139.3"} << "2"
        << "3" << QRect(10, 10, 20, 15) << "";
    // Tiles 13 × 10: one white column right of the area; the rows above the picture are not drawn.
    QTest::newRow("latitude and longitude, partly above and right of the map")
        << "EPSG:4326" << 139.0 << 35.3 << 0.01 << QStringList{"35.4", "139.25", "35.1", "139.5"} << "2"
        << "3" << QRect(25, -10, 25, 30) << "60% of the area lies outside the map and is white";
    QTest::newRow("UTM, reprojected over the area")
        << "EPSG:32654" << 500000.0 << 3950000.0 << 25.0
        << QStringList{"35.692", "141.002", "35.689", "141.009"} << "1"
        << "1" << QRect() << "";
}

void MainTest::cropGridAndQuestionMeasureTheArea() {
    QFETCH(QString, crs);
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(double, step);
    QFETCH(QStringList, corners);
    QFETCH(QString, cols);
    QFETCH(QString, rows);
    QFETCH(QRect, area);
    QFETCH(QString, offMap);
    QTemporaryDir pictures;
    const QString picture = pictures.filePath("map.tif");
    writeRaster(picture.toStdString(), "GTiff", rampRaster(), {},
                placedAt(left, top, step, -step, crs.toUtf8().constData()));
    Harness h(kEnglish);
    h.answer = true;
    h.freeBytes = 100;  // every run asks first
    h.browse(picture);
    const char* const boxes[] = {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    for (int i = 0; i < 4; ++i) h.setText(boxes[i], corners[i]);
    h.setText("edtNCol", cols);
    h.setText("edtNRow", rows);
    h.find<QComboBox>("cbColorbit")->setCurrentText("24");
    const QPoint image1 = h.find("Image1")->pos();
    const QRect whole(image1, QSize(40, 30));
    QCOMPARE(h.grid()->geometry(), whole);

    auto* crop = h.window->findChild<QAction*>("actCrop");
    crop->setChecked(true);
    const auto unchoose = qScopeGuard([crop] { crop->setChecked(false); });
    const QRect shown = h.grid()->geometry();
    // An area partly off the map is marked before the run, with the warning the run gives.
    for (const char* box : boxes) {
        const QAction* mark = h.markOf(box);
        QCOMPARE(mark != nullptr && mark->toolTip().contains(offMap) && !offMap.isEmpty(), !offMap.isEmpty());
    }
    if (area.isValid()) {
        const TileGrid& grid = *h.grid()->grid();
        const QRect expected(image1 + area.topLeft(), QSize(int(grid.gridWidth()), int(grid.gridHeight())));
        QCOMPARE(shown, expected.intersected(QRect(image1, QSize(1000, 1000))));
    } else {
        // The rectangle around the area's corners on the picture, within a pixel.
        const QPointF upperLeft = onUtmPicture(corners[0].toDouble(), corners[1].toDouble(), left, top, step);
        const QPointF lowerRight =
            onUtmPicture(corners[2].toDouble(), corners[3].toDouble(), left, top, step);
        const QRectF around = QRectF(upperLeft, lowerRight).normalized().translated(image1);
        QVERIFY2(std::abs(shown.left() - around.left()) <= 1 && std::abs(shown.top() - around.top()) <= 1 &&
                     std::abs(shown.right() + 1 - around.right()) <= 1 &&
                     std::abs(shown.bottom() + 1 - around.bottom()) <= 1,
                 qPrintable(QString("%1,%2 %3×%4 around %5,%6 %7×%8")
                                .arg(shown.x())
                                .arg(shown.y())
                                .arg(shown.width())
                                .arg(shown.height())
                                .arg(around.x())
                                .arg(around.y())
                                .arg(around.width())
                                .arg(around.height())));
    }
    const QSize cutTile(h.grid()->grid()->tileWidth, h.grid()->grid()->tileHeight);
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    const WrittenRun cut = writtenIn(pictures.path());
    QCOMPARE(cutTile, cut.tile);
    QCOMPARE(h.questions.size(), 1);
    QVERIFY2(h.questions.constLast().startsWith(cut.figures), qPrintable(h.questions.constLast()));

    crop->setChecked(false);
    QCOMPARE(h.grid()->geometry(), whole);
    for (const char* box : boxes)
        if (const QAction* mark = h.markOf(box)) QVERIFY(!mark->toolTip().contains("outside the map"));
    const QSize wholeTile(h.grid()->grid()->tileWidth, h.grid()->grid()->tileHeight);
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    const WrittenRun full = writtenIn(pictures.path());
    QCOMPARE(wholeTile, full.tile);
    QCOMPARE(h.questions.size(), 2);
    QVERIFY2(h.questions.constLast().startsWith(full.figures), qPrintable(h.questions.constLast()));
    QVERIFY(cut.tile != full.tile && cut.figures != full.figures);
}

// A drag with the right mouse button over a picture in latitude and longitude fills the four boxes with the
// rectangle's corners, in any direction, kept inside the picture and scaled back from a fitted picture; over
// a picture without a georeference it changes nothing. The F is placed at 139.5 to 141 east, 35.125 to
// 35.75 north, a quarter degree per column and an eighth per row.
void MainTest::rightDragFillsCorners_data() {
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QSize>("size");  // the F's size: larger ones are fitted into the window
    QTest::addColumn<QPoint>("from");
    QTest::addColumn<QPoint>("to");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<bool>("menu");  // whether the picture's menu opens
    const QStringList untouched{"0", "0", "0", "0"};
    const QSize small(60, 50);
    QTest::newRow("down and right") << "wgs84.tif" << small << QPoint(10, 10) << QPoint(30, 40)
                                    << QStringList{"35.625", "139.75", "35.25", "140.25"} << false;
    QTest::newRow("up and left") << "wgs84.tif" << small << QPoint(30, 40) << QPoint(10, 10)
                                 << QStringList{"35.625", "139.75", "35.25", "140.25"} << false;
    QTest::newRow("beyond the picture") << "wgs84.tif" << small << QPoint(-20, 20) << QPoint(200, 300)
                                        << QStringList{"35.5", "139.5", "35.125", "141"} << false;
    // 6000 × 5000 pixels shown at a tenth or less: the rectangle is read at the picture's own scale.
    QTest::newRow("fitted picture") << "wgs84.tif" << QSize(6000, 5000) << QPoint(0, 0) << QPoint(-1, -1)
                                    << QStringList{"35.75", "139.5", "35.125", "141"} << false;
    QTest::newRow("no georeference") << "plain.bmp" << small << QPoint(10, 10) << QPoint(30, 40) << untouched
                                     << false;
    // A click, even one that moves a pixel or two, opens the picture's menu and fills nothing.
    QTest::newRow("click") << "wgs84.tif" << small << QPoint(20, 20) << QPoint(22, 21) << untouched << true;
}

void MainTest::rightDragFillsCorners() {
    QFETCH(QString, picture);
    QFETCH(QSize, size);
    QFETCH(QPoint, from);
    QFETCH(QPoint, to);
    QFETCH(QStringList, boxes);
    QFETCH(bool, menu);
    QTemporaryDir pictures;
    const double perColumn = 1.5 / size.width(), perRow = -0.625 / size.height();
    writeRaster(pictures.filePath("wgs84.tif").toStdString(), "GTiff",
                blankRaster(size.width(), size.height(), 3), {},
                placedAt(139.5, 35.75, perColumn, perRow, "EPSG:4326"));
    writeBmp(pictures.filePath("plain.bmp"), cornerPicture(size.width(), size.height()));
    Harness h;
    auto* fit = h.window->findChild<QAction*>("actFitPicture");
    fit->setChecked(size.width() > 1000);
    const auto unfit = qScopeGuard([fit] { fit->setChecked(false); });
    QVERIFY(h.showAndActivate());
    h.browse(pictures.filePath(picture));
    QCOMPARE(h.errors, QStringList());
    auto* image = h.find<ImageArea>("Image1");
    if (to == QPoint(-1, -1)) {
        // The fitted picture's bottom-right corner as it is shown.
        QVERIFY(image->scaleX() < 0.1);
        to = QPoint(int(std::lround(size.width() * image->scaleX())),
                    int(std::lround(size.height() * image->scaleY())));
    }
    QList<QAction*> opened;  // the actions of a menu that opened
    QTimer poll;
    connect(&poll, &QTimer::timeout, [&opened] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            opened = popup->actions();
            popup->close();
        }
    });
    poll.start(10);
    const auto send = [image](QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons held) {
        QMouseEvent event(type, at, image->mapToGlobal(at), button, held, Qt::NoModifier);
        QApplication::sendEvent(image, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::RightButton, Qt::RightButton);
    send(QEvent::MouseMove, (from + to) / 2, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseMove, to, Qt::NoButton, Qt::RightButton);
    send(QEvent::MouseButtonRelease, to, Qt::RightButton, Qt::NoButton);
    const QStringList read{h.text("edtLatTop"), h.text("edtLonLeft"), h.text("edtLatBottom"),
                           h.text("edtLonRight")};
    QCOMPARE(read, boxes);
    QCOMPARE(opened, menu ? image->actions() : QList<QAction*>());
}

// "Open a tile service or package…" lists the levels of the area in the corner boxes with the figures
// --dry-run gives, the default level chosen; OK fetches the chosen level's map and shows it, and Create Map
// then writes the files bmputil-cli --tiles writes, from the cache. A fetch waiting on a slow server stops
// within a second of Escape, the picture shown staying.
void MainTest::tileServiceRunMatchesCommandLine() {
    QTemporaryDir work;
    const std::filesystem::path root = work.filePath("pyramid").toStdString();
    tiletest::writeSource(work.filePath("source.tif").toStdString());
    tiletest::writePyramid(work.filePath("source.tif").toStdString(), root, 11);
    tiletest::TileServer server(root);
    const QString templ = QString::fromStdString(server.templ());
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", work.filePath("cache").toUtf8());
    const auto restore = qScopeGuard([&cacheBefore] { qputenv("XDG_CACHE_HOME", cacheBefore); });
    const QStringList area{"35.35", "139.05", "35.05", "139.55"};
    // The command line's files for the area `corners` at level 11, in the folder `out`.
    const auto byCli = [&](const QString& out, const QStringList& corners) {
        QVERIFY(QDir().mkpath(work.filePath(out)));
        const QStringList args{"--tiles", templ, "--zoom", "11", "--cache", work.filePath("cliCache"),
                               "--cols",  "2",   "--rows", "2",  "--depth", "8"};
        QProcess cli;
        cli.start(qEnvironmentVariable("BMPUTIL_CLI"),
                  args + QStringList{"--top", corners[0], "--left", corners[1], "--bottom", corners[2],
                                     "--right", corners[3], "--out", work.filePath(out)});
        QVERIFY(cli.waitForFinished(60'000));
        QCOMPARE(cli.exitCode(), 0);
    };
    const QStringList smaller{"35.3", "139.05", "35.1", "139.5"};
    byCli("byCli", area);
    byCli("smaller", smaller);
    const std::size_t cliRequests = server.log().size();

    Harness h(kEnglish);
    const char* const boxes[] = {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    for (int i = 0; i < 4; ++i) h.setText(boxes[i], area[i]);
    h.setText("edtNCol", "2");
    h.setText("edtNRow", "2");
    h.find<QComboBox>("cbColorbit")->setCurrentText("8");
    QStringList listed;
    QString preselected;
    whenShown(h.window.get(), "tileSourceDialog", [&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("edtTileSource")->setText(templ);
        auto* levels = dialog->findChild<QListWidget*>("lstZoom");
        QTRY_VERIFY(levels->count() > 0);
        for (int i = 0; i < levels->count(); ++i) listed << levels->item(i)->text();
        preselected = levels->currentItem()->text();
        levels->setCurrentRow(11);
        dialog->findChild<QPushButton*>("btnTileOk")->click();
    });
    h.window->findChild<QAction*>("actOpenTileSource")->trigger();
    h.waitForJob();
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(listed.size(), 20);  // a bare template names no levels: 0 to 19
    QCOMPARE(listed[11], QString("11: 728 × 535 pixels, 9 tiles (0 cached)"));
    QVERIFY2(listed[0].endsWith(" pixels, 1 tile (0 cached)"), qPrintable(listed[0]));
    // The deepest level at which the area is at most 10 000 pixels each way.
    QVERIFY2(preselected.startsWith("14: "), qPrintable(preselected));
    const Picture* shown = h.find<ImageArea>("Image1")->picture();
    QVERIFY(shown != nullptr);
    QCOMPARE(QSize(shown->width(), shown->height()), QSize(728, 535));
    QCOMPARE(h.text("edtFilename"), templ);
    QCOMPARE(server.log().size(), cliRequests + 9);

    // The run cuts the map fetched to show it, opening nothing.
    const std::int64_t opened = sourcesOpened();
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(filesIn(QDir::currentPath()), mapFiles(4));
    compareFolders(QDir::currentPath(), work.filePath("byCli"));
    QCOMPARE(server.log().size(), cliRequests + 9);  // cut from the cache
    QCOMPARE(sourcesOpened(), opened);

    // Other corners typed: Create Map fetches their area first (from the cache here) and shows it, and cuts
    // what it fetched.
    for (int i = 0; i < 4; ++i) h.setText(boxes[i], smaller[i]);
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(h.find<ImageArea>("Image1")->picture()->width(), 655);
    compareFolders(QDir::currentPath(), work.filePath("smaller"));
    QCOMPARE(server.log().size(), cliRequests + 9);
    QCOMPARE(sourcesOpened(), opened + 1);

    // A level not yet cached, from a server that answers slowly.
    server.fault("slow", 0, 30);
    const auto quick = qScopeGuard([&server] { server.fault("none", 0); });
    whenShown(h.window.get(), "tileSourceDialog", [](QWidget* dialog) {
        auto* levels = dialog->findChild<QListWidget*>("lstZoom");
        QTRY_VERIFY(levels->count() > 0);
        levels->setCurrentRow(12);
        dialog->findChild<QPushButton*>("btnTileOk")->click();
    });
    h.window->findChild<QAction*>("actOpenTileSource")->trigger();
    QVERIFY(h.window->jobRunning());
    QTest::qWait(500);
    QElapsedTimer stopping;
    stopping.start();
    QTest::keyClick(h.window.get(), Qt::Key_Escape);
    h.waitForJob();
    QVERIFY2(stopping.elapsed() < 1000, qPrintable(QString::number(stopping.elapsed())));
    QCOMPARE(h.outcome(), QString("Loading stopped: the picture shown stays"));
    QCOMPARE(h.find<ImageArea>("Image1")->picture()->width(), 655);
}

// The dialog's levels come from the engine's plan for the area of the corner boxes, in the window's
// language; a source it cannot use, or corners that are no area, leave the list empty, say why and keep OK
// from the dialog. No tile is asked for: the plan only reckons (a WMTS service's capabilities are fetched).
void MainTest::tileSourceDialogLevels_data() {
    QTest::addColumn<QString>("source");  // "%1" stands for the test's folder
    QTest::addColumn<QStringList>("corners");
    QTest::addColumn<QString>("locale");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("chosen");  // the preselected level's line
    QTest::addColumn<QString>("attribution");
    QTest::addColumn<QString>("problem");  // a part of the problem shown
    const QStringList area{"35.35", "139.05", "35.05", "139.55"};
    const QString none;
    QTest::newRow("map source file") << "%1/source.xml" << area << kEnglish << 3
                                     << "12: 1456 × 1069 pixels, 30 tiles (0 cached)"
                                     << "© Test contributors" << none;
    QTest::newRow("map source file, Japanese")
        << "%1/source.xml" << area << kJapanese << 3
        << "12: 1456 × 1069 ピクセル、タイル 30 枚 (キャッシュ済み 0 枚)"
        << "© Test contributors" << none;
    QTest::newRow("WMTS service description")
        << "%1/wmts.xml" << area << kEnglish << 14 << "14: 5825 × 4277 pixels, 408 tiles (0 cached)" << none
        << none;
    QTest::newRow("bare template") << "http://127.0.0.1:9/{z}/{x}/{y}.png" << area << kEnglish << 20
                                   << "14: 5825 × 4277 pixels, 408 tiles (0 cached)" << none << none;
    QTest::newRow("file address") << "file:///tmp/{z}/{x}/{y}.png" << area << kEnglish << 0 << none << none
                                  << "neither an http(s) address nor a map source file";
    QTest::newRow("corners not an area") << "%1/source.xml" << QStringList{"0", "0", "0", "0"} << kEnglish
                                         << 0 << none << none << "the four corners do not enclose an area";
}

void MainTest::tileSourceDialogLevels() {
    QFETCH(QString, source);
    QFETCH(QStringList, corners);
    QFETCH(QString, locale);
    QFETCH(int, count);
    QFETCH(QString, chosen);
    QFETCH(QString, attribution);
    QFETCH(QString, problem);
    QTemporaryDir work;
    QFile xml(work.filePath("source.xml"));
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write(
        "<customMapSource><name>Test</name><minZoom>10</minZoom><maxZoom>12</maxZoom>"
        "<url>http://127.0.0.1:9/{$z}/{$x}/{$y}.png</url><attribution>\xC2\xA9 Test contributors"
        "</attribution></customMapSource>\n");
    xml.close();
    // The tests' tile server as a WMTS service: its capabilities offer levels 5 to 18 in this matrix set.
    std::optional<tiletest::TileServer> server;
    if (source.contains("wmts.xml")) {
        server.emplace(work.path().toStdString());
        QFile wmts(work.filePath("wmts.xml"));
        QVERIFY(wmts.open(QIODevice::WriteOnly));
        // The server takes seconds to answer, which the dialog must not wait for.
        const auto description = [&](int delay) {
            return QString(
                       "<GDAL_WMTS><GetCapabilitiesUrl>%1/wmts/capabilities.xml?delay=%2"
                       "</GetCapabilitiesUrl><TileMatrixSet>EPSG:3857</TileMatrixSet></GDAL_WMTS>\n")
                .arg(QString::fromStdString(server->base()))
                .arg(delay)
                .toUtf8();
        };
        wmts.write(description(3));
        QFile closed(work.filePath("closed.xml"));  // answered first, so that its job ends within the test
        QVERIFY(closed.open(QIODevice::WriteOnly));
        closed.write(description(2));
    }
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", work.filePath("cache").toUtf8());
    const auto restore = qScopeGuard([&cacheBefore] { qputenv("XDG_CACHE_HOME", cacheBefore); });
    const TypedCorners typed = typedCorners({corners[0].toStdString(), corners[1].toStdString(),
                                             corners[2].toStdString(), corners[3].toStdString()});
    QElapsedTimer opening;
    opening.start();
    TileSourceDialog dialog(typed, source.contains("%1") ? source.arg(work.path()) : source,
                            languageOfLocale(locale.toStdString()), {}, nullptr);
    auto* levels = dialog.findChild<QListWidget*>("lstZoom");
    if (server) {
        QVERIFY2(opening.elapsed() < 1500, qPrintable(QString::number(opening.elapsed())));
        QVERIFY(dialog.findChild<QLabel*>("lblTileProblem")->text().contains("/wmts/capabilities.xml"));
        QVERIFY(!dialog.findChild<QPushButton*>("btnTileOk")->isEnabled());
        // A dialog closed while the description is fetched does not wait for it either.
        opening.restart();
        { TileSourceDialog closed(typed, work.filePath("closed.xml"), languageOfLocale("C"), {}, nullptr); }
        QVERIFY2(opening.elapsed() < 1500, qPrintable(QString::number(opening.elapsed())));
    }
    QTRY_COMPARE_WITH_TIMEOUT(levels->count(), count, 15000);
    QCOMPARE(levels->currentItem() ? levels->currentItem()->text() : QString(), chosen);
    QCOMPARE(dialog.findChild<QLabel*>("lblAttribution")->text(), attribution);
    const QString shown = dialog.findChild<QLabel*>("lblTileProblem")->text();
    QVERIFY2(problem.isEmpty() ? shown.isEmpty() : shown.contains(problem), qPrintable(shown));
    QCOMPARE(dialog.findChild<QPushButton*>("btnTileOk")->isEnabled(), count > 0);
}

// The README's picture of the tile source dialog: a map source file of the tests' tile server on 127.0.0.1,
// its levels for the area of the corner boxes, the one fetched before counted as cached, and the source's
// attribution. With BMPUTIL_SCREENSHOT set, the dialog is saved there as a PNG picture.
void MainTest::tileSourceDialogWithCachedLevel() {
    QTemporaryDir work;
    const std::filesystem::path root = work.filePath("pyramid").toStdString();
    tiletest::writeSource(work.filePath("source.tif").toStdString());
    tiletest::writePyramid(work.filePath("source.tif").toStdString(), root, 11);
    tiletest::TileServer server(root);
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", work.filePath("cache").toUtf8());
    const auto restore = qScopeGuard([&cacheBefore] { qputenv("XDG_CACHE_HOME", cacheBefore); });
    // In the current folder, so that the dialog shows its name alone.
    QFile xml("test-tiles.xml");
    QVERIFY(xml.open(QIODevice::WriteOnly));
    xml.write(QString("<customMapSource>\n  <name>Test tiles</name>\n  <minZoom>9</minZoom>\n"
                      "  <maxZoom>12</maxZoom>\n  <tileType>png</tileType>\n"
                      "  <url>%1/tiles/{$z}/{$x}/{$y}.png</url>\n"
                      "  <attribution>\u00A9 bmputil test tiles</attribution>\n</customMapSource>\n")
                  .arg(QString::fromStdString(server.base()))
                  .toUtf8());
    xml.close();

    Harness h(kEnglish);
    const QStringList area{"35.35", "139.05", "35.05", "139.55"};
    const char* const boxes[] = {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    for (int i = 0; i < 4; ++i) h.setText(boxes[i], area[i]);
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    whenShown(h.window.get(), "tileSourceDialog", [](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("edtTileSource")->setText("test-tiles.xml");
        auto* levels = dialog->findChild<QListWidget*>("lstZoom");
        QTRY_VERIFY(levels->count() > 0);
        levels->setCurrentRow(2);  // level 11
        dialog->findChild<QPushButton*>("btnTileOk")->click();
    });
    h.window->findChild<QAction*>("actOpenTileSource")->trigger();
    h.waitForJob();
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(server.log().size(), std::size_t{9});

    QStringList listed;
    QString chosen, attribution;
    QImage shot;
    whenShown(h.window.get(), "tileSourceDialog", [&](QWidget* dialog) {
        auto* levels = dialog->findChild<QListWidget*>("lstZoom");
        for (int i = 0; i < levels->count(); ++i) listed << levels->item(i)->text();
        chosen = levels->currentItem() ? levels->currentItem()->text() : QString();
        attribution = dialog->findChild<QLabel*>("lblAttribution")->text();
        QTest::qWait(50);  // painted once
        shot = dialog->grab().toImage();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    h.window->findChild<QAction*>("actOpenTileSource")->trigger();
    QCOMPARE(listed.size(), 4);  // levels 9 to 12
    QCOMPARE(listed[2], QString("11: 728 × 535 pixels, 9 tiles (9 cached)"));
    QCOMPARE(chosen, listed.constLast());  // the default: the deepest level
    QCOMPARE(attribution, QString("\u00A9 bmputil test tiles"));
    QCOMPARE(server.log().size(), std::size_t{9});  // the levels are reckoned, not fetched
    QVERIFY(!shot.isNull());
    const QByteArray path = qgetenv("BMPUTIL_SCREENSHOT");
    if (!path.isEmpty()) QVERIFY(shot.save(QString::fromLocal8Bit(path), "PNG"));
}

// A level the service lacks (the tests' server has level 11 only) is told after the tile at the middle of
// the area and the row across it, not after every tile of the area; the dialog then offers the address
// typed, and counts the tiles found missing as missing, not as cached.
void MainTest::tileLevelTheServiceLacks() {
    QTemporaryDir work;
    const std::filesystem::path root = work.filePath("pyramid").toStdString();
    tiletest::writeSource(work.filePath("source.tif").toStdString());
    tiletest::writePyramid(work.filePath("source.tif").toStdString(), root, 11);
    tiletest::TileServer server(root);
    const QString templ = QString::fromStdString(server.templ());
    const QByteArray cacheBefore = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", work.filePath("cache").toUtf8());
    const auto restore = qScopeGuard([&cacheBefore] { qputenv("XDG_CACHE_HOME", cacheBefore); });

    Harness h(kEnglish);
    const QStringList area{"35.35", "139.05", "35.05", "139.55"};
    const char* const boxes[] = {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    for (int i = 0; i < 4; ++i) h.setText(boxes[i], area[i]);
    whenShown(h.window.get(), "tileSourceDialog", [&](QWidget* dialog) {
        dialog->findChild<QLineEdit*>("edtTileSource")->setText(templ);
        auto* levels = dialog->findChild<QListWidget*>("lstZoom");
        QTRY_VERIFY(levels->count() > 0);
        levels->setCurrentRow(12);  // 30 tiles over the area
        dialog->findChild<QPushButton*>("btnTileOk")->click();
    });
    h.window->findChild<QAction*>("actOpenTileSource")->trigger();
    h.waitForJob();
    QCOMPARE(h.errors.size(), 1);
    QVERIFY2(h.errors[0].contains("zoom level 12"), qPrintable(h.errors[0]));
    const std::size_t asked = server.log().size();
    QVERIFY2(asked >= 2 && asked <= 8, qPrintable(QString::number(asked)));  // the middle, then its row
    QCOMPARE(h.find<ImageArea>("Image1")->picture(), nullptr);

    QString offered, level12;
    whenShown(h.window.get(), "tileSourceDialog", [&](QWidget* dialog) {
        offered = dialog->findChild<QLineEdit*>("edtTileSource")->text();
        auto* levels = dialog->findChild<QListWidget*>("lstZoom");
        QTRY_VERIFY(levels->count() > 12);
        level12 = levels->item(12)->text();
        dialog->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
    });
    h.window->findChild<QAction*>("actOpenTileSource")->trigger();
    QCOMPARE(offered, templ);
    QCOMPARE(level12, QString("12: 1456 × 1069 pixels; tiles: 30 (0 cached, %1 missing from the service)")
                          .arg(asked));  // the middle tile lies in its row, asked for once
}

// A tile package chosen with the dialog's Browse is shown whole at the chosen level; Create Map writes what
// bmputil-cli writes for the package at that level, whole or, with "Cut only the area in the corner boxes",
// the area as --crop cuts it, into the package's folder; the tile grid shows those tiles.
void MainTest::tilePackageRunMatchesCommandLine_data() {
    QTest::addColumn<bool>("crop");
    QTest::newRow("whole") << false;
    QTest::newRow("the area only") << true;
}

void MainTest::tilePackageRunMatchesCommandLine() {
    QFETCH(bool, crop);
    QTemporaryDir work, byCli;
    const QString package = work.filePath("map.mbtiles");
    writePackage(package);
    const QStringList area{"35.3", "139.1", "35.1", "139.4"};
    QStringList args{"--zoom", "10", "--cols", "2", "--rows", "2", "--depth", "24", "--out", byCli.path()};
    if (crop)
        args << "--crop"
             << "--top" << area[0] << "--left" << area[1] << "--bottom" << area[2] << "--right" << area[3];
    QProcess cli;
    cli.start(qEnvironmentVariable("BMPUTIL_CLI"), args << package);
    QVERIFY(cli.waitForFinished(60'000));
    QCOMPARE(cli.exitCode(), 0);

    Harness h;
    h.nextFolder = work.path();
    auto* cropAction = h.window->findChild<QAction*>("actCrop");
    cropAction->setChecked(crop);
    const auto uncrop = qScopeGuard([cropAction] { cropAction->setChecked(false); });
    const char* const boxes[] = {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    for (int i = 0; i < 4; ++i) h.setText(boxes[i], area[i]);
    h.setText("edtNCol", "2");
    h.setText("edtNRow", "2");
    h.find<QComboBox>("cbColorbit")->setCurrentText("24");
    h.nextTileFile = package;
    QStringList listed;
    whenShown(h.window.get(), "tileSourceDialog", [&listed](QWidget* dialog) {
        dialog->findChild<QPushButton*>("btnTileBrowse")->click();
        auto* levels = dialog->findChild<QListWidget*>("lstZoom");
        for (int i = 0; i < levels->count(); ++i) listed << levels->item(i)->text();
        dialog->findChild<QPushButton*>("btnTileOk")->click();  // the deepest level, chosen at first
    });
    h.window->findChild<QAction*>("actOpenTileSource")->trigger();
    h.waitForJob();
    QCOMPARE(h.errors, QStringList());
    // The levels as --dry-run lists them for the package.
    QCOMPARE(listed, (QStringList{"9: 218 × 178 ピクセル", "10: 437 × 357 ピクセル"}));
    QCOMPARE(h.text("edtFilename"), package);
    // The grid's tiles are those the run writes; a cut-out's grid lies over the area, inside the map shown.
    const QSize gridTile(h.grid()->grid()->tileWidth, h.grid()->grid()->tileHeight);
    const QRect map = h.find("Image1")->geometry();
    QCOMPARE(h.grid()->geometry().topLeft() == map.topLeft(), !crop);
    if (crop) QVERIFY(map.contains(h.grid()->geometry()));
    const std::int64_t opened = sourcesOpened();  // the package whole to show it, or the area for the grid
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(filesIn(work.path()), mapFiles(4, {"map.mbtiles", "source.tif"}));
    compareFolders(work.path(), byCli.path());
    QCOMPARE(gridTile, QImage(work.filePath("0.bmp")).size());
    QCOMPARE(sourcesOpened(), opened);  // the run cuts what the window opened
}

// A map with no picture file of its own (here a tile package) asks where its files go, starting at the
// folder chosen last; a folder that holds another map's mapinfo.dat is named with that map's grid, and a No
// writes nothing. The package's own folder gets nothing.
void MainTest::tileMapAsksWhereItsFilesGo() {
    QTemporaryDir work, other;
    const QString package = work.filePath("map.mbtiles");
    writePackage(package);
    // A finished 3 × 4 map in the other folder.
    const QByteArray old = "tile of the earlier map";
    for (int i = 0; i < 12; ++i) {
        QFile tile(other.filePath(QString("%1.bmp").arg(i)));
        QVERIFY(tile.open(QIODevice::WriteOnly));
        tile.write(old);
    }
    QFile info(other.filePath("mapinfo.dat"));
    QVERIFY(info.open(QIODevice::WriteOnly));
    info.write(
        "Quorel CE\r\n101\r\nbmp\r\n3\r\n4\r\n36.000000\r\n139.000000\r\n35.000000\r\n"
        "140.000000\r\n334\r\n200\r\n8\r\n");
    info.close();
    const QStringList otherBefore = filesIn(other.path());
    const auto unchanged = [&](int tile) {
        QFile file(other.filePath(QString("%1.bmp").arg(tile)));
        return file.open(QIODevice::ReadOnly) && file.readAll() == old;
    };

    Harness h(kEnglish);
    h.setText("edtNCol", "2");
    h.setText("edtNRow", "2");
    h.nextTileFile = package;
    whenShown(h.window.get(), "tileSourceDialog", [](QWidget* dialog) {
        dialog->findChild<QPushButton*>("btnTileBrowse")->click();
        dialog->findChild<QPushButton*>("btnTileOk")->click();
    });
    h.window->findChild<QAction*>("actOpenTileSource")->trigger();
    h.waitForJob();
    QCOMPARE(h.errors, QStringList());
    const QString start = QDir::currentPath();

    // Cancelled: nothing written anywhere.
    h.nextFolder.reset();
    h.click("btnGO");
    QCOMPARE(h.outcome(), QString("Nothing was written"));
    // The other map's folder, answered No.
    h.nextFolder = other.path();
    h.answer = false;
    h.click("btnGO");
    const QString shown = QDir::toNativeSeparators(other.path());
    QCOMPARE(h.questions,
             QStringList{QString("The folder %1 already holds another map's mapinfo.dat (3 × 4 "
                                 "tiles); this map replaces its tiles of the same numbers and its "
                                 "mapinfo.dat. Go on?")
                             .arg(shown)});
    QCOMPARE(h.outcome(), QString("Nothing was written"));
    QCOMPARE(filesIn(other.path()), otherBefore);
    QVERIFY(unchanged(0));
    // Answered Yes: the tiles of the same numbers and mapinfo.dat are replaced, and the outcome names the
    // folder; the same map written there again asks nothing more.
    h.answer = true;
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(h.outcome(), QString("4 tiles and mapinfo.dat written to %1").arg(shown));
    QVERIFY(!unchanged(3));
    QVERIFY(unchanged(4));
    h.click("btnGO");
    QCOMPARE(h.questions.size(), 2);
    QCOMPARE(h.folderStarts, (QStringList{start, start, other.path(), other.path()}));
    QCOMPARE(filesIn(work.path()), (QStringList{"map.mbtiles", "source.tif"}));
    QCOMPARE(filesIn(start), QStringList());
}

// A name in the box that is not the loaded picture's (typed, or left by a failed Browse) is loaded first as
// Browse loads it, and the run stops there when it fails. In the folder: good.bmp (30 × 20), other.bmp
// (12 × 8), broken.bmp (text). The run starts in an empty folder of its own.
void MainTest::typedNameIsLoadedFirst_data() {
    QTest::addColumn<QStringList>("browsed");  // pictures browsed to first, in order
    QTest::addColumn<QString>("typed");        // typed into the box afterwards; null: left as it is
    QTest::addColumn<QString>("error");        // "%1" stands for the pictures' folder
    QTest::addColumn<QSize>("image1");         // Image1's size afterwards
    QTest::addColumn<bool>("written");         // whether the map was written into the pictures' folder
    const QString none;
    const QSize blank(257, 153), good(30, 20), other(12, 8);
    QTest::newRow("typed, nothing loaded") << QStringList() << "%1/other.bmp" << none << other << true;
    QTest::newRow("typed relative to the current folder")
        << QStringList() << "other.bmp" << none << other << true;
    QTest::newRow("typed over a loaded picture")
        << QStringList{"good.bmp"} << "%1/other.bmp" << none << other << true;
    QTest::newRow("same name as loaded") << QStringList{"good.bmp"} << none << none << good << true;
    QTest::newRow("typed missing, nothing loaded")
        << QStringList() << "%1/missing.bmp"
        << QString("ファイル %1/missing.bmp は開けません (ファイルがありません)") << blank << false;
    QTest::newRow("typed missing over a loaded picture")
        << QStringList{"good.bmp"} << "missing.bmp"
        << QString("ファイル %1/missing.bmp は開けません (ファイルがありません)") << good << false;
    QTest::newRow("blanks alone") << QStringList() << "  "
                                  << QString(
                                         "拡張子 . の画像形式は処理できません (ファイル %1/   はありません)")
                                  << blank << false;
    QTest::newRow("after a failed Browse") << QStringList{"good.bmp", "broken.bmp"} << none
                                           << QString("ビットマップイメージが不正です") << good << false;
}

void MainTest::typedNameIsLoadedFirst() {
    QFETCH(QStringList, browsed);
    QFETCH(QString, typed);
    QFETCH(QString, error);
    QFETCH(QSize, image1);
    QFETCH(bool, written);
    const QString start = QDir::currentPath();
    QTemporaryDir pictures;
    const QString folder = pictures.path();
    writeBmp(pictures.filePath("good.bmp"), cornerPicture(30, 20));
    writeBmp(pictures.filePath("other.bmp"), cornerPicture(12, 8));
    QFile broken(pictures.filePath("broken.bmp"));
    QVERIFY(broken.open(QIODevice::WriteOnly) && broken.write("this is not a picture") > 0);
    broken.close();
    const QStringList pictureFiles = filesIn(folder);

    Harness h;
    for (const QString& name : browsed) h.browse(pictures.filePath(name));
    h.errors.clear();
    if (!typed.isNull()) {
        QDir::setCurrent(folder);  // where a relative name is looked up
        h.setText("edtFilename", QString(typed).replace("%1", folder));
        QDir::setCurrent(typed.startsWith("%1") ? start : folder);
    }
    const QString before = QDir::currentPath();
    h.click("btnGO");
    QCOMPARE(h.errors, error.isNull() ? QStringList() : QStringList{QString(error).replace("%1", folder)});
    QCOMPARE(h.find("Image1")->size(), image1);
    QCOMPARE(filesIn(folder), written ? mapFiles(12, pictureFiles) : pictureFiles);
    QCOMPARE(filesIn(start), QStringList());
    QCOMPARE(h.find<ImageArea>("Image2")->picture() != nullptr, written);
    if (!written && browsed.isEmpty()) QCOMPARE(h.find<ImageArea>("Image1")->picture(), nullptr);
    // The current folder follows the picture shown.
    QCOMPARE(QDir::currentPath(), written || !browsed.isEmpty() ? folder : before);
}

// A run that fails leaves both picture areas as they were: the same pictures at the same sizes.
void MainTest::failedRunLeavesWindowAsItWas_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("column count") << "edtNCol"
                                  << "abc" << QString("'abc' は整数ではありません (横分割数)");
    QTest::newRow("row count") << "edtNRow"
                               << "0" << QString("ゼロによる除算");
    QTest::newRow("missing file") << "edtFilename"
                                  << "missing.bmp"
                                  << QString("ファイル %1/missing.bmp は開けません (ファイルがありません)");
}

void MainTest::failedRunLeavesWindowAsItWas() {
    QFETCH(QString, field);
    QFETCH(QString, text);
    QFETCH(QString, error);
    const QString folder = QDir::currentPath();
    for (const bool loaded : {false, true}) {
        Harness h;
        if (loaded) {
            h.browse(writeBmp(QDir(folder).filePath("map.bmp"), cornerPicture(30, 20)));
            h.click("btnGO");
        } else {
            h.setText("edtFilename", "missing.bmp");
        }
        const Picture* image1 = h.find<ImageArea>("Image1")->picture();
        const Picture* image2 = h.find<ImageArea>("Image2")->picture();
        const QSize size1 = h.find("Image1")->size(), size2 = h.find("Image2")->size();
        const QStringList files = filesIn(folder);
        h.setText(qPrintable(field), text);
        h.errors.clear();
        h.click("btnGO");
        const QString expected =
            loaded ? error : QString("ファイル %1/missing.bmp は開けません (ファイルがありません)");
        QCOMPARE(h.errors, QStringList{QString(expected).replace("%1", folder)});
        QCOMPARE(h.find<ImageArea>("Image1")->picture(), image1);
        QCOMPARE(h.find<ImageArea>("Image2")->picture(), image2);
        QCOMPARE(h.find("Image1")->size(), size1);
        QCOMPARE(h.find("Image2")->size(), size2);
        QCOMPARE(filesIn(folder), files);
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }
}

// Every edit box, the colour depth's included, takes text of any length.
void MainTest::editBoxesHaveNoLengthLimit() {
    const Harness h;
    const QString longText(40000, u'7');
    QList<QLineEdit*> edits = h.window->findChildren<QLineEdit*>();
    QCOMPARE(edits.size(), 8);
    for (QLineEdit* edit : edits) {
        edit->setText(longText);
        edit->end(false);
        QTest::keyClicks(edit, "8");
        QCOMPARE(edit->text().size(), longText.size() + 1);
    }
}

// The window gives way to a tall title bar: its client area never drops below what the controls need.
void MainTest::clientSizeUnderFrames_data() {
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QSize>("client");
    QTest::newRow("design frame") << QMargins(4, 23, 4, 4) << QSize(550, 490);
    QTest::newRow("thin frame") << QMargins(2, 2, 2, 2) << QSize(554, 513);
    QTest::newRow("no frame") << QMargins() << QSize(558, 517);
    QTest::newRow("tall title bar") << QMargins(4, 37, 4, 4) << QSize(550, 490);
    QTest::newRow("wide borders") << QMargins(10, 50, 10, 10) << QSize(550, 490);
}

void MainTest::clientSizeUnderFrames() {
    QFETCH(QMargins, frame);
    QFETCH(QSize, client);
    QCOMPARE(clientSizeForFrame(frame), client);
}

void MainTest::errorsFollowTheCaptionLanguage_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("caption");  // of lbHdiv
    QTest::addColumn<QString>("error");
    QTest::newRow("ja") << kJapanese << QString("横分割数") << QString("'x' は整数ではありません (横分割数)");
    QTest::newRow("en") << kEnglish << QString("number of horizontal split")
                        << QString("number of horizontal split: 'x' is not a whole number");
    QTest::newRow("C") << "C" << QString("number of horizontal split")
                       << QString("number of horizontal split: 'x' is not a whole number");
}

// Captions and error messages are in one language, picked by one rule.
void MainTest::errorsFollowTheCaptionLanguage() {
    QFETCH(QString, locale);
    QFETCH(QString, caption);
    QFETCH(QString, error);
    Harness h(qPrintable(locale));
    h.browse(writeBmp(QDir::current().filePath("map.bmp")));
    h.setText("edtNCol", "x");
    h.click("btnGO");
    QCOMPARE(h.find<AutoLabel>("lbHdiv")->text(), caption);
    QCOMPARE(h.errors, QStringList{error});
}

void MainTest::createMapWithEmptyNameDoesNothing() {
    Harness h;
    h.click("btnGO");
    QCOMPARE(filesIn(QDir::currentPath()), QStringList());
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(h.find<ImageArea>("Image2")->picture(), nullptr);
    QCOMPARE(h.find<ImageArea>("Image1")->picture(), nullptr);
    QCOMPARE(h.find("Image2")->size(), QSize(265, 153));
}

// Through the real error box: it shows the message with its full stop, and afterwards the same button
// works again.
void MainTest::badColumnCountShowsErrorAndWindowStaysUsable() {
    MainServices services = defaultMainServices();
    services.localeName = kJapanese;
    TfrmMain window(services);
    window.show();
    window.findChild<QLineEdit*>("edtFilename")->setText(writeBmp(QDir::current().filePath("map.bmp")));
    window.findChild<QLineEdit*>("edtNCol")->setText("abc");
    QString shown;
    whenShown(&window, "errorBox", [&](QWidget* widget) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        shown = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    window.findChild<QPushButton*>("btnGO")->click();
    QVERIFY(QTest::qWaitFor([&] { return !window.jobRunning(); }));
    // The box is named after the fixed text; the closing parenthesis takes no full stop.
    QCOMPARE(shown, QString("'abc' は整数ではありません (横分割数)"));
    QCOMPARE(filesIn(QDir::currentPath()), QStringList{"map.bmp"});
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(window.isVisible());

    window.findChild<QLineEdit*>("edtNCol")->setText("3");
    window.findChild<QPushButton*>("btnGO")->click();
    QVERIFY(QTest::qWaitFor([&] { return !window.jobRunning(); }));
    QCOMPARE(filesIn(QDir::currentPath()), mapFiles(12, {"map.bmp"}));
}

void MainTest::endClosesWithExitCodeZero() {
    for (const bool byButton : {true, false}) {
        Harness h;
        h.window->show();
        QTimer::singleShot(0, [&] {
            if (byButton) {
                h.click("btnEnd");
            } else {
                h.window->close();  // the close box and Alt+F4 arrive as this close
            }
        });
        QCOMPARE(QApplication::exec(), 0);
        QVERIFY(!h.window->isVisible());
    }
}

// "Fit the picture to the window" shows a picture larger than the window smaller, whole and with its sides
// in proportion, inside the visible area; one that fits keeps its size. The grid follows the scale. The
// choice is remembered; switched off, the picture is back at its actual size, which is also the default. The
// picture's left half is red and its right half blue, so that a picture cut off at 1:1 shows.
void MainTest::fitPictureToWindow_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("rows");
    QTest::newRow("wider than the window") << QSize(3000, 600) << 4 << 3;
    QTest::newRow("taller than the window") << QSize(500, 2400) << 2 << 6;
    QTest::newRow("fits as it is") << QSize(120, 90) << 4 << 3;
    // Tiles that pad the picture with white: the grid reaches half as far again past the picture, further
    // than the room the fit leaves for a scroll bar.
    QTest::newRow("grid past the picture") << QSize(3000, 600) << 1499 << 1;
}

void MainTest::fitPictureToWindow() {
    QFETCH(QSize, picture);
    QFETCH(int, cols);
    QFETCH(int, rows);
    QImage halves(picture, QImage::Format_RGB32);
    halves.fill(Qt::blue);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width() / 2; ++x) halves.setPixel(x, y, qRgb(255, 0, 0));
    const QString path = writeBmp(QDir::current().filePath("map.bmp"), halves);
    const bool larger = picture.width() > 200 || picture.height() > 200;
    QSize fitted;
    for (const bool remembered : {false, true}) {
        Harness h(kEnglish);
        QVERIFY(h.showAndActivate());
        auto* fit = h.window->findChild<QAction*>("actFitPicture");
        QVERIFY(fit != nullptr);
        QCOMPARE(fit->text(), QString("Fit the picture to the window"));
        QCOMPARE(fit->isChecked(), remembered);
        h.setText("edtNCol", QString::number(cols));
        h.setText("edtNRow", QString::number(rows));
        h.browse(path);
        auto* image = h.find<ImageArea>("Image1");
        if (!remembered) {
            QCOMPARE(image->size(), picture);
            fit->setChecked(true);
            fitted = image->size();
        }
        QCOMPARE(image->size(), fitted);
        auto* scroller = h.window->findChild<QScrollArea*>();
        QVERIFY2(QRect(QPoint(0, 0), scroller->viewport()->size()).contains(image->geometry()),
                 "the whole picture is in sight");
        QVERIFY(!scroller->horizontalScrollBar()->isVisible() && !scroller->verticalScrollBar()->isVisible());
        if (larger) {
            // Smaller, in proportion (to a pixel), and filling the room along one side but for a scroll bar.
            QVERIFY(fitted.width() < picture.width() && fitted.height() < picture.height());
            QVERIFY(std::abs(fitted.width() * picture.height() - fitted.height() * picture.width()) <=
                    std::max(picture.width(), picture.height()));
            const int bar = scroller->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller);
            QVERIFY(image->geometry().right() + 1 + bar >= scroller->width() ||
                    image->geometry().bottom() + 1 + bar >= scroller->height());
        } else {
            QCOMPARE(fitted, picture);
        }
        const QImage shown = image->grab().toImage();
        QCOMPARE(shown.pixelColor(fitted.width() / 4, fitted.height() / 2), QColor(255, 0, 0));
        QCOMPARE(shown.pixelColor(fitted.width() * 3 / 4, fitted.height() / 2), QColor(0, 0, 255));
        // A grid that divides the picture evenly covers what is shown exactly.
        const bool even = picture.width() % cols == 0 && picture.height() % rows == 0;
        if (even) QCOMPARE(h.find("tileGrid")->geometry(), image->geometry());
        // The last tile a run shows fits beside and below the inputs as well: still no scroll bar.
        if (!remembered) {
            h.click("btnGO");
            QCOMPARE(h.errors, QStringList());
            QVERIFY(h.find<ImageArea>("Image2")->picture() != nullptr);
            QVERIFY(!scroller->horizontalScrollBar()->isVisible() &&
                    !scroller->verticalScrollBar()->isVisible());
        }
        if (larger && !remembered) {
            // A larger window gives a larger picture, and back.
            const QSize window = h.window->size();
            h.window->resize(window + QSize(300, 300));
            QTRY_VERIFY(image->width() > fitted.width() && image->height() > fitted.height());
            h.window->resize(window);
            QTRY_COMPARE(image->size(), fitted);
        }
        if (remembered) {
            fit->setChecked(false);
            QCOMPARE(image->size(), picture);
            if (even) QCOMPARE(h.find("tileGrid")->geometry(), image->geometry());
        }
    }
}

// The last tile is shown left of the picture's column, made smaller where it is wider, so that it never
// covers the picture; loading another picture clears it.
void MainTest::lastTileNeverCoversThePicture() {
    const QString large = writeBmp(QDir::current().filePath("large.bmp"), cornerPicture(1200, 900));
    const QString small = writeBmp(QDir::current().filePath("small.bmp"), cornerPicture(30, 20));
    Harness h(kEnglish);
    QVERIFY(h.showAndActivate());
    h.browse(large);
    h.setText("edtNCol", "2");
    h.setText("edtNRow", "2");
    h.find<QComboBox>("cbColorbit")->setCurrentText("24");
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    auto* image2 = h.find<ImageArea>("Image2");
    const QWidget* image1 = h.find("Image1");
    QCOMPARE(image2->picture()->width(), 600);
    QVERIFY2(!image2->geometry().intersects(image1->geometry()), "the tile covers the picture");
    QVERIFY(image2->geometry().right() < image1->geometry().left());
    QCOMPARE(image2->height() * 600, image2->width() * 450);  // in proportion
    QCOMPARE(image2->geometry().topLeft(), QPoint(8, 328));
    h.browse(small);
    QCOMPARE(image2->picture(), nullptr);
    QCOMPARE(image2->geometry(), QRect(8, 328, 265, 153));
}

// The progress dialog keeps its place over the window when the window moves.
void MainTest::progressDialogFollowsTheWindow() {
    const QString path = writeBmp(QDir::current().filePath("map.bmp"), cornerPicture(6000, 4000));
    Harness h(kEnglish, std::chrono::milliseconds(0));
    QVERIFY(h.showAndActivate());
    h.browse(path);
    h.setText("edtNCol", "16");
    h.setText("edtNRow", "16");
    h.find<QComboBox>("cbColorbit")->setCurrentText("8");
    h.window->findChild<QAction*>("actAdaptivePalette")->setChecked(true);
    h.find<QAbstractButton>("btnGO")->click();
    QWidget* dialog = nullptr;
    QTRY_VERIFY((dialog = h.window->findChild<QWidget*>("progressDialog")) != nullptr && dialog->isVisible());
    const QPoint before = dialog->pos();
    h.window->move(h.window->pos() + QPoint(40, 30));
    QTRY_COMPARE(dialog->pos(), before + QPoint(40, 30));
    dialog->findChild<QPushButton*>("cancelButton")->click();
    h.waitForJob();
}

// The status names the phase; the time left goes by the phase's own pace, so that a slow phase before it
// (opening the picture, making a colour table) does not stretch it.
void MainTest::progressTextsOfJobs_data() {
    QTest::addColumn<JobKind>("kind");
    QTest::addColumn<bool>("japanese");
    QTest::addColumn<JobPhase>("phase");
    QTest::addColumn<qint64>("done");
    QTest::addColumn<qint64>("total");
    QTest::addColumn<int>("seconds");  // since the phase began
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("timeLeft");
    const auto row = [](const char* name, JobKind kind, bool japanese, JobPhase phase, qint64 done,
                        qint64 total, int seconds, const char* status, const char* timeLeft) {
        QTest::newRow(name) << kind << japanese << phase << done << total << seconds
                            << QString::fromUtf8(status) << QString::fromUtf8(timeLeft);
    };
    using enum JobKind;
    using enum JobPhase;
    row("opening the picture", Cutting, false, Opening, 0, 0, 3, "Opening the picture",
        "Estimating the time left");
    row("Japanese opening", Cutting, true, Opening, 0, 0, 3, "画像を開いています", "残り時間を見積もり中");
    row("colour table begun", Cutting, false, ColourTable, 0, 2000, 1, "Building the colour table: 0%",
        "Estimating the time left");
    row("a quarter of the table", Cutting, false, ColourTable, 500, 2000, 3, "Building the colour table: 25%",
        "About 9 s left");
    row("Japanese table", Cutting, true, ColourTable, 1000, 2000, 4, "パレットを作成中 50%", "残り約 4 秒");
    row("first tile in hand", Cutting, false, Tiles, 0, 100, 0, "Writing tile 1 of 100",
        "Estimating the time left");
    row("a quarter of the tiles", Cutting, false, Tiles, 25, 100, 10, "Writing tile 26 of 100",
        "About 30 s left");
    row("last tile saved", Cutting, false, Tiles, 100, 100, 5, "Writing tile 100 of 100", "About 1 s left");
    row("Japanese tiles", Cutting, true, Tiles, 3, 12, 3, "タイル 4 / 12 を書き込み中", "残り約 9 秒");
    row("Japanese before the first band", Loading, true, Reading, 0, 0, 0, "画像ファイルを読み込み中",
        "残り時間を見積もり中");
    row("half read", Loading, false, Reading, 4500, 9000, 1, "Reading the picture file: 50%",
        "About 1 s left");
    row("a hundred seconds left", Loading, false, Reading, 1, 2, 100, "Reading the picture file: 50%",
        "About 2 min left");
    row("Japanese load in minutes", Loading, true, Reading, 1, 3, 600, "画像ファイルを読み込み中 33%",
        "残り約 20 分");
}

void MainTest::progressTextsOfJobs() {
    QFETCH(JobKind, kind);
    QFETCH(bool, japanese);
    QFETCH(JobPhase, phase);
    QFETCH(qint64, done);
    QFETCH(qint64, total);
    QFETCH(int, seconds);
    QFETCH(QString, status);
    QFETCH(QString, timeLeft);
    const BackgroundJob::Progress progress{phase, done, total, std::chrono::seconds(seconds)};
    const ProgressTexts texts =
        bmputil::progressTexts(kind, progress, japanese ? Language::Japanese : Language::English);
    QCOMPARE(texts.status, status);
    QCOMPARE(texts.timeLeft, timeLeft);
    QCOMPARE(texts.cancel, japanese ? QString("キャンセル") : QString("Cancel"));
}

// A run goes through its phases in order, the colour table among them only where an adapted table is made;
// each phase's time starts when it begins, not when the job began.
void MainTest::runPhases_data() {
    QTest::addColumn<QString>("depth");
    QTest::addColumn<bool>("adaptive");
    QTest::addColumn<QList<JobPhase>>("phases");  // after opening the picture
    using enum JobPhase;
    QTest::newRow("8 bits, adapted") << "8" << true << QList<JobPhase>{ColourTable, Tiles};
    QTest::newRow("4 bits, adapted") << "4" << true << QList<JobPhase>{ColourTable, Tiles};
    QTest::newRow("8 bits, fixed table") << "8" << false << QList<JobPhase>{Tiles};
    QTest::newRow("24 bits, adapted chosen") << "24" << true << QList<JobPhase>{Tiles};
}

void MainTest::runPhases() {
    QFETCH(QString, depth);
    QFETCH(bool, adaptive);
    QFETCH(QList<JobPhase>, phases);
    Harness h;
    h.browse(writeBmp(QDir::current().filePath("map.bmp"), cornerPicture(30, 20)));
    h.window->findChild<QAction*>("actAdaptivePalette")->setChecked(adaptive);
    h.find<QComboBox>("cbColorbit")->setCurrentText(depth);
    QList<JobPhase> seen;
    connect(h.window.get(), &TfrmMain::jobPhaseStarted, h.window.get(),
            [&seen](JobPhase phase) { seen << phase; });
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(seen, phases);
}

void MainTest::phaseTimeStartsWithThePhase() {
    using Clock = std::chrono::steady_clock;
    std::atomic<bool> begun = false, release = false;
    BackgroundJob job(
        [&](BackgroundJob::Steps& steps) {
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            steps.begin(JobPhase::Tiles, 10);
            begun = true;
            while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        },
        JobPhase::Opening);
    QSignalSpy started(&job, &BackgroundJob::phaseStarted);
    const Clock::time_point start = Clock::now();
    job.start();
    QTRY_VERIFY(begun);
    const BackgroundJob::Progress progress = job.progress();
    const Clock::duration sinceStart = Clock::now() - start;
    release = true;
    QCOMPARE(progress.phase, JobPhase::Tiles);
    QCOMPARE(progress.total, qint64(10));
    QVERIFY2(progress.elapsed <= sinceStart - std::chrono::milliseconds(600),
             "the phase's time leaves out the phase before");
    QTRY_COMPARE(started.count(), 1);
    QCOMPARE(started.at(0).at(0).value<JobPhase>(), JobPhase::Tiles);
}

// Cancel, the close box and END during a run each stop it after the tile in hand: the tiles on disk are
// whole and those of an uninterrupted run, mapinfo.dat is not written, and the window is as after a failed
// run (or closes, once the run has stopped).
void MainTest::stoppedRunKeepsCompleteTilesOnly_data() {
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("closes");
    QTest::newRow("Cancel") << "Cancel" << false;
    QTest::newRow("close box") << "close" << true;
    QTest::newRow("END") << "END" << true;
}

void MainTest::stoppedRunKeepsCompleteTilesOnly() {
    QFETCH(QString, how);
    QFETCH(bool, closes);
    QTemporaryDir run, reference;
    const QString picture = writeBmp(run.filePath("large.bmp"), cornerPicture(4000, 3000));
    GenerationRequest request;
    request.fileName = "large.bmp";
    request.colText = request.rowText = "4";
    request.depthText = "1";
    cutPicture(request, loadPicture(picture.toStdString()), reference.path().toStdString());

    Harness h(kEnglish, std::chrono::milliseconds(0));
    QVERIFY(h.showAndActivate());
    h.browse(picture);
    h.setText("edtNCol", "4");
    h.setText("edtNRow", "4");
    h.find<QComboBox>("cbColorbit")->setCurrentText("1");
    bool inputsDisabled = false, busyCursor = false;
    if (how == "Cancel")
        whenShown(h.window.get(), "progressDialog", [&](QWidget* dialog) {
            inputsDisabled = !h.find("btnGO")->isEnabled() && !h.find("edtNCol")->isEnabled() &&
                             !h.find("cbColorbit")->isEnabled() && h.find("btnEnd")->isEnabled();
            busyCursor = QApplication::overrideCursor() != nullptr &&
                         QApplication::overrideCursor()->shape() == Qt::WaitCursor;
            dialog->findChild<QPushButton*>("cancelButton")->click();
        });
    h.find<QAbstractButton>("btnGO")->click();
    if (how == "close") h.window->close();
    if (how == "END") h.find<QAbstractButton>("btnEnd")->click();
    QVERIFY(h.window->isVisible());  // a close waits for the run to stop
    h.waitForJob();
    QTRY_COMPARE(h.window->isVisible(), !closes);

    QCOMPARE(h.errors, QStringList());
    QStringList tiles = filesIn(run.path());
    tiles.removeOne("large.bmp");
    QVERIFY2(!tiles.contains("mapinfo.dat"), qPrintable(tiles.join(' ')));
    QVERIFY2(!tiles.isEmpty() && tiles.size() < 16, qPrintable(tiles.join(' ')));
    QCOMPARE(tiles, mapFiles(static_cast<int>(tiles.size())).filter(".bmp"));
    for (const QString& tile : tiles) {
        QFile written(run.filePath(tile)), whole(reference.filePath(tile));
        QVERIFY(written.open(QIODevice::ReadOnly) && whole.open(QIODevice::ReadOnly));
        QVERIFY2(written.readAll() == whole.readAll(), qPrintable(tile));
    }
    QCOMPARE(h.find<ImageArea>("Image2")->picture(), nullptr);
    QCOMPARE(QApplication::overrideCursor(), nullptr);
    QVERIFY(h.find("btnGO")->isEnabled());
    if (how == "Cancel") {
        QVERIFY(inputsDisabled);
        QVERIFY(busyCursor);
    }
}

// Closing while a typed name loads stops the load: no run follows, no file is written.
void MainTest::closeDuringLoadWritesNothing() {
    QTemporaryDir run;
    const QString picture = writeBmp(run.filePath("large.bmp"), cornerPicture(3000, 2000));
    Harness h;
    QVERIFY(h.showAndActivate());
    h.setText("edtFilename", picture);
    h.find<QAbstractButton>("btnGO")->click();
    h.window->close();
    h.waitForJob();
    QTRY_VERIFY(!h.window->isVisible());
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(filesIn(run.path()), QStringList{"large.bmp"});
    QCOMPARE(h.find<ImageArea>("Image1")->picture(), nullptr);
}

// How long the calling thread has waited, ready to run, for a core (the kernel's run delay), in
// nanoseconds; 0 where the kernel does not say.
qint64 runQueueWait() {
    QFile stats("/proc/thread-self/schedstat");
    if (!stats.open(QIODevice::ReadOnly)) return 0;
    const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields[1].toLongLong() : 0;
}

// While a large picture loads and is cut, and another takes its place, the window's thread keeps turning: a
// timer ticking every 10 ms never waits more than 100 ms for the window's thread. A loaded machine may keep
// that thread from a core for longer; the time it waited ready to run is the machine's, not the window's,
// and is left out, so that what is measured is the time the thread worked or was blocked.
void MainTest::windowStaysResponsiveDuringLargeJob() {
    QTemporaryDir run;
    const QString picture = writeBmp(run.filePath("large.bmp"), cornerPicture(6000, 4000));
    const QString second = writeBmp(run.filePath("second.bmp"), cornerPicture(5000, 4000));
    Harness h(kEnglish, kProgressDelay);
    QVERIFY(h.showAndActivate());
    QElapsedTimer clock;
    qint64 last = 0, lastWaited = 0, longest = 0, longestWall = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed(), waited = runQueueWait();
        longest = std::max(longest, now - last - (waited - lastWaited));
        longestWall = std::max(longestWall, now - last);
        last = now;
        lastWaited = waited;
    });
    clock.start();
    lastWaited = runQueueWait();
    ticker.start(10);
    h.browse(picture);
    h.setText("edtNCol", "10");
    h.setText("edtNRow", "10");
    h.find<QComboBox>("cbColorbit")->setCurrentText("24");
    h.click("btnGO");
    h.browse(second);  // the first picture goes while the second is shown
    ticker.stop();
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(filesIn(run.path()).size(), 103);
    QCOMPARE(h.find("Image1")->size(), QSize(5000, 4000));
    const qint64 ms = 1'000'000;
    qInfo("longest gap %lld ms, %lld ms with the waits for a core", longest / ms, longestWall / ms);
#ifdef BMPUTIL_SANITIZED
    // Instrumented code runs several times slower; the build checks the job's correctness, not its timing.
    QSKIP("timing is not checked in a sanitizer build");
#endif
    QVERIFY2(longest <= 100 * ms, qPrintable(QString("longest gap %1 ms").arg(longest / ms)));
}

// Create Map writes beside the picture shown and cut, never beside one that failed to load or whose load
// was stopped: picture A is cut, B fails (a broken file, or a large one whose load is stopped with Escape),
// A's name is typed back and Create Map run again.
void MainTest::outputFolderIsThePictureShown_data() {
    QTest::addColumn<bool>("broken");  // B is a broken file; otherwise a large picture whose load is stopped
    QTest::addColumn<bool>("typed");   // B's name typed and Create Map pressed; otherwise B browsed to
    QTest::newRow("broken, typed") << true << true;
    QTest::newRow("broken, browsed") << true << false;
    QTest::newRow("stopped, typed") << false << true;
    QTest::newRow("stopped, browsed") << false << false;
}

void MainTest::outputFolderIsThePictureShown() {
    QFETCH(bool, broken);
    QFETCH(bool, typed);
    QTemporaryDir folderA, folderB;
    const QString a = writeBmp(folderA.filePath("map.bmp"), cornerPicture(30, 20));
    const QString b = folderB.filePath("scan.bmp");
    if (broken) {
        QFile file(b);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("this is not a picture") > 0);
    } else {
        writeBmp(b, cornerPicture(6000, 4000));
    }
    Harness h;
    QVERIFY(h.showAndActivate());
    h.browse(a);
    h.click("btnGO");
    QCOMPARE(filesIn(folderA.path()), mapFiles(12, {"map.bmp"}));
    QVERIFY(QFile::remove(folderA.filePath("mapinfo.dat")));

    h.nextChoice = b;
    if (typed) h.setText("edtFilename", b);
    h.find<QAbstractButton>(typed ? "btnGO" : "btnBrowse")->click();
    if (!broken) {
        QVERIFY(h.window->jobRunning());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    }
    h.waitForJob();
    QCOMPARE(h.errors.size(), broken ? 1 : 0);
    QCOMPARE(h.find("Image1")->size(), QSize(30, 20));

    h.setText("edtFilename", a);
    h.click("btnGO");
    QCOMPARE(filesIn(folderA.path()), mapFiles(12, {"map.bmp"}));
    QCOMPARE(filesIn(folderB.path()), QStringList{"scan.bmp"});
}

// During a load or a run the keyboard never reaches END: the focus leaves the disabled inputs for the
// window's surface, Tab finds no button, Enter and Escape stop the job as the progress dialog's Cancel
// does, Space does nothing; afterwards the focus is back on the button that started the job.
void MainTest::keysDuringJobsNeverReachEnd_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("stops");
    for (const char* button : {"btnBrowse", "btnGO"}) {
        QTest::addRow("%s, Return", button) << button << int(Qt::Key_Return) << true;
        QTest::addRow("%s, Enter", button) << button << int(Qt::Key_Enter) << true;
        QTest::addRow("%s, Escape", button) << button << int(Qt::Key_Escape) << true;
        QTest::addRow("%s, Space", button) << button << int(Qt::Key_Space) << false;
    }
}

void MainTest::keysDuringJobsNeverReachEnd() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(bool, stops);
    QTemporaryDir run;
    const QString picture = writeBmp(run.filePath("large.bmp"), cornerPicture(6000, 4000));
    Harness h(kEnglish);
    QVERIFY(h.showAndActivate());
    const bool cutting = button == "btnGO";
    if (cutting) {
        h.browse(picture);
        h.setText("edtNCol", "8");
        h.setText("edtNRow", "8");
        h.find<QComboBox>("cbColorbit")->setCurrentText("8");
    }
    h.nextChoice = picture;
    QWidget* start = h.find(qPrintable(button));
    start->setFocus();
    QTest::keyClick(start, Qt::Key_Space);
    QVERIFY(h.window->jobRunning());
    QWidget* end = h.find("btnEnd");
    QVERIFY(QApplication::focusWidget() != end);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QVERIFY(QApplication::focusWidget() != end);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QVERIFY(h.window->jobRunning() || !stops);
    h.waitForJob();
    QVERIFY(h.window->isVisible());
    QCOMPARE(h.errors, QStringList());
    if (cutting) {
        QCOMPARE(filesIn(run.path()).contains("mapinfo.dat"), !stops);
    } else {
        QCOMPARE(h.find<ImageArea>("Image1")->picture() == nullptr, stops);
    }
    QCOMPARE(QApplication::focusWidget(), start);
}

// Before a run of more than 10 000 files, or of more bytes than the folder has free, the window asks with
// the plan's figures; No leaves the folder and the window as they were. The picture is 30 × 20.
void MainTest::largeRunAsksFirst_data() {
    QTest::addColumn<QString>("cols");
    QTest::addColumn<QString>("rows");
    QTest::addColumn<qint64>("free");  // bytes free in the folder
    QTest::addColumn<bool>("answer");
    QTest::addColumn<QString>("question");  // empty: none asked
    QTest::addColumn<int>("tiles");         // written
    const qint64 plenty = std::numeric_limits<qint64>::max();
    QTest::newRow("100 000 columns, No")
        << "100000"
        << "4" << plenty << false << "This run writes 400000 tiles and mapinfo.dat, " << 0;
    QTest::newRow("10 000 tiles and mapinfo.dat, No") << "100"
                                                      << "100" << plenty << false << "10000 tiles" << 0;
    QTest::newRow("10 000 files with mapinfo.dat, not asked") << "9999"
                                                              << "1" << plenty << false << "" << 9999;
    QTest::newRow("more bytes than free, No")
        << "3"
        << "4" << qint64(100) << false << "in all, to %1 (100 B free)" << 0;
    QTest::newRow("more bytes than free, Yes") << "3"
                                               << "4" << qint64(100) << true << "12 tiles" << 12;
}

void MainTest::largeRunAsksFirst() {
    QFETCH(QString, cols);
    QFETCH(QString, rows);
    QFETCH(qint64, free);
    QFETCH(bool, answer);
    QFETCH(QString, question);
    QFETCH(int, tiles);
    QTemporaryDir pictures;
    const QString picture = writeBmp(pictures.filePath("map.bmp"), cornerPicture(30, 20));
    Harness h(kEnglish);
    h.freeBytes = static_cast<std::uint64_t>(free);
    h.answer = answer;
    h.browse(picture);
    h.setText("edtNCol", cols);
    h.setText("edtNRow", rows);
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    if (question.isEmpty()) {
        QCOMPARE(h.questions, QStringList());
    } else {
        QCOMPARE(h.questions.size(), 1);
        const QString expected = QString(question).replace("%1", pictures.path());
        QVERIFY2(h.questions.constFirst().contains(expected), qPrintable(h.questions.constFirst()));
    }
    QCOMPARE(filesIn(pictures.path()), tiles > 0 ? mapFiles(tiles, {"map.bmp"}) : QStringList{"map.bmp"});
    QCOMPARE(h.find<ImageArea>("Image2")->picture() != nullptr, tiles > 0);
    if (tiles == 0) QCOMPARE(h.outcome(), QString("Nothing was written"));
}

// Create Map loads the named file again when it has changed on disk since it was loaded: another size, or
// the same size and another modification time.
void MainTest::changedFileIsLoadedAgain_data() {
    QTest::addColumn<QSize>("size");        // of the picture written over the first (30 × 20)
    QTest::addColumn<int>("secondsLater");  // its modification time after the first's
    QTest::addColumn<bool>("reloaded");
    QTest::newRow("another size") << QSize(12, 8) << 0 << true;
    QTest::newRow("same size, later") << QSize(30, 20) << 5 << true;
    QTest::newRow("same size, earlier") << QSize(30, 20) << -5 << true;
    QTest::newRow("unchanged") << QSize() << 0 << false;
}

void MainTest::changedFileIsLoadedAgain() {
    QFETCH(QSize, size);
    QFETCH(int, secondsLater);
    QFETCH(bool, reloaded);
    QTemporaryDir pictures;
    const QString path = writeBmp(pictures.filePath("map.bmp"), cornerPicture(30, 20));
    const QDateTime first = QFileInfo(path).lastModified();
    Harness h;
    h.browse(path);
    if (size.isValid()) {
        QImage changed = cornerPicture(size.width(), size.height());
        changed.setPixel(0, 0, qRgb(0, 0, 0));
        writeBmp(path, changed);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QVERIFY(file.setFileTime(first.addSecs(secondsLater), QFileDevice::FileModificationTime));
    }
    h.setText("edtNCol", "1");
    h.setText("edtNRow", "1");
    h.find<QComboBox>("cbColorbit")->setCurrentText("24");
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList());
    QCOMPARE(h.find<ImageArea>("Image1")->view().pixel(0, 0), reloaded ? qRgb(0, 0, 0) : qRgb(255, 0, 0));
    QCOMPARE(h.find("Image1")->size(), reloaded ? size : QSize(30, 20));
    QCOMPARE(h.find<ImageArea>("Image2")->view().pixel(0, 0), reloaded ? qRgb(0, 0, 0) : qRgb(255, 0, 0));
}

// One line over the window's bottom edge says what the last command did, in the window's language, and
// moves no control.
void MainTest::outcomeLine_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("command");  // "run", "empty name", "stop", "stop in the colour table"
    // "%1" stands for the picture's folder; a stopped run's line for no whole tile, one, and more, where
    // "%2" stands for their count and "%3" for the last one's name.
    QTest::addColumn<QStringList>("outcomes");
    QTest::newRow("run, en") << kEnglish << "run" << QStringList{"12 tiles and mapinfo.dat written to %1"};
    QTest::newRow("run, ja") << kJapanese << "run"
                             << QStringList{"タイル 12 枚と mapinfo.dat を %1 に書き込みました"};
    QTest::newRow("empty name, en") << kEnglish << "empty name"
                                    << QStringList{"Type the name of a picture, or choose one with Browse"};
    QTest::newRow("empty name, ja") << kJapanese << "empty name"
                                    << QStringList{"画像のファイル名を入力するか、Browse で選んでください"};
    const QStringList stoppedEnglish{
        "Stopped: this run wrote nothing into %1; the folder's files are as they were",
        "Stopped: this run wrote 1 whole tile (0.bmp) into %1 and no mapinfo.dat; the folder's other files "
        "are "
        "as they were",
        "Stopped: this run wrote %2 whole tiles (0.bmp to %3) into %1 and no mapinfo.dat; the folder's other "
        "files are as they were"};
    QTest::newRow("stop, en") << kEnglish << "stop" << stoppedEnglish;
    QTest::newRow("stop, ja")
        << kJapanese << "stop"
        << QStringList{
               "中止しました: この作成では %1 に何も書き込んでいません。フォルダのファイル"
               "は元のままです",
               "中止しました: この作成では完全なタイル 1 枚 (0.bmp) を %1 に書き込み、"
               "mapinfo.dat は書き込んでいません。フォルダのほかのファイルは元のままで"
               "す",
               "中止しました: この作成では完全なタイル %2 枚 (0.bmp～%3) を %1 に書き込"
               "み、mapinfo.dat は書き込んでいません。フォルダのほかのファイルは元のま"
               "まです"};
    // With an adapted table, a stop asked for at once ends the run while the table is made, before any tile.
    QTest::newRow("stop in the colour table, en") << kEnglish << "stop in the colour table" << stoppedEnglish;
}

void MainTest::outcomeLine() {
    QFETCH(QString, locale);
    QFETCH(QString, command);
    QFETCH(QStringList, outcomes);
    QTemporaryDir pictures;
    const bool inTable = command == "stop in the colour table";
    const bool stop = command == "stop" || inTable;
    const QString picture =
        writeBmp(pictures.filePath("map.bmp"), stop ? cornerPicture(6000, 4000) : cornerPicture(30, 20));
    // An earlier map's files in the folder: a stopped run leaves those it did not write as they were.
    const QByteArray earlier = "earlier map";
    for (const char* name : {"mapinfo.dat", "63.bmp"}) {
        QFile file(pictures.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(earlier);
    }
    Harness h(qPrintable(locale));
    QVERIFY(h.showAndActivate());
    QList<QRect> before;
    const QList<QWidget*> controls = h.find("btnGO")->parentWidget()->findChildren<QWidget*>();
    for (const QWidget* control : controls) before << control->geometry();
    if (command != "empty name") h.browse(picture);
    if (stop) {
        h.setText("edtNCol", "8");
        h.setText("edtNRow", "8");
        h.find<QComboBox>("cbColorbit")->setCurrentText("8");
        h.window->findChild<QAction*>("actAdaptivePalette")->setChecked(inTable);
        h.find<QAbstractButton>("btnGO")->click();
        // Stopped at once, while the run is surely still going: how many tiles are whole by then depends
        // on the machine, and the line reports whatever that count is.
        QVERIFY(h.window->jobRunning());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        h.waitForJob();
        for (const char* name : {"mapinfo.dat", "63.bmp"}) {
            QFile file(pictures.filePath(name));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), earlier);
        }
    } else {
        h.click("btnGO");
    }
    QStringList tiles = filesIn(pictures.path()).filter(QRegularExpression("^[0-9]+\\.bmp$"));
    tiles.removeOne("63.bmp");
    if (inTable) QCOMPARE(tiles, QStringList());
    const qsizetype count = tiles.size();
    const QString outcome = outcomes[stop ? std::min<qsizetype>(count, 2) : 0];
    QCOMPARE(h.outcome(), QString(outcome)
                              .replace("%1", QDir::toNativeSeparators(pictures.path()))
                              .replace("%2", QString::number(count))
                              .replace("%3", QString("%1.bmp").arg(count - 1)));
    QList<QRect> after;
    for (const QWidget* control : controls) {
        if (control->objectName() != "Image1" && control->objectName() != "Image2" &&
            control->objectName() != "tileGrid")
            QCOMPARE(control->geometry(), before[controls.indexOf(control)]);
    }
    // The line lies over the bottom of the visible area.
    const auto* line = h.find<QLabel>("outcomeLine");
    QCOMPARE(line->parentWidget(), h.window.get());
    const QWidget* viewport = h.window->findChild<QScrollArea*>()->viewport();
    QCOMPARE(line->geometry().bottom(),
             viewport->mapTo(h.window.get(), QPoint(0, viewport->height() - 1)).y());
}

// The menu's choices are there before any picture: on the picture's area and on the window's free surface;
// Create Map's tooltip names those the next run takes.
void MainTest::choicesShowBeforeAPicture() {
    Harness h(kEnglish);
    QWidget* surface = h.find("btnGO")->parentWidget();
    QCOMPARE(surface->contextMenuPolicy(), Qt::ActionsContextMenu);
    QCOMPARE(surface->actions(), h.find("Image1")->actions());
    auto* button = h.find("btnGO");
    QCOMPARE(button->toolTip(), QString("Chosen in the picture's right-click menu: none"));
    h.window->findChild<QAction*>("actWarp")->setChecked(true);
    h.window->findChild<QAction*>("actDither")->setChecked(true);
    QCOMPARE(button->toolTip(), QString("Chosen in the picture's right-click menu: Dither (1, 4 and 8 bits); "
                                        "Warp to latitude and longitude"));
    Harness japanese(kJapanese);
    QCOMPARE(japanese.find("btnGO")->toolTip(),
             QString("画像の右クリックメニューで選択中: ディザ（1・4・8 ビット）、緯度・経度に合わせて変形"));
}

// Errors name the box, the file, the folder and the reason, the Japanese ones after their fixed texts. "%1"
// stands for the test's folder, which holds a folder named 2.bmp. A Create Map over a 30 × 20 picture loaded
// from it, with one box or the name changed.
void MainTest::errorsNameTheirSubject_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("error");
    QTest::newRow("columns, en") << kEnglish << "edtNCol"
                                 << "abc"
                                 << "number of horizontal split: 'abc' is not a whole number";
    QTest::newRow("rows, en") << kEnglish << "edtNRow"
                              << "4x"
                              << "number of vertical split: '4x' is not a whole number";
    QTest::newRow("missing file, en") << kEnglish << "edtFilename"
                                      << "%1/missing.bmp"
                                      << "Cannot open the file %1/missing.bmp: no such file";
    QTest::newRow("folder, en") << kEnglish << "edtFilename"
                                << "%1/folder.bmp"
                                << "Cannot open the file %1/folder.bmp: it is a folder";
    QTest::newRow("not a bitmap, en") << kEnglish << "edtFilename"
                                      << "%1/text.bmp"
                                      << "The file %1/text.bmp is not a valid bitmap picture";
    QTest::newRow("columns, ja") << kJapanese << "edtNCol"
                                 << "abc"
                                 << "'abc' は整数ではありません (横分割数)";
    QTest::newRow("rows, ja") << kJapanese << "edtNRow"
                              << "4x"
                              << "'4x' は整数ではありません (縦分割数)";
    QTest::newRow("missing file, ja") << kJapanese << "edtFilename"
                                      << "%1/missing.bmp"
                                      << "ファイル %1/missing.bmp は開けません (ファイルがありません)";
    QTest::newRow("not a bitmap, ja") << kJapanese << "edtFilename"
                                      << "%1/text.bmp"
                                      << "ビットマップイメージが不正です";
    QTest::newRow("folder, ja") << kJapanese << "edtFilename"
                                << "%1/folder.bmp"
                                << "ファイル %1/folder.bmp は開けません (フォルダです)";
    QTest::newRow("tile not created, en") << kEnglish << "edtNCol"
                                          << "3"
                                          << "Cannot create the file 2.bmp in %1: a folder has that name";
    QTest::newRow("tile not created, ja")
        << kJapanese << "edtNCol"
        << "3"
        << "ファイル 2.bmp を作成できません (フォルダ %1: 同じ名前のフォルダがあります)";
}

void MainTest::errorsNameTheirSubject() {
    QFETCH(QString, locale);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, error);
    const QString folder = QDir::currentPath();
    QVERIFY(QDir(folder).mkdir("folder.bmp"));
    QVERIFY(QDir(folder).mkdir("2.bmp"));
    QFile notBitmap(QDir(folder).filePath("text.bmp"));
    QVERIFY(notBitmap.open(QIODevice::WriteOnly) && notBitmap.write("this is not a picture") > 0);
    notBitmap.close();
    Harness h(qPrintable(locale));
    h.browse(writeBmp(QDir(folder).filePath("map.bmp"), cornerPicture(30, 20)));
    h.setText(qPrintable(box), QString(text).replace("%1", folder));
    h.click("btnGO");
    QCOMPARE(h.errors, QStringList{QString(error).replace("%1", folder)});
}

// With the warp chosen, a picture without a coordinate system is refused with the menu entry that switches
// the warp off, never with a command-line option.
void MainTest::warpWithoutSystemSaysWhereToSwitchItOff_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("entry");
    QTest::newRow("en") << kEnglish
                        << "switch off \"Warp to latitude and longitude\" in the picture's right-click menu";
    QTest::newRow("ja") << kJapanese << "画像の右クリックメニューの「緯度・経度に合わせて変形」を外す";
}

void MainTest::warpWithoutSystemSaysWhereToSwitchItOff() {
    QFETCH(QString, locale);
    QFETCH(QString, entry);
    Harness h(qPrintable(locale));
    auto* warp = h.window->findChild<QAction*>("actWarp");
    warp->setChecked(true);
    const auto unchoose = qScopeGuard([warp] { warp->setChecked(false); });
    h.browse(writeBmp(QDir::current().filePath("plain.bmp")));
    h.click("btnGO");
    QCOMPARE(h.errors.size(), 1);
    QVERIFY2(h.errors.constFirst().contains(entry), qPrintable(h.errors.constFirst()));
    QVERIFY2(!h.errors.constFirst().contains("--"), qPrintable(h.errors.constFirst()));
    QCOMPARE(filesIn(QDir::currentPath()), QStringList{"plain.bmp"});
}

}  // namespace bmputil

QTEST_MAIN(bmputil::MainTest)
#include "MainTest.moc"
