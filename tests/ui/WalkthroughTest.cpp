// The README's first map, done in the window: the sample picture browsed to, the corners typed in
// degrees, minutes and seconds, 8-bit tiles. The files must be those the README shows. With
// BMPUTIL_SCREENSHOT set, the window is saved there as a PNG picture afterwards (the README's screenshot).

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>

#include "ui/Fonts.h"
#include "ui/Main.h"

namespace bmputil {
namespace {

class WalkthroughTest : public QObject {
    Q_OBJECT
  private slots:
    void sampleMapInEightBits();
};

void WalkthroughTest::sampleMapInEightBits() {
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    const QString picture = folder.filePath("sample-map.bmp");
    QVERIFY(QFile::copy(BMPUTIL_SAMPLE_MAP, picture));

    installFontSubstitutes();
    MainServices services;
    services.chooseFile = [&](QWidget*, const QString&, Language) { return std::optional<QString>(picture); };
    services.reportError = [](QWidget*, const std::string& message) { QFAIL(message.c_str()); };
    services.localeName = "en_US.UTF-8";
    TfrmMain window(services);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const std::pair<const char*, const char*> typed[] = {
        {"edtLatTop", "35 42 00"},
        {"edtLonLeft", "139 41 00"},
        {"edtLatBottom", "35 36 00"},
        {"edtLonRight", "139 48 00"},
        {"edtNCol", "3"},
        {"edtNRow", "4"},
    };
    for (const auto& [name, text] : typed) window.findChild<QLineEdit*>(name)->setText(text);
    window.findChild<QPushButton*>("btnBrowse")->click();
    QVERIFY(QTest::qWaitFor([&] { return !window.jobRunning(); }));
    window.findChild<QComboBox*>("cbColorbit")->setCurrentText("8");
    window.findChild<QPushButton*>("btnGO")->click();
    QVERIFY(QTest::qWaitFor([&] { return !window.jobRunning(); }));

    QStringList expected{"mapinfo.dat", "sample-map.bmp"};
    for (int i = 0; i < 12; ++i) expected << QString("%1.bmp").arg(i);
    expected.sort();
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files, QDir::Name), expected);
    QFile info(folder.filePath("mapinfo.dat"));
    QVERIFY(info.open(QIODevice::ReadOnly));
    QCOMPARE(info.readAll(), QByteArray("Quorel CE\r\n101\r\nbmp\r\n3\r\n4\r\n35.700000\r\n139.683333\r\n"
                                        "35.600000\r\n139.800233\r\n334\r\n200\r\n8\r\n"));

    const QByteArray shot = qgetenv("BMPUTIL_SCREENSHOT");
    if (!shot.isEmpty()) QVERIFY(window.grab().save(QString::fromLocal8Bit(shot), "PNG"));
}

}  // namespace
}  // namespace bmputil

QTEST_MAIN(bmputil::WalkthroughTest)
#include "WalkthroughTest.moc"
