#pragma once
// The main window `TfrmMain` (module Main): every input of a map run, the source picture `Image1`, the
// last tile `Image2` and the three commands Create Map, Browse and END.

#include <QMargins>
#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QWidget>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "mapgen/MapPlan.h"
#include "mapgen/MapRequest.h"
#include "mapgen/OpenedSource.h"
#include "support/Language.h"
#include "ui/BackgroundJob.h"
#include "ui/ErrorBox.h"
#include "ui/JobProgress.h"
#include "ui/PlacingPoints.h"
#include "ui/RequestView.h"
#include "ui/TileSourceDialog.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QRubberBand;
class QScrollArea;

namespace bmputil {

class Crossings;
class ImageArea;
class RequestMarks;
class TileGridOverlay;

inline constexpr std::chrono::milliseconds kProgressDelay{500};

// What the window takes from its surroundings; tests replace each part.
struct MainServices {
    // Runs the open-file dialog, opened in `folder` (empty: the dialog's own choice), its file types named
    // in `language`: the chosen path, or nothing when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& folder, Language language)>
        chooseFile;
    // Shows an error that escaped a command.
    ErrorReporter reportError;
    // The locale the program runs under ("ja_JP.UTF-8", "C", ...); it picks the caption language.
    std::string localeName;
    // How long a job runs before its progress dialog appears.
    std::chrono::milliseconds progressDelay = kProgressDelay;
    // Shows a notice that is not an error (none when empty).
    std::function<void(QWidget* parent, const std::string& message)> showNotice;
    // Asks a yes-or-no question; true for yes (none: every question is answered yes).
    std::function<bool(QWidget* parent, const std::string& question)> confirm;
    // The bytes free for the program in `folder` (none: as much as needed).
    std::function<std::uint64_t(const std::filesystem::path& folder)> freeBytes;
    // Runs the file dialog of the tile source dialog's Browse.
    TileFileChooser chooseTileFile;
    // Asks where the files of a map with no picture file of its own go, opened at `start`: the chosen
    // folder, or nothing when the user cancels.
    std::function<std::optional<QString>(QWidget* parent, const QString& title, const QString& start)>
        chooseFolder;
};

// Create Map asks before a run that writes more files than this.
inline constexpr std::int64_t kFilesWithoutAsking = 10'000;

// The program's own dialog, the error box and the locale of the environment.
MainServices defaultMainServices();

// The open-file dialog of Browse, opened in `folder`: lists bitmaps first every time, then the other kinds
// of picture the program reads, then every file; any file name may be chosen or typed.
std::optional<QString> runOpenDialog(QWidget* parent, const QString& folder, Language language);

// The open dialog's named filters, in the order the dialog lists them, named in `language`.
QStringList openDialogFilters(Language language);

// The client size the window opens with under a window frame of `frame`: the design's outer size less the
// frame, but never smaller than the controls need, so that a tall title bar makes the window taller rather
// than the client area smaller.
QSize clientSizeForFrame(const QMargins& frame);

// The folder dialog that asks where a map's files go, titled `title` and opened at `start`.
std::optional<QString> runFolderDialog(QWidget* parent, const QString& title, const QString& start);

// The tile grid of the mapinfo.dat in `folder` as "columns × rows" ("? × ?" when its lines cannot be read);
// nothing when the folder holds no mapinfo.dat.
std::optional<QString> mapInfoGridIn(const std::filesystem::path& folder);

// Where the control points of the picture file `picture` are kept: <picture>.points beside it.
std::filesystem::path pointsFileBeside(const std::string& picture);

// A question box with the program's title, Yes and No; No is the default.
bool askYesNo(QWidget* parent, const std::string& question);

// The bytes the file system of `folder` has free for the program (the largest count when it cannot tell).
std::uint64_t freeBytesIn(const std::filesystem::path& folder);

class TfrmMain : public QWidget {
    Q_OBJECT
  public:
    explicit TfrmMain(MainServices services = defaultMainServices(), QWidget* parent = nullptr);
    ~TfrmMain() override;

