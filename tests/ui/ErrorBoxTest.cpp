// The error box and the guard that every command of the window runs through.

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include "support/Exceptions.h"
#include "ui/ErrorBox.h"
#include "ui/QtTranslations.h"

namespace bmputil {

class ErrorBoxTest : public QObject {
    Q_OBJECT
  private slots:
    void titleRule_data();
    void titleRule();
    void boxShowsTheMessageModallyWithOneButton();
    void markupInTheMessageIsShownAsTyped();
    void guardReportsAndStopsEveryException();
    void qtTextsFollowTheLanguage_data();
    void qtTextsFollowTheLanguage();
};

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

void ErrorBoxTest::boxShowsTheMessageModallyWithOneButton() {
    struct Seen {
        QString title, text;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        int buttons = 0;
        Qt::WindowModality modality = Qt::NonModal;
    } seen;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        seen = {box->windowTitle(), box->text(), box->icon(), int(box->buttons().size()),
                box->windowModality()};
        QCOMPARE(box->standardButtons(), QMessageBox::Ok);
        box->button(QMessageBox::Ok)->click();
    });
    showErrorBox(nullptr, "ビットマップイメージが不正です");
    QCOMPARE(seen.title, applicationTitle(QCoreApplication::applicationFilePath()));
    QCOMPARE(seen.title, QString("ui_errorboxtest"));
    QCOMPARE(seen.text, QString("ビットマップイメージが不正です."));
    QCOMPARE(seen.icon, QMessageBox::Critical);
    QCOMPARE(seen.buttons, 1);
    QCOMPARE(seen.modality, Qt::ApplicationModal);
}

// Messages quote what the user typed; a count typed as "<b>3</b>" must read as typed, not as a bold 3.
void ErrorBoxTest::markupInTheMessageIsShownAsTyped() {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        QVERIFY(box != nullptr);
        text = box->text();
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    showErrorBox(nullptr, "'<b>3</b>' は整数ではありません");
    QCOMPARE(text, QString("'<b>3</b>' は整数ではありません."));
    QCOMPARE(format, Qt::PlainText);
}

void ErrorBoxTest::guardReportsAndStopsEveryException() {
    std::vector<std::string> reported;
    const ErrorReporter report = [&](QWidget*, const std::string& message) { reported.push_back(message); };
    runGuarded([] { throw EConvertError("abc"); }, nullptr, report, Language::Japanese);
    runGuarded([] { throw EConvertError("abc"); }, nullptr, report, Language::English);
    runGuarded([] { throw std::bad_alloc(); }, nullptr, report, Language::English);
    runGuarded([] { throw std::bad_alloc(); }, nullptr, report, Language::Japanese);
    runGuarded([] { throw EAbort(); }, nullptr, report, Language::English);  // stopped by the user: silent
    runGuarded([] {}, nullptr, report, Language::Japanese);
    QCOMPARE(reported.size(), std::size_t(4));
    QCOMPARE(QString::fromStdString(reported[0]), QString("'abc' は整数ではありません"));
    QCOMPARE(QString::fromStdString(reported[1]), QString("'abc' is not a whole number"));
    QCOMPARE(QString::fromStdString(reported[2]), QString("Out of memory"));
    QCOMPARE(QString::fromStdString(reported[3]), QString("メモリが不足しています"));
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
    QVERIFY(installQtTranslations(japanese ? Language::Japanese : Language::English));
    const auto uninstall = qScopeGuard([] {
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>()) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
    });
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "Cancel"), cancel);
    QCOMPARE(QCoreApplication::translate("QFileDialog", "Look in:"), lookIn);
}

}  // namespace bmputil

QTEST_MAIN(bmputil::ErrorBoxTest)
#include "ErrorBoxTest.moc"
