// The error box and the guard that every command of the window runs through.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <QtTest>
#include <functional>

#include "support/Exceptions.h"
#include "ui/ErrorBox.h"
#include "ui/QtTranslations.h"

// Registers the callable type with Qt's meta-type system, so the data function can add a column of
// throwing lambdas and the test can take one back with QFETCH.
Q_DECLARE_METATYPE(std::function<void()>)

namespace bmputil {

// Qt Test runs each private slot as one test. A slot with a matching "_data" slot runs once per
// row that the data slot adds.
class ErrorBoxTest : public QObject {
    Q_OBJECT
  private slots:
    void titleRule_data();
    void titleRule();
    void boxShowsTheMessageModallyWithOneButton();
    void markupInTheMessageIsShownAsTyped();
    void guardReportsAndStopsEveryException();
    void guardWordsTheEnginesErrorsForTheWindow_data();
    void guardWordsTheEnginesErrorsForTheWindow();
    void qtTextsFollowTheLanguage_data();
    void qtTextsFollowTheLanguage();
};

// Each row traces the title rule: keep the text after the last slash, cut it at the first full
// stop, then lower every letter but the first, which keeps its case. For example,
// "/opt/BMPUTIL.EXE" becomes "BMPUTIL", then "Bmputil". "/x/.hidden" is cut at its first
// character, which leaves an empty title.
void ErrorBoxTest::titleRule_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain") << "/usr/bin/bmputil"
                           << "bmputil";
    QTest::newRow("capitals and extension") << "/opt/BMPUTIL.EXE"
                                            << "Bmputil";
    QTest::newRow("mixed case keeps the first") << "BmpUtil"
                                                << "Bmputil";
    QTest::newRow("lower first letter stays") << "/x/bMPUTIL"
                                              << "bmputil";
    QTest::newRow("cut at the first full stop") << "/x/Map.Tool.v2.exe"
                                                << "Map";
    // The slash is looked at before the full stop, so "a.b" in a folder never shortens "Tiler".
    QTest::newRow("full stop in a folder does not count") << "/a.b/Tiler"
                                                          << "Tiler";
    QTest::newRow("name starting with a full stop") << "/x/.hidden"
                                                    << "";
    QTest::newRow("non-ASCII letters are lowered too") << "/x/ÄÖÜ"
                                                       << "Äöü";
}

void ErrorBoxTest::titleRule() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(applicationTitle(path), title);
}