    // True from the start of a load or a run until its end has been handled.
    bool jobRunning() const;

  signals:
    // A load or a run has ended and no other follows it.
    void jobsEnded();
    // The load or run in hand has entered `phase` (after the one it began in).
    void jobPhaseStarted(bmputil::JobPhase phase);

  protected:
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private slots:
    void btnGOClick();
    void btnBrowseClick();
    void btnEndClick();

  private:
    void applyCaptionLanguage();
    TypedCorners typedInBoxes() const;
    MapRequest readRequest() const;
    RequestView requestView() const;
    void createImagesAndLabels();
    void createInputs();
    void createChoices();
    void setTabOrderOfDesign();
    void createTileGrid();
    void createRequestMarks();
    void createPictureMenu();
    void applyFit();
    void fitOuterSize();
    void updateScrollExtent();
    void loadSource(const QString& path, std::function<void()> then);
    void loadNamedFile();
    bool loadedFileChanged() const;
    void cutSource();
    bool confirmLargeRun();
    bool hasOwnFolder() const;
    bool chooseOutputFolder();
    void setOutcome(const QString& text);
    void placeOutcome();
    void showChoices();
    std::filesystem::path outputFolder() const;
    void startJob(JobKind kind, BackgroundJob::Work work, std::function<void()> done);
    void jobEnded(const std::function<void()>& done);
    void updateEnabling();
    // The control or menu entry of the window's control table named `name`.
    QObject* controlNamed(std::string_view name) const;
    void disposeOf(std::optional<Picture> picture);
    void fillCornersFromPicture();
    void showCorners(const Edges& edges);
    Edges warpedEdges();
    void openWarped();
    void requestChanged();
    void openTileSource();
    void fetchTileSource(const TileSourceChoice& choice, std::function<void()> then);
    bool pictureMouseEvent(QEvent* event);
    Edges edgesOfDrag(QPoint from, QPoint to) const;
    struct Opened;
    const Opened* keptOpen(const MapRequest& request) const;
    const Opened& openedFor(const MapRequest& request) const;
    std::optional<PixelArea> cutOutOnPicture(const SourceFacts& facts) const;
    // Control points (MainPoints.cpp).
    void openPlacing();
    bool placedByPoints() const;
    ControlPoints pointsPlacement() const;
    void keepPoints(std::optional<PlacingState> state);
    void writePointsBeside() const;
    void showPointPlacement();
    void findCrossingsOfPicture();
    void forgetCrossings();

    // What the loaded picture's georeference gives, found when the picture loads: the corners, or the error
    // to report when they are asked for.
    struct GeoCorners {
        std::optional<Georeference> corners;
        std::exception_ptr error;
    };

