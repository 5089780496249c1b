#pragma once
// What the window tests share: a main window whose dialogs and error box are stand-ins, and a fresh folder
// and settings of the tests' own for every test function.

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>

#include "ui/Fonts.h"
#include "ui/Main.h"
#include "ui/TileGridOverlay.h"

namespace bmputil {

inline constexpr const char* kJapanese = "ja_JP.UTF-8";
inline constexpr const char* kEnglish = "en_US.UTF-8";

// The boxes a warning mark can sit in.
inline constexpr const char* kCheckedBoxes[] = {"edtLatTop",   "edtLonLeft", "edtLatBottom",
                                                "edtLonRight", "edtNCol",    "edtNRow"};

// A window whose dialog and error box are stand-ins: the dialog answers `nextChoice`, errors are collected,
// a question before a run is answered `answer`.
struct Harness {
    std::optional<QString> nextChoice;
    std::optional<QString> nextTileFile;  // what the tile source dialog's Browse answers
    // What the folder dialog of a map with no picture file of its own answers: at first the folder current
    // when the window was made.
    std::optional<QString> nextFolder = QDir::currentPath();
    QStringList folderStarts;  // the folder each folder dialog opened at
    int dialogRuns = 0;
    QStringList dialogFolders;  // the folder each dialog run was opened in
    QStringList errors;
    QStringList questions;  // asked before a run, answered `answer`
    bool answer = false;
    std::uint64_t freeBytes = std::numeric_limits<std::uint64_t>::max();
    std::unique_ptr<TfrmMain> window;

    explicit Harness(const char* locale = kJapanese,
                     std::chrono::milliseconds progressDelay = std::chrono::milliseconds(10'000)) {
        MainServices services;
        services.progressDelay = progressDelay;
        services.confirm = [this](QWidget*, const std::string& question) {
            questions << QString::fromStdString(question);
            return answer;
        };
        services.freeBytes = [this](const std::filesystem::path&) { return freeBytes; };
        services.chooseFile = [this](QWidget*, const QString& folder, Language) {
            ++dialogRuns;
            dialogFolders << folder;
            return nextChoice;
        };
        services.chooseTileFile = [this](QWidget*, const QString&, Language) { return nextTileFile; };
        services.chooseFolder = [this](QWidget*, const QString&, const QString& start) {
            folderStarts << start;
            return nextFolder;
        };
        services.reportError = [this](QWidget*, const std::string& message) {
            errors << QString::fromStdString(message);
        };
        services.localeName = locale;
        window = std::make_unique<TfrmMain>(services);
    }

    template <class W = QWidget>
    W* find(const char* name) const {
        auto* widget = window->findChild<W*>(name);
        if (widget == nullptr) qFatal("no control named %s", name);
        return widget;
    }
    QLineEdit* box(const char* name) const { return find<QLineEdit>(name); }
    QString text(const char* name) const { return box(name)->text(); }
    void setText(const char* name, const QString& text) const { box(name)->setText(text); }
    QString outcome() const {
        const auto* line = find<QLabel>("outcomeLine");
        return line->isVisibleTo(window.get()) ? line->text() : QString();
    }
    // Clicks and waits for the load or run the click started to end.
    void click(const char* name) const {
        find<QAbstractButton>(name)->click();
        waitForJob();
    }
    void waitForJob() const {
        if (window->jobRunning()) QVERIFY(QSignalSpy(window.get(), &TfrmMain::jobsEnded).wait(60'000));
    }
    void browse(const QString& path) {
        nextChoice = path;
        click("btnBrowse");
    }
    bool showAndActivate() const {
        window->show();
        QApplication::setActiveWindow(window.get());
        return QTest::qWaitForWindowActive(window.get());
    }
    // The boxes that show a warning mark.
    QStringList marked() const {
        QStringList names;
        for (const char* name : kCheckedBoxes)
            if (markOf(name) != nullptr) names << name;
        return names;
    }
    const QAction* markOf(const char* name) const {
        for (QAction* action : box(name)->actions())
            if (action->objectName() == "warningMark") return action;
        return nullptr;
    }
    TileGridOverlay* grid() const { return find<TileGridOverlay>("tileGrid"); }
};

// Every test function starts in a fresh empty folder, since Create Map writes into the current one, and with
// no remembered choice, from a settings folder of the tests' own (never the user's).
class TestFolders {
  public:
    // From initTestCase.
    void setUp() {
        installFontSubstitutes();
        QVERIFY(tmp_.isValid());
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, tmp_.filePath("settings"));
        start_ = QDir::currentPath();
    }
    // From init.
    void enter() {
        const QString folder = tmp_.filePath(QTest::currentTestFunction() + QString("_") +
                                             (QTest::currentDataTag() ? QTest::currentDataTag() : ""));
        QVERIFY(QDir().mkpath(folder));
        QVERIFY(QDir::setCurrent(folder));
        QSettings("bmputil", "bmputil").clear();
    }
    // From cleanup.
    void leave() const { QDir::setCurrent(start_); }
    QString filePath(const QString& name) const { return tmp_.filePath(name); }

  private:
    QTemporaryDir tmp_;
    QString start_;
};

}  // namespace bmputil
