// The window's checks before a cut: what each corner box reads as, warning marks inside the boxes, and the
// tile grid over the picture with its menu entry and remembered choice.

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <optional>

#include "WindowHarness.h"
#include "common/CutPicture.h"
#include "picture/Picture.h"
#include "ui/Fonts.h"
#include "ui/ImageArea.h"
#include "ui/Main.h"
#include "ui/RequestMarks.h"
#include "ui/TileGridOverlay.h"

namespace bmputil {
namespace {

// Colours that differ in every pixel, so that a tile holding anything but the picture shows.
QString writeBmp(const QString& path, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.setPixel(x, y, qRgb(8 * x % 256, 12 * y % 256, (x * y) % 256));
    if (!image.save(path, "BMP")) qFatal("cannot write %s", qPrintable(path));
    return path;
}

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class ChecksTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cornerTooltips_data();
    void cornerTooltips();
    void marksFollowTheBoxes_data();
    void marksFollowTheBoxes();
    void untouchedBoxesHaveNoMarks_data();
    void untouchedBoxesHaveNoMarks();
    void markTooltipIsTheWarning();
    void badCountOrDepthIsMarkedAtOnce_data();
    void badCountOrDepthIsMarkedAtOnce();
    void largeCountShowsWholeWithItsMark();
    void marksMoveNoControl();
    void gridFollowsCountsAndPicture();
    void gridIsDrawnOverThePicture();
    void gridSwitchIsRemembered();
    void marksAndGridNeverEnterTheTiles();
    void sampleMapWithGridAndMark();

  private:
    TestFolders folders_;
};

void ChecksTest::initTestCase() {
    folders_.setUp();
}

void ChecksTest::init() {
    folders_.enter();
}

void ChecksTest::cleanup() {
    folders_.leave();
}

void ChecksTest::cornerTooltips_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("tooltip");
    QTest::newRow("decimal") << "en_US.UTF-8"
                             << "35.7"
                             << "Reads as 35.7° (35° 42′ 0″)";
    QTest::newRow("dms") << "en_US.UTF-8"
                         << "139 41 00"
                         << "Reads as 139.68333333333334° (139° 41′ 0″)";
    QTest::newRow("letter") << "en_US.UTF-8"
                            << "W122 30"
                            << "Reads as 122.5° (122° 30′ 0″)";
    QTest::newRow("minus") << "en_US.UTF-8"
                           << "-35:30:15.5"
                           << "Reads as -35.504305555555554° (-35° 30′ 15.5″)";
    QTest::newRow("nothing") << "en_US.UTF-8"
                             << "abc"
                             << "Reads as 0° (0° 0′ 0″)";
    QTest::newRow("japanese") << "ja_JP.UTF-8"
                              << "35 30"
                              << "読み取り値: 35.5° (35° 30′ 0″)";
}

void ChecksTest::cornerTooltips() {
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(QString, tooltip);
    Harness h(qPrintable(locale));
    for (const char* name : {"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"}) {
        h.box(name)->setText(text);
        QCOMPARE(h.box(name)->toolTip(), tooltip);
    }
}

