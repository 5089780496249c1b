// window_bench: times the window's own paths on the offscreen platform, as a user would meet them.
//
//   window_bench MAP.bmp OTHER.bmp
//
// Browse to MAP.bmp until Image1 shows it; Create Map, 10 × 10 tiles at 24 bits, which go beside MAP.bmp;
// then Browse to OTHER.bmp, the second picture of the session, while MAP.bmp is still shown. Prints the two
// wall times in seconds, and the peak resident memory of the second load above what the process held
// before the first (in MiB, from the kernel's high-water mark, reset just before the second load), and the
// longest the window's thread went without turning while all this ran.

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>

#include "ui/Main.h"

namespace {

// A field of /proc/self/status in kB ("VmHWM", "VmRSS").
long statusKb(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string key;
    long value = 0;
    while (status >> key) {
        if (key == field + ":") {
            status >> value;
            return value;
        }
        status.ignore(1 << 10, '\n');
    }
    return -1;
}

void resetPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Clicks a button and waits until the job it started has ended and the window has repainted.
double timedClick(bmputil::TfrmMain& window, const char* button) {
    QSignalSpy ended(&window, &bmputil::TfrmMain::jobsEnded);
    QElapsedTimer clock;
    clock.start();
    window.findChild<QPushButton*>(button)->click();
    if (window.jobRunning() && !ended.wait(600'000))
        std::fprintf(stderr, "window_bench: %s timed out\n", button);
    window.repaint();
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: window_bench MAP.bmp OTHER.bmp\n");
        return 2;
    }
    QString next = QString::fromLocal8Bit(argv[1]);
    bmputil::MainServices services = bmputil::defaultMainServices();
    services.chooseFile = [&](QWidget*, const QString&, bmputil::Language) {
        return std::optional<QString>(next);
    };
    services.reportError = [](QWidget*, const std::string& message) {
        std::fprintf(stderr, "window_bench: %s\n", message.c_str());
    };
    bmputil::TfrmMain window(services);
    window.show();
    QApplication::processEvents();

    // The window's thread is measured by a timer that should tick every 10 ms: its longest wait.
    QElapsedTimer clock;
    qint64 lastTick = 0, longestGap = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
    });
    clock.start();
    ticker.start(10);

    const long start = statusKb("VmRSS");
    const double browse = timedClick(window, "btnBrowse");
    window.findChild<QLineEdit*>("edtNCol")->setText("10");
    window.findChild<QLineEdit*>("edtNRow")->setText("10");
    window.findChild<QComboBox*>("cbColorbit")->setCurrentText("24");
    const double createMap = timedClick(window, "btnGO");

    next = QString::fromLocal8Bit(argv[2]);
    resetPeak();
    timedClick(window, "btnBrowse");
    const long peak = statusKb("VmHWM");
    std::printf("browse-to-shown %.3f\ncreate-map %.3f\nsecond-load-peak-mib %.1f\nlongest-gap-ms %lld\n",
                browse, createMap, static_cast<double>(peak - start) / 1024.0,
                static_cast<long long>(longestGap));
    return 0;
}
