#pragma once
// The main window `TfrmMain` (module Main): every input of a map run, the source picture `Image1`, the
// last tile `Image2` and the three commands Create Map, Browse and END.

#include <QMargins>
#include <QWidget>
#include <functional>
#include <optional>
#include <string>

#include "ui/ErrorBox.h"

class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

namespace bmputil {

class AutoLabel;
struct Picture;
class ImageArea;

// What the window takes from its surroundings; tests replace each part.
struct MainServices {
    // Runs the open-file dialog: the chosen path, or nothing when the user cancels.
    std::function<std::optional<QString>(QWidget* parent)> chooseFile;
    // Shows an error that escaped a command.
    ErrorReporter reportError;
    // The locale the program runs under ("ja_JP.UTF-8", "C", ...); it picks the caption language.
    std::string localeName;
};

// The program's own dialog, the error box and the locale of the environment.
MainServices defaultMainServices();

// The open-file dialog of Browse: starts with "*.bmp" every time; any file name may be chosen or typed.
std::optional<QString> runOpenDialog(QWidget* parent);

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmMain(MainServices services = defaultMainServices(), QWidget* parent = nullptr);

  protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

  private slots:
    void btnGOClick();
    void btnBrowseClick();
    void btnEndClick();

  private:
    void FormCreate();
    void createImagesAndLabels();
    void createInputs();
    void createChoices();
    void setTabOrderOfDesign();
    void fitOuterSize();
    void updateScrollExtent();
    const Picture& sourcePicture();

    MainServices services_;
    QMargins appliedFrame_;
    bool frameSettled_ = false;
    QScrollArea* scroller_ = nullptr;
    QWidget* client_ = nullptr;  // holds every control at its design position and scrolls as one

    ImageArea* Image1 = nullptr;
    ImageArea* Image2 = nullptr;
    QPushButton* btnGO = nullptr;
    AutoLabel* lbULLat = nullptr;
    AutoLabel* lbULLon = nullptr;
    AutoLabel* lbLRLat = nullptr;
    AutoLabel* lbLRLon = nullptr;
    QLineEdit* edtLatTop = nullptr;
    QLineEdit* edtLonLeft = nullptr;
    QLineEdit* edtLatBottom = nullptr;
    QLineEdit* edtLonRight = nullptr;
    AutoLabel* lbFilename = nullptr;
    QLineEdit* edtFilename = nullptr;
    QPushButton* btnBrowse = nullptr;
    QGroupBox* rgBMFmt = nullptr;
    QRadioButton* rbBMP = nullptr;
    QRadioButton* rb2BP = nullptr;
    AutoLabel* lbHdiv = nullptr;
    AutoLabel* lbVdiv = nullptr;
    QLineEdit* edtNCol = nullptr;
    QLineEdit* edtNRow = nullptr;
    QPushButton* btnEnd = nullptr;
    AutoLabel* lbCLDepth = nullptr;
    QComboBox* cbColorbit = nullptr;
};

}  // namespace bmputil