// showErrorBox blocks until the box is closed. The checks therefore run from a zero-delay timer
// that fires inside the box's own event loop, and the click on OK ends that loop so the call can
// return. Without the click the test would hang.
void ErrorBoxTest::boxShowsTheMessageModallyWithOneButton() {
    // The defaults are values a shown error box would not have, so a timer that never saw a box
    // fails the comparisons below.
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        Qt::WindowModality modality = Qt::NonModal;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // A failed QVERIFY returns only from the lambda. It records the failure and leaves the box
        // untouched.
        QVERIFY(box != nullptr);
        seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()),
                box->windowModality()};
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    showErrorBox(nullptr, "ビットマップイメージが不正です");
    // The title comes from the same rule applied to this test program's own path. The next line
    // pins that rule's result for this program, "ui_errorboxtest".
    QCOMPARE(seen.title, applicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(seen.title, QString("ui_errorboxtest"));
    // The box adds a full stop after the message, so "…不正です" is shown as "…不正です.".
    QCOMPARE(seen.text, QString("ビットマップイメージが不正です."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
}

// Messages quote what the user typed; a count typed as "<b>3</b>" must read as typed, not as a bold 3.
void ErrorBoxTest::markupInTheMessageIsShownAsTyped() {
    QString text;
    // The format starts as AutoText, so the check passes only if the box itself switched to plain
    // text.
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        text = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    // In plain text the tags stay literal characters. The full stop is still added after the
    // closing quote's sentence.
    showErrorBox(nullptr, "'<b>3</b>' は整数ではありません");
    QCOMPARE(text, QString("'<b>3</b>' は整数ではありません."));
    QCOMPARE(format, Qt::PlainText);
}

void ErrorBoxTest::guardReportsAndStopsEveryException() {
    std::vector<std::string> reported;
    // A collecting reporter stands in for the box, so no window opens and the messages are kept in
    // call order.
    const ErrorReporter report = [&](QWidget*, const std::string& message) { reported.push_back(message); };
    runGuarded([] { throw EConvertError("abc"); }, nullptr, report, Language::Japanese);
    runGuarded([] { throw EConvertError("abc"); }, nullptr, report, Language::English);
    runGuarded([] { throw std::bad_alloc(); }, nullptr, report, Language::English);
    runGuarded([] { throw std::bad_alloc(); }, nullptr, report, Language::Japanese);
    runGuarded([] { throw EAbort(); }, nullptr, report, Language::English);  // stopped by the user: silent
    // A command that throws nothing reports nothing.
    runGuarded([] {}, nullptr, report, Language::Japanese);
    // Six guarded runs give four messages: two conversion errors and two out-of-memory errors. The
    // user's abort and the clean run add none.
    QCOMPARE(reported.size(), std::size_t(4));
    QCOMPARE(QString::fromStdString(reported[0]), QString("'abc' は整数ではありません"));
    QCOMPARE(QString::fromStdString(reported[1]), QString("'abc' is not a whole number"));
    QCOMPARE(QString::fromStdString(reported[2]), QString("Out of memory"));
    QCOMPARE(QString::fromStdString(reported[3]), QString("メモリが不足しています"));
}

// The errors the engine leaves to the program name the window's menu entry or the tile service dialog's
// choices where the command line names an option.
void ErrorBoxTest::guardWordsTheEnginesErrorsForTheWindow_data() {
    // This column holds the thrower that each row raises. The test runs it once per language.
    QTest::addColumn<std::function<void()>>("raise");
    QTest::addColumn<QString>("japanese");
    QTest::addColumn<QString>("english");
    // The first two rows word the fix as the picture's right-click menu entry. The later rows keep
    // their command-line options (--warp, --offline) in the expected text.
    QTest::newRow("projected")
        << std::function<void()>([] { throw EGeoreference::projected("utm.png"); })
        << "ファイル utm.png は投影座標系で位置付けられています "
           "(緯度・経度にするには画像の右クリックメニューの「緯度・経度に合わせて変形」"
           "を選びます)"
        << "utm.png is placed in a projected coordinate system; choose \"Warp to latitude "
           "and longitude\" in the picture's right-click menu to turn it into latitude "
           "and longitude";
    QTest::newRow("no system")
        << std::function<void()>([] { throw EWarp::noSystem("plain.bmp"); })
        << "plain.bmp には座標系の情報がないため、緯度・経度に変換できません "
           "(画像の右クリックメニューの「緯度・経度に合わせて変形」を外すと、そのまま切り"
           "分けます)"
        << "plain.bmp carries no coordinate system, so it cannot be warped to latitude and "
           "longitude; switch off \"Warp to latitude and longitude\" in the picture's "
           "right-click menu to cut it as it is";
    // The three strings appear in the message in the order given. For example, "3000", "12",
    // "2500" becomes "3000 tiles to fetch (12 more are cached) … the cap of 2500".
    QTest::newRow("too many tiles")
        << std::function<void()>([] { throw ETiles::tooMany("3000", "12", "2500"); })
        << "取得するタイル 3000 枚 (キャッシュ済み 12 枚) が上限 2500 "
           "枚を超えます。浅いズームレベルか狭い範囲を選んでください"
        << "3000 tiles to fetch (12 more are cached) is more than the cap of 2500; "
           "choose a shallower zoom level or a smaller area";
    QTest::newRow("no tiles there")
        << std::function<void()>([] { throw ETiles::noneThere("9", "11"); })
        << "配信元には範囲のタイル 9 枚がズームレベル 11 で 1 枚もありません (404 "
           "または 204)。より浅いズームレベルを選んでください"
        << "The service has none of the area's 9 tiles at zoom level 11 (404 or 204); "
           "choose a shallower zoom level";
    QTest::newRow("not north-up")
        << std::function<void()>([] { throw EGeoreference::notNorthUp("map.png"); })
        << "ファイル map.png の位置情報は北が上ではありません (回転・傾斜・反転)。--warp "
           "を使うと緯度・経度に変換して切り分けます"
        << "The georeference of map.png is not north-up: the picture is rotated, "
           "sheared or mirrored; --warp reprojects it to latitude and longitude";
    QTest::newRow("points off north-up")
        << std::function<void()>([] { throw EGeoreference::pointsOffNorthUp("a.map", "5.3"); })
        << "a.map の基準点は北が上の配置から最大 5.3 ピクセル離れています "
           "(回転しているか、ずれた点があります)。--warp を使うと基準点に合わせて緯度・経度に変換します"
        << "The control points of a.map lie up to 5.3 pixels off any north-up placement (the picture is "
           "rotated, or a point is off); --warp places it by its control points";
    // The counts come missing-first: "7", "9" reads as 7 of the area's 9 tiles.
    QTest::newRow("tiles not cached")
        << std::function<void()>([] { throw ETiles::notCached("7", "9", "/c/t"); })
        << "範囲のタイル 9 枚のうち 7 枚がキャッシュ /c/t にありません (--offline のため取得しません)"
        << "7 of the area's 9 tiles are not in the cache /c/t, and --offline fetches none";
    QTest::newRow("capabilities not cached")
        << std::function<void()>([] { throw ETiles::capabilitiesNotCached("http://127.0.0.1:9/c", "/c/k"); })
        << "WMTS のサービス情報 http://127.0.0.1:9/c がキャッシュ /c/k にありません (--offline "
           "のため取得しません)"
        << "The WMTS capabilities http://127.0.0.1:9/c are not in the cache /c/k, and --offline fetches none";
    // The column and row variants add the box's name: after the text in parentheses in Japanese,
    // and as a leading "number of … split:" in English.
    QTest::newRow("columns") << std::function<void()>([] { throw EConvertError::columns("abc"); })
                             << "'abc' は整数ではありません (横分割数)"
                             << "number of horizontal split: 'abc' is not a whole number";
    QTest::newRow("rows") << std::function<void()>([] { throw EConvertError::rows("4x"); })
                          << "'4x' は整数ではありません (縦分割数)"
                          << "number of vertical split: '4x' is not a whole number";
}

// The same thrower is guarded twice, Japanese first, so reported[0] and reported[1] line up with
// the two expected columns.
void ErrorBoxTest::guardWordsTheEnginesErrorsForTheWindow() {
    QFETCH(std::function<void()>, raise);
    QFETCH(QString, japanese);
    QFETCH(QString, english);
    std::vector<std::string> reported;
    const ErrorReporter report = [&](QWidget*, const std::string& message) { reported.push_back(message); };
    runGuarded(raise, nullptr, report, Language::Japanese);
    runGuarded(raise, nullptr, report, Language::English);
    QCOMPARE(reported.size(), std::size_t(2));
    QCOMPARE(QString::fromStdString(reported[0]), japanese);
    QCOMPARE(QString::fromStdString(reported[1]), english);
}

// Qt's own texts (the file dialog's, the message boxes' buttons) are Japanese under a Japanese locale and
// stay English otherwise.
void ErrorBoxTest::qtTextsFollowTheLanguage_data() {
    QTest::addColumn<bool>("japanese");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("lookIn");
    QTest::newRow("ja") << true << QString("キャンセル") << QString("アドレス:");
    QTest::newRow("en") << false << QString("Cancel") << QString("Look in:");
}

void ErrorBoxTest::qtTextsFollowTheLanguage() {
    QFETCH(bool, japanese);
    QFETCH(QString, cancel);
    QFETCH(QString, lookIn);
    // Without installed translations, translate would return the source text, and the Japanese row
    // would fail.
    QVERIFY(installQtTranslations(japanese ? Language::Japanese : Language::English));
    // The guard removes and deletes every translator parented to the application, so the next row,
    // or the next test, starts with English texts. Translators installed without that parent would
    // not be found here.
    const auto uninstall = qScopeGuard([] {
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    // These are contexts from Qt's own catalogues. The English row expects the source strings
    // unchanged.
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
}

}  // namespace bmputil

// This creates the application object that the message boxes need, then runs every private slot in
// declaration order.
QTEST_MAIN(bmputil::ErrorBoxTest)
#include "ErrorBoxTest.moc"