    // The picture's right-click menu: the tiles' colour table and dithering, remembered between runs.
    QAction* actAdaptivePalette_ = nullptr;
    QAction* actDither_ = nullptr;
    QAction* actCornersFromPicture_ = nullptr;
    QAction* actWarp_ = nullptr;        // Create Map cuts the picture reprojected to latitude and longitude
    QAction* actFitPicture_ = nullptr;  // a picture larger than the window is shown smaller
    QAction* actCrop_ = nullptr;        // Create Map cuts only the area of the corner boxes
    GeoCorners geoCorners_;
    QAction* actOpenTileSource_ = nullptr;
    QAction* actPlaceByPoints_ = nullptr;
    // The control points of the picture shown, kept beside its file as <picture>.points; while they are in
    // force Create Map cuts by them, and the corner boxes show their fit's corners, read only. The texts
    // typed in the boxes before wait for the points to be cleared.
    std::optional<PlacingState> points_;
    std::optional<PlacingFit> pointFit_;
    std::optional<std::array<QString, 4>> typedBeforePoints_;
    std::array<QAction*, 4> pointMarks_{};
    // The crossings of the lines printed on the picture shown, which a click in the placing dialog snaps to:
    // searched off the window's thread once per picture, the first time the dialog opens over it.
    std::unique_ptr<BackgroundJob> crossingsJob_;
    std::shared_ptr<std::atomic<bool>> crossingsStop_;
    std::shared_ptr<const Crossings> crossings_;
    const Picture* crossingsOf_ = nullptr;
    // The tile service or package Image1 shows, fetched for the area of the corner boxes; the file name box
    // then holds its text.
    std::optional<TileSourceChoice> tileSource_;
    QString tileSourceText_;  // the source last chosen in the tile dialog, offered again though it failed
    std::array<std::string, 4> fetchedCorners_;  // the corner boxes' texts a service's map was fetched for
    // A drag with the right mouse button over a georeferenced Image1: where it began, and the rectangle
    // shown while it goes on.
    std::optional<QPoint> dragStart_;
    QRubberBand* dragBand_ = nullptr;
    // A source opened by the engine as a run opens it, for the source and placement of `key` (see openKey):
    // the marks and the grid read its facts, and Create Map cuts it, opening nothing again.
    struct Opened {
        std::string key;
        std::shared_ptr<OpenedSource> source;  // none when the open failed
        std::exception_ptr error;              // the run's error opening it
    };
    // The source as Image1 shows it: the loaded picture, or warped, or a fetched map; the area of the
    // corner boxes cut out of it, again at each change of a box.
    mutable std::optional<Opened> opened_;
    mutable std::optional<Opened> cutOut_;
    QString loadedPath_;      // the file name box's text when Image1's picture was loaded from it
    std::string loadedFile_;  // that picture's file, as an absolute path; its folder is where runs write
    // The file's size and modification time as it was read, to tell a file changed on disk since.
    std::uintmax_t loadedSize_ = 0;
    std::filesystem::file_time_type loadedTime_{};
    QString pictureFolder_;  // the folder of the last picture loaded or tried, where the dialog opens
    // Where a map with no picture file of its own (a tile service, a package, sheets) is written: the folder
    // chosen before its run; empty until one is chosen.
    std::filesystem::path chosenFolder_;
    // The folder the last run of such a map wrote into, and the file name box's text of that run: writing
    // the same map there again asks nothing about the mapinfo.dat it left.
    std::filesystem::path writtenFolder_;
    QString writtenFrom_;
    std::unique_ptr<BackgroundJob> job_;  // the load or run under way
    std::unique_ptr<JobProgress> progress_;
    JobKind jobKind_ = JobKind::Loading;
    BackgroundJob::Progress lastProgress_;  // of the job that ended last
    QPointer<QWidget> focusBeforeJob_;
    bool closeAfterJob_ = false;
    std::thread disposal_;  // frees the picture Image1 showed before

    MainServices services_;
    Language language_;  // of the captions and the error messages
    QMargins appliedFrame_;
    bool frameSettled_ = false;
    QScrollArea* scroller_ = nullptr;
    QWidget* client_ = nullptr;  // holds every control at its design position and scrolls as one
    QLabel* outcome_ = nullptr;  // one line over the window's bottom edge: what the last command did

    ImageArea* Image1 = nullptr;
    ImageArea* Image2 = nullptr;
    QPushButton* btnGO = nullptr;
    QLineEdit* edtLatTop = nullptr;
    QLineEdit* edtLonLeft = nullptr;
    QLineEdit* edtLatBottom = nullptr;
    QLineEdit* edtLonRight = nullptr;
    QLineEdit* edtFilename = nullptr;
    QPushButton* btnBrowse = nullptr;
    QRadioButton* rbBMP = nullptr;
    QRadioButton* rb2BP = nullptr;
    QLineEdit* edtNCol = nullptr;
    QLineEdit* edtNRow = nullptr;
    QPushButton* btnEnd = nullptr;
    QComboBox* cbColorbit = nullptr;

    TileGridOverlay* tileGrid_ = nullptr;   // over Image1
    RequestMarks* requestMarks_ = nullptr;  // in the corner and count boxes
};

}  // namespace bmputil