void ChecksTest::marksFollowTheBoxes_data() {
    QTest::addColumn<QStringList>("texts");  // the six boxes
    QTest::addColumn<bool>("withPicture");   // a 30 × 20 picture loaded
    QTest::addColumn<QStringList>("marked");
    const QStringList good{"36", "139", "35", "140.5", "3", "4"};
    QTest::newRow("a map's corners") << good << true << QStringList{};
    QTest::newRow("start values") << QStringList{"0", "0", "0", "0", "3", "4"} << false << QStringList{};
    QTest::newRow("a letter") << QStringList{"36", "W139", "35", "140.5", "3", "4"} << true
                              << QStringList{"edtLonLeft"};
    QTest::newRow("swapped latitudes") << QStringList{"35", "139", "36", "140.5", "3", "4"} << true
                                       << QStringList{"edtLatTop", "edtLatBottom"};
    QTest::newRow("beyond 180") << QStringList{"36", "139", "35", "181", "3", "4"} << false
                                << QStringList{"edtLonRight"};
    QTest::newRow("shape without a picture")
        << QStringList{"36", "139", "35", "150", "3", "4"} << false << QStringList{};
    QTest::newRow("shape with a picture")
        << QStringList{"36", "139", "35", "150", "3", "4"} << true
        << QStringList{"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    QTest::newRow("white columns") << QStringList{"36", "139", "35", "140.5", "31", "4"} << true
                                   << QStringList{"edtNCol"};
    QTest::newRow("white rows") << QStringList{"36", "139", "35", "140.5", "3", "8"} << true
                                << QStringList{"edtNRow"};
    QTest::newRow("a count the run refuses")
        << QStringList{"36", "139", "35", "140.5", "abc", "4"} << true << QStringList{"edtNCol"};
}

void ChecksTest::marksFollowTheBoxes() {
    QFETCH(QStringList, texts);
    QFETCH(bool, withPicture);
    QFETCH(QStringList, marked);
    Harness h(kEnglish);
    if (withPicture) h.browse(writeBmp(QDir::current().filePath("map.bmp"), 30, 20));
    for (int i = 0; i < 6; ++i) h.box(kCheckedBoxes[i])->setText(texts[i]);
    QCOMPARE(h.marked(), marked);
    // Typing a map's corners again takes every mark away.
    const QStringList good{"36", "139", "35", "140.5", "3", "4"};
    for (int i = 0; i < 6; ++i) h.box(kCheckedBoxes[i])->setText(good[i]);
    QCOMPARE(h.marked(), QStringList{});
}

// A count that is no whole number, and a colour depth that names none, are marked as soon as they are typed,
// with what a run does with them: the count ends it, the depth gives 24-bit tiles.
void ChecksTest::badCountOrDepthIsMarkedAtOnce_data() {
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("mark");  // its tooltip; empty: no mark
    const QString none;
    QTest::newRow("columns abc") << kEnglish << "edtNCol"
                                 << "abc"
                                 << "'abc' is not a whole number";
    QTest::newRow("columns abc, ja") << kJapanese << "edtNCol"
                                     << "abc"
                                     << "'abc' は整数ではありません";
    QTest::newRow("rows empty") << kEnglish << "edtNRow"
                                << ""
                                << "'' is not a whole number";
    QTest::newRow("rows 5") << kEnglish << "edtNRow"
                            << "5" << none;
    QTest::newRow("depth abc") << kEnglish << "cbColorbit"
                               << "abc"
                               << "Not a depth: 24-bit tiles will be written";
    QTest::newRow("depth abc, ja") << kJapanese << "cbColorbit"
                                   << "abc"
                                   << "色解像度ではありません: 24 ビットのタイルを書き込みます";
    QTest::newRow("depth 32") << kEnglish << "cbColorbit"
                              << "32"
                              << "Not a depth: 24-bit tiles will be written";
    QTest::newRow("depth 16") << kEnglish << "cbColorbit"
                              << "16" << none;
    QTest::newRow("depth 24") << kEnglish << "cbColorbit"
                              << "24" << none;
}

void ChecksTest::badCountOrDepthIsMarkedAtOnce() {
    QFETCH(QString, locale);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(QString, mark);
    Harness h(qPrintable(locale));
    QLineEdit* edit =
        box == "cbColorbit" ? h.find<QComboBox>("cbColorbit")->lineEdit() : h.box(qPrintable(box));
    edit->setText(text);
    const QAction* shown = nullptr;
    for (const QAction* action : edit->actions())
        if (action->objectName() == "warningMark") shown = action;
    QCOMPARE(shown ? shown->toolTip() : QString(), mark);
    // The narrow box keeps its whole width for the text: the mark lies beside it, clear of every control.
    const QList<QLabel*> beside = h.window->findChildren<QLabel*>("warningMarkBeside");
    QCOMPARE(beside.size(), mark.isEmpty() ? 0 : 1);
    if (mark.isEmpty()) return;
    QCOMPARE(beside[0]->toolTip(), mark);
    const QWidget* control = box == "cbColorbit" ? h.find("cbColorbit") : edit;
    QVERIFY(beside[0]->isVisibleTo(h.window.get()));
    for (const QWidget* other :
         beside[0]->parentWidget()->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (other == beside[0] || other->objectName() == "Image1" || other->objectName() == "tileGrid")
            continue;
        QVERIFY2(!other->geometry().intersects(beside[0]->geometry()), qPrintable(other->objectName()));
    }
    QVERIFY(beside[0]->geometry().left() > control->geometry().right());
}

// "100000" with its mark still shows whole in the columns box (57 pixels wide by the design).
void ChecksTest::largeCountShowsWholeWithItsMark() {
    Harness h(kEnglish);
    h.browse(writeBmp(QDir::current().filePath("map.bmp"), 30, 20));
    QLineEdit* columns = h.box("edtNCol");
    columns->setText("100000");
    QVERIFY(h.markOf("edtNCol") != nullptr);  // more columns than the picture has pixels
    QCOMPARE(columns->width(), 57);
    // With the cursor at the end, the box scrolls as far as it must to show it: the text's start is then
    // still inside the box.
    columns->setCursorPosition(6);
    const int end = columns->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
    const int start = end - columns->fontMetrics().horizontalAdvance("100000");
    QVERIFY2(start >= 0 && end < columns->width(), qPrintable(QString("%1 %2").arg(start).arg(end)));
}

// A box shows its mark once its text has changed, or once Create Map has been pressed: the fresh window's
// start corners (all 0) carry none.
void ChecksTest::untouchedBoxesHaveNoMarks_data() {
    QTest::addColumn<QString>("typedBox");  // empty: none
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("createMap");
    QTest::addColumn<QStringList>("marked");
    const QStringList corners{"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight"};
    QTest::newRow("fresh window") << ""
                                  << "" << false << QStringList{};
    QTest::newRow("left longitude typed") << "edtLonLeft"
                                          << "0.0" << false << QStringList{"edtLonLeft"};
    QTest::newRow("Create Map pressed") << ""
                                        << "" << true << corners;
    QTest::newRow("typed, then Create Map") << "edtLonLeft"
                                            << "0.0" << true << corners;
}

void ChecksTest::untouchedBoxesHaveNoMarks() {
    QFETCH(QString, typedBox);
    QFETCH(QString, text);
    QFETCH(bool, createMap);
    QFETCH(QStringList, marked);
    Harness h(kEnglish);
    if (!typedBox.isEmpty()) h.box(qPrintable(typedBox))->setText(text);
    if (createMap) h.click("btnGO");  // with the file name box empty it writes nothing
    QCOMPARE(h.marked(), marked);
}

void ChecksTest::markTooltipIsTheWarning() {
    Harness h(kJapanese);
    h.box("edtLatTop")->setText("S35");
    h.box("edtLatBottom")->setText("36");
    h.box("edtLonLeft")->setText("139");
    h.box("edtLonRight")->setText("140");
    const QAction* mark = h.markOf("edtLatTop");
    QVERIFY(mark != nullptr);
    QVERIFY(mark->isVisible());
    QCOMPARE(mark->toolTip(),
             QString("左上緯度 'S35' の文字は読み飛ばされ、符号も変わりません: 35 と読みます "
                     "(南緯・西経は - を付けて入力します)\n"
                     "左上緯度 35 が右下緯度 36 より北にありません (上下が逆では?)"));
    QCOMPARE(h.markOf("edtLatBottom")->toolTip(),
             QString("左上緯度 35 が右下緯度 36 より北にありません (上下が逆では?)"));
}

void ChecksTest::marksMoveNoControl() {
    Harness h(kEnglish);
    QMap<const QWidget*, QRect> before;
    for (const QWidget* child : h.window->findChildren<QWidget*>()) before[child] = child->geometry();
    for (const char* name : kCheckedBoxes) h.box(name)->setText("W999");
    // The corners are marked, and the counts, which are no whole numbers.
    QCOMPARE(h.marked(),
             QStringList({"edtLatTop", "edtLonLeft", "edtLatBottom", "edtLonRight", "edtNCol", "edtNRow"}));
    for (const QWidget* child : h.window->findChildren<QWidget*>())
        if (before.contains(child)) QCOMPARE(child->geometry(), before[child]);
}

void ChecksTest::gridFollowsCountsAndPicture() {
    Harness h(kEnglish);
    QVERIFY(!h.grid()->isVisibleTo(h.window.get()));  // no picture yet
    h.browse(writeBmp(QDir::current().filePath("map.bmp"), 30, 20));
    const QWidget* image1 = h.find("Image1");
    QVERIFY(h.grid()->isVisibleTo(h.window.get()));
    QCOMPARE(h.grid()->geometry(), QRect(image1->pos(), QSize(30, 20)));
    QCOMPARE(h.grid()->grid()->tileWidth, 10);
    QCOMPARE(h.grid()->grid()->tileHeight, 5);
    // A picture without a georeference has no area to cut out of it: the grid stays the whole picture's.
    auto* crop = h.window->findChild<QAction*>("actCrop");
    crop->setChecked(true);
    h.box("edtLatTop")->setText("35.2");
    h.box("edtLatBottom")->setText("35.1");
    h.box("edtLonRight")->setText("0.1");
    QCOMPARE(h.grid()->geometry(), QRect(image1->pos(), QSize(30, 20)));
    crop->setChecked(false);
    h.box("edtNCol")->setText("7");  // tiles 5 wide: 35 pixels, the last 5 of them white
    QCOMPARE(h.grid()->geometry(), QRect(image1->pos(), QSize(35, 20)));
    h.box("edtNRow")->setText("abc");
    QVERIFY(!h.grid()->isVisibleTo(h.window.get()));
    h.box("edtNRow")->setText("3");  // tiles 7 high: 21 pixels
    QCOMPARE(h.grid()->geometry(), QRect(image1->pos(), QSize(35, 21)));
    h.box("edtNCol")->setText("1000");  // far beyond the picture: cut off at twice its width
    QCOMPARE(h.grid()->geometry().size(), QSize(60, 21));
}

void ChecksTest::gridIsDrawnOverThePicture() {
    Harness h(kEnglish);
    h.browse(writeBmp(QDir::current().filePath("map.bmp"), 60, 40));
    h.box("edtNCol")->setText("7");  // tiles 9 wide: 63 pixels, 3 of them padding
    h.box("edtNRow")->setText("2");  // tiles 20 high: no padding below
    QImage drawn(h.grid()->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    h.grid()->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(drawn.size(), QSize(63, 40));
    QCOMPARE(qAlpha(drawn.pixel(4, 30)), 0);     // inside a tile the picture shows through
    QCOMPARE(qAlpha(drawn.pixel(9, 30)), 255);   // the line between tiles 0 and 1
    QCOMPARE(qAlpha(drawn.pixel(30, 20)), 255);  // the line between the rows
    QCOMPARE(qAlpha(drawn.pixel(61, 30)), 255);  // the padding beyond the picture,
    QVERIFY(qGray(drawn.pixel(61, 30)) > 100);   // white under a light hatch
    QCOMPARE(qAlpha(drawn.pixel(3, 4)), 0);      // no number in tiles too small for one

    h.box("edtNCol")->setText("2");  // tiles of 30 × 20 hold their numbers
    drawn = QImage(h.grid()->size(), QImage::Format_ARGB32);
    drawn.fill(Qt::transparent);
    h.grid()->render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    QVERIFY(qAlpha(drawn.pixel(3, 4)) > 0);    // tile 0's number
    QVERIFY(qAlpha(drawn.pixel(33, 24)) > 0);  // tile 3's
    QCOMPARE(qAlpha(drawn.pixel(20, 15)), 0);
}

void ChecksTest::gridSwitchIsRemembered() {
    QString path;
    {
        Harness h(kEnglish);
        path = writeBmp(QDir::current().filePath("map.bmp"), 30, 20);
        h.browse(path);
        QAction* toggle = h.grid()->toggle();
        QVERIFY(toggle->isChecked());  // on at first
        QVERIFY(h.find("Image1")->actions().contains(toggle));
        QCOMPARE(h.find("Image1")->contextMenuPolicy(), Qt::ActionsContextMenu);
        toggle->trigger();
        QVERIFY(!h.grid()->isVisibleTo(h.window.get()));
    }
    {
        Harness h(kEnglish);
        h.browse(path);
        QVERIFY(!h.grid()->toggle()->isChecked());
        QVERIFY(!h.grid()->isVisibleTo(h.window.get()));
        h.grid()->toggle()->trigger();
        QVERIFY(h.grid()->isVisibleTo(h.window.get()));
    }
    Harness h(kEnglish);
    h.browse(path);
    QVERIFY(h.grid()->isVisibleTo(h.window.get()));
}

// The tiles come from the picture alone: a run with the grid drawn and marks showing writes the files that
// a run over the picture in memory writes for the same request.
void ChecksTest::marksAndGridNeverEnterTheTiles() {
    const QString picture = writeBmp(QDir::current().filePath("map.bmp"), 60, 40);
    Harness h(kEnglish);
    h.browse(picture);
    h.box("edtNCol")->setText("7");
    h.box("edtLonLeft")->setText("W139");
    h.find<QComboBox>("cbColorbit")->setCurrentText("24");
    QVERIFY(h.grid()->isVisibleTo(h.window.get()));
    QVERIFY(h.markOf("edtLonLeft") != nullptr);
    h.click("btnGO");
    QVERIFY2(h.errors.isEmpty(), qPrintable(h.errors.join('\n')));

    QTemporaryDir direct;
    GenerationRequest request;
    request.fileName = "map.bmp";
    request.colText = "7";
    request.depthText = "24";
    request.lonLeft = "W139";
    QVERIFY(cutPicture(request, loadPicture(picture.toStdString()), direct.path().toStdString()));
    for (int tile = 0; tile < 28; ++tile) {
        const QString name = QString("%1.bmp").arg(tile);
        QCOMPARE(readAll(name), readAll(QDir(direct.path()).filePath(name)));
    }
    QCOMPARE(readAll("mapinfo.dat"), readAll(QDir(direct.path()).filePath("mapinfo.dat")));
}

// The README's picture of the checks: the sample map under its grid, the left longitude typed with an "E".
// With BMPUTIL_SCREENSHOT set, the window is saved there as a PNG picture.
void ChecksTest::sampleMapWithGridAndMark() {
    const QString picture = QDir::current().filePath("sample-map.bmp");
    QVERIFY(QFile::copy(BMPUTIL_SAMPLE_MAP, picture));
    Harness h(kEnglish);
    h.window->show();
    QVERIFY(QTest::qWaitForWindowExposed(h.window.get()));
    const std::pair<const char*, const char*> typed[] = {
        {"edtLatTop", "35 42 00"},
        {"edtLonLeft", "E139 41 00"},
        {"edtLatBottom", "35 36 00"},
        {"edtLonRight", "139 48 00"},
        {"edtNCol", "3"},
        {"edtNRow", "4"},
    };
    for (const auto& [name, text] : typed) h.box(name)->setText(text);
    h.browse(picture);
    QCOMPARE(h.marked(), QStringList{"edtLonLeft"});
    QVERIFY(h.grid()->isVisible());
    QCOMPARE(h.grid()->geometry().size(), QSize(1002, 800));

    const QByteArray shot = qgetenv("BMPUTIL_SCREENSHOT");
    if (!shot.isEmpty()) QVERIFY(h.window->grab().save(QString::fromLocal8Bit(shot), "PNG"));
}

}  // namespace bmputil

QTEST_MAIN(bmputil::ChecksTest)
#include "ChecksTest.moc"
