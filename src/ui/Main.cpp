#include "ui/Main.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QRubberBand>
#include <QScrollArea>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <filesystem>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "angle/DegreesText.h"
#include "mapgen/GeoModuleLoader.h"
#include "mapgen/OpenedSource.h"
#include "mapgen/PictureDegrees.h"
#include "mapgen/PreparedRun.h"
#include "picture/Picture.h"
#include "support/Exceptions.h"
#include "support/Language.h"
#include "ui/AutoLabel.h"
#include "ui/Fonts.h"
#include "ui/ImageArea.h"
#include "ui/RequestMarks.h"
#include "ui/TileGridOverlay.h"
#include "ui/WindowTexts.h"

namespace bmputil {

namespace {

// The version is the build's own, given as major.minor.
constexpr const char* kCaption = "Bitmap Utility for Quorel CE Ver " BMPUTIL_CAPTION_VERSION;
constexpr QPoint kDesignPosition{192, 107};
constexpr QRect kImage1Design{288, 0, 257, 153};
constexpr QRect kImage2Design{8, 328, 265, 153};
constexpr int kImagesGap = 8;  // between the last tile shown and the picture's column
constexpr QSize kDesignOuterSize{558, 517};
// The client area of the design's outer size under the design's own frame; the controls reach to 545 × 481.
constexpr QSize kDesignClientSize{550, 490};
// The frame of a sizeable window with a title bar on a classic desktop: the client size the window starts
// with until the window manager tells the real frame (see fitOuterSize).
constexpr QMargins kTypicalFrame{4, 23, 4, 4};

QFont designFont(const char* family) {
    QFont font(QString::fromUtf8(family));
    font.setPixelSize(kDesignFontPixels);
    return font;
}

template <class W>
W* place(W* widget, const char* name, const QRect& geometry) {
    widget->setObjectName(name);
    widget->setGeometry(geometry);
    return widget;
}

// Edit boxes take text of any length (Qt's default would stop at 32767 characters).
void liftLengthLimit(QLineEdit* edit) {
    edit->setMaxLength(std::numeric_limits<int>::max());
}

QLineEdit* makeEdit(QWidget* parent, const char* name, const std::string& text, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    liftLengthLimit(edit);
    edit->setText(QString::fromStdString(text));
    return place(edit, name, geometry);
}

// A push button that Enter and Space press while it has the focus. Outside a dialog a QPushButton
// ignores Enter unless it is auto-default; a plain window has no default button, so nothing else changes.
QPushButton* makeButton(QWidget* parent, const char* name, const char* text, const QRect& geometry) {
    auto* button = place(new QPushButton(text, parent), name, geometry);
    button->setAutoDefault(true);
    button->setFont(designFont(kButtonFontFamily));
    return button;
}

// Captions come from the control table (see applyCaptionLanguage).
AutoLabel* makeLabel(QWidget* parent, const char* name, AutoLabel::Anchor anchor, int edge, int top) {
    auto* label = new AutoLabel(QString(), anchor, edge, top, parent);
    label->setObjectName(name);
    return label;
}

// A file's size and modification time; nothing when it cannot be read.
std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> fileStamp(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error) return std::nullopt;
    const std::filesystem::file_time_type time = std::filesystem::last_write_time(path, error);
    if (error) return std::nullopt;
    return std::pair{size, time};
}

QString folderText(const std::filesystem::path& folder) {
    return QDir::toNativeSeparators(QFile::decodeName(folder.string().c_str()));
}

// Asks the service for the tile at the middle of the area, then, when that one is missing, for the row of
// tiles across the middle, before the whole area is fetched: a level the service lacks is told after a few
// requests rather than after every tile of the area. Raises the fetch's error when the row has no tile
// either; what is fetched stays in the cache for the area's fetch.
void probeTileLevel(const TileSourceChoice& choice, const TypedCorners& corners, const FetchReport& report) {
    const Edges& area = corners.degrees;
    const double middle = (area.top + area.bottom) / 2;
    const auto probe = [&](double left, double right) {
        constexpr double kSliver = 1e-9;  // degrees: within one tile at every level
        const TypedCorners sliver = typedCorners({degreesText(middle + kSliver), degreesText(left),
                                                  degreesText(middle - kSliver), degreesText(right)});
        const MapRequest request = tileServiceRequest(choice.source, choice.zoom, sliver);
        openTileArea(std::get<TileService>(request.source), request.placement, report);
    };
    const double centre = (area.left + area.right) / 2;
    try {
        probe(centre - 1e-9, centre + 1e-9);
        return;
    } catch (const ETiles&) {
        // Missing, or not fetched: the row tells which.
    }
    probe(area.left, area.right);
}

}  // namespace

QSize clientSizeForFrame(const QMargins& frame) {
    return kDesignOuterSize.shrunkBy(frame).expandedTo(kDesignClientSize);
}

TfrmMain::TfrmMain(MainServices services, QWidget* parent)
    : QWidget(parent),
      services_(std::move(services)),
      language_(languageOfLocale(services_.localeName)),
      appliedFrame_(kTypicalFrame) {
    setObjectName("frmMain");
    setWindowTitle(kCaption);
    setFont(designFont(kWindowFontFamily));
    move(kDesignPosition);
    resize(clientSizeForFrame(kTypicalFrame));

    client_ = new QWidget;
    createImagesAndLabels();
    createInputs();
    createChoices();
    setTabOrderOfDesign();
    createTileGrid();
    createPictureMenu();
    createRequestMarks();

    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setWidgetResizable(true);
    scroller_->setWidget(client_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller_);
    updateScrollExtent();
    // The outcome line lies over the bottom edge of the visible area, so that it moves no control.
    outcome_ = new QLabel(this);
    outcome_->setObjectName("outcomeLine");
    outcome_->setTextFormat(Qt::PlainText);
    outcome_->setAutoFillBackground(true);
    outcome_->setContentsMargins(4, 1, 4, 1);
    outcome_->hide();
    scroller_->viewport()->installEventFilter(this);
    scroller_->installEventFilter(this);
    connect(Image1, &ImageArea::shownSizeChanged, this, &TfrmMain::updateScrollExtent);
    Image1->installEventFilter(this);
    applyFit();

    connect(btnGO, &QPushButton::clicked, this, &TfrmMain::btnGOClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmMain::btnBrowseClick);
    connect(btnEnd, &QPushButton::clicked, this, &TfrmMain::btnEndClick);
    // Queued, so that the key has gone its way before the load starts (Enter during a load stops it).
    connect(edtFilename, &QLineEdit::returnPressed, this, &TfrmMain::loadNamedFile, Qt::QueuedConnection);
    applyCaptionLanguage();
    updateEnabling();
    showChoices();
    btnGO->setFocus();
}

// Images first and labels next, so that every input control lies over them where they overlap. A tile
// wider than the room left of Image1's column is shown smaller, so that it never covers the picture.
void TfrmMain::createImagesAndLabels() {
    using enum AutoLabel::Anchor;
    Image1 = place(new ImageArea(client_), "Image1", kImage1Design);
    Image2 = place(new ImageArea(client_), "Image2", kImage2Design);
    makeLabel(client_, "lbULLat", Right, 132, 8);
    makeLabel(client_, "lbULLon", Right, 132, 32);
    makeLabel(client_, "lbLRLat", Right, 132, 56);
    makeLabel(client_, "lbLRLon", Right, 132, 80);
    makeLabel(client_, "lbFilename", Left, 8, 168);
    makeLabel(client_, "lbHdiv", Right, 156, 104);
    makeLabel(client_, "lbVdiv", Right, 156, 128);
    makeLabel(client_, "lbCLDepth", Right, 129, 216);
}

// The start texts are the defaults of a generation request, so the window and the command line agree.
void TfrmMain::createInputs() {
    const GenerationRequest defaults;
    btnGO = makeButton(client_, "btnGO", "Create Map", {8, 296, 89, 25});
    edtLatTop = makeEdit(client_, "edtLatTop", defaults.latTop, {136, 8, 121, 20});
    edtLonLeft = makeEdit(client_, "edtLonLeft", defaults.lonLeft, {136, 32, 121, 20});
    edtLatBottom = makeEdit(client_, "edtLatBottom", defaults.latBottom, {136, 56, 121, 20});
    edtLonRight = makeEdit(client_, "edtLonRight", defaults.lonRight, {136, 80, 121, 20});
    edtFilename = makeEdit(client_, "edtFilename", defaults.fileName, {16, 184, 177, 20});
    btnBrowse = makeButton(client_, "btnBrowse", "Browse", {200, 184, 75, 20});
}

void TfrmMain::createChoices() {
    const GenerationRequest defaults;
    place(new QGroupBox(client_), "rgBMFmt", {8, 240, 137, 41});
    // The pair are children of the window drawn over the frame, not of the frame: selecting one clears the
    // other, and only the selected one is a tab stop.
    rbBMP = place(new QRadioButton("BMP", client_), "rbBMP", {16, 256, 57, 17});
    rb2BP = place(new QRadioButton("2BP", client_), "rb2BP", {72, 256, 57, 17});
    for (QRadioButton* button : {rbBMP, rb2BP}) {
        button->setFont(designFont(kButtonFontFamily));
        connect(button, &QRadioButton::toggled, button, [button](bool checked) {
            button->setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus);
        });
    }
    rbBMP->setFocusPolicy(Qt::ClickFocus);
    rb2BP->setFocusPolicy(Qt::ClickFocus);
    (defaults.bmp ? rbBMP : rb2BP)->setChecked(true);

    edtNCol = makeEdit(client_, "edtNCol", defaults.colText, {160, 104, 57, 20});
    edtNRow = makeEdit(client_, "edtNRow", defaults.rowText, {160, 128, 57, 20});
    btnEnd = makeButton(client_, "btnEnd", "END", {200, 296, 75, 25});

    cbColorbit = place(new QComboBox(client_), "cbColorbit", {136, 216, 65, 20});
    cbColorbit->setEditable(true);
    liftLengthLimit(cbColorbit->lineEdit());
    cbColorbit->addItems({"1", "4", "8", "16", "24"});
    // Typed text stays as typed: no completion from the list, and Enter adds nothing to it.
    cbColorbit->setCompleter(nullptr);
    cbColorbit->setInsertPolicy(QComboBox::NoInsert);
    cbColorbit->setCurrentText(QString::fromStdString(defaults.depthText));
}

// The tile grid lies just above Image1, under every other control. Its switch joins the picture's menu in
// createPictureMenu.
void TfrmMain::createTileGrid() {
    tileGrid_ = new TileGridOverlay(
        Image1, edtNCol, edtNRow, [this] { return requestView(); }, language_);
    tileGrid_->stackUnder(Image2);
    connect(tileGrid_, &TileGridOverlay::laidOut, this, [this] {
        if (scroller_ != nullptr) updateScrollExtent();
    });
    // A cut-out's grid lies over the area of the corner boxes.
    for (QLineEdit* corner : {edtLatTop, edtLonLeft, edtLatBottom, edtLonRight}) {
        connect(corner, &QLineEdit::textChanged, tileGrid_, [this] {
            if (actCrop_ != nullptr && actCrop_->isChecked()) tileGrid_->relayout();
        });
    }
}

// With the fit chosen, Image1 fits into the visible area right of and below its corner, measured as if both
// scroll bars showed, so that their coming and going never changes the fit; otherwise it shows the picture
// at its natural size.
void TfrmMain::applyFit() {
    if (scroller_ == nullptr) return;
    const int previewWidth = Image1->x() - kImagesGap - Image2->x();
    if (!actFitPicture_->isChecked()) {
        Image1->setFitBox(std::nullopt);
        Image2->setFitBox(QSize(previewWidth, QWIDGETSIZE_MAX));
        updateScrollExtent();
        return;
    }
    const int bar = scroller_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, scroller_);
    const QSize box(scroller_->width() - bar - Image1->x(), scroller_->height() - bar - Image1->y());
    Image1->setFitBox(box.expandedTo(QSize(1, 1)));
    // The last tile fits below the inputs too, so that nothing of the window needs scrolling.
    Image2->setFitBox(QSize(previewWidth, std::max(1, scroller_->height() - bar - Image2->y())));
    updateScrollExtent();
}

TypedCorners TfrmMain::typedInBoxes() const {
    return typedCorners({edtLatTop->text().toStdString(), edtLonLeft->text().toStdString(),
                         edtLatBottom->text().toStdString(), edtLonRight->text().toStdString()});
}

// The request of a run: the controls' texts read once, the picture Image1 holds and its file, the warp and
// the menu's choices, and the current folder.
MapRequest TfrmMain::readRequest() const {
    MapRequest request;
    Placement placement = typedInBoxes();
    if (tileSource_ && !tileSource_->package) {
        request.source = tileServiceRequest(tileSource_->source, tileSource_->zoom, {}).source;
    } else {
        if (tileSource_)
            request.source = TilePackage{loadedFile_, tileSource_->zoom};
        else
            request.source = sourceNamed(loadedFile_);
        if (auto* picture = std::get_if<SinglePicture>(&request.source)) picture->loaded = Image1->picture();
        if (actWarp_ != nullptr && actWarp_->isChecked()) placement = Warped{Resampling::Bilinear};
        if (actCrop_ != nullptr && actCrop_->isChecked())
            placement = CutOutArea{typedInBoxes(), Resampling::Bilinear};
        if (placedByPoints()) placement = pointsPlacement();
    }
    request.placement = placementFor(request.source, std::move(placement), Resampling::Bilinear);
    request.cols = countOf(edtNCol->text().toStdString());
    request.rows = countOf(edtNRow->text().toStdString());
    request.depth = depthOf(cbColorbit->currentText().toStdString());
    request.formatBmp = rbBMP->isChecked();
    const auto checked = [](const QAction* action) { return action != nullptr && action->isChecked(); };
    request.palette = checked(actAdaptivePalette_) ? PaletteKind::Adaptive : PaletteKind::Standard;
    request.dither = checked(actDither_);
    request.folder = outputFolder();
    return request;
}

// The folder of the picture shown, never that of a name that failed to load; before any picture, the
// current folder. A map with no picture file of its own goes to the folder chosen for it.
std::filesystem::path TfrmMain::outputFolder() const {
    if (!hasOwnFolder()) return chosenFolder_.empty() ? std::filesystem::current_path() : chosenFolder_;
    if (loadedFile_.empty()) return std::filesystem::current_path();
    return std::filesystem::path(loadedFile_).parent_path();
}

// A tile service, a tile package and a list of sheets have no picture file whose folder the map belongs in.
bool TfrmMain::hasOwnFolder() const {
    return !tileSource_ && !std::holds_alternative<Sheets>(sourceNamed(loadedFile_));
}

// Before a run of a map without a folder of its own: asks where its files go, starting at the last folder
// chosen, and shows that folder; a folder holding another map's mapinfo.dat is named with that map's grid
// before anything of it is replaced. False when the user cancels or says no.
bool TfrmMain::chooseOutputFolder() {
    if (hasOwnFolder()) return true;
    QSettings settings("bmputil", "bmputil");
    const QString start = settings.value("outputFolder", QDir::currentPath()).toString();
    std::optional<QString> chosen = start;
    if (services_.chooseFolder)
        chosen = services_.chooseFolder(this, windowText(WindowText::OutputFolderTitle, language_), start);
    if (!chosen || chosen->isEmpty()) return false;
    const QString absolute = QFileInfo(*chosen).absoluteFilePath();
    const std::filesystem::path folder = QFile::encodeName(absolute).toStdString();
    settings.setValue("outputFolder", absolute);
    const std::optional<QString> grid = mapInfoGridIn(folder);
    const bool sameMap = folder == writtenFolder_ && edtFilename->text() == writtenFrom_;
    if (grid && !sameMap && services_.confirm) {
        const QString question =
            windowText(WindowText::OtherMapInFolder, language_).arg(folderText(folder), *grid);
        if (!services_.confirm(this, question.toStdString())) return false;
    }
    chosenFolder_ = folder;
    setOutcome(windowText(WindowText::WritingInto, language_).arg(folderText(folder)));
    return true;
}

// The request over what is known of its source: the picture Image1 shows, its warped grid, or the area cut
// out of it. Until the warped grid is known (or when the picture cannot be warped) the typed corners stand
// in. Before a picture is loaded only the corners can be checked. The loaded picture is opened as Create
// Map cuts it.
RequestView TfrmMain::requestView() const {
    RequestView view{readRequest(), {}};
    // Placed by points, the corners are those of the fit the boxes show; the run opens the picture.
    if (std::holds_alternative<ControlPoints>(view.request.placement)) {
        const Picture& picture = *Image1->picture();
        view.facts.width = picture.width();
        view.facts.height = picture.height();
        view.facts.edges = typedInBoxes().degrees;
        return view;
    }
    const bool georeferenced = geoCorners_.corners || geoCorners_.error;
    if (std::holds_alternative<CutOutArea>(view.request.placement) && georeferenced) {
        const Opened& cut = openedFor(view.request);
        view.failure = cut.error;
        if (!cut.error) {
            view.facts = cut.source->facts;
            view.onShown = cutOutOnPicture(cut.source->facts);
        }
        return view;
    }
    if (std::holds_alternative<Warped>(view.request.placement)) {
        if (const Opened* warped = keptOpen(view.request); warped != nullptr && warped->source) {
            view.facts = warped->source->facts;
            return view;
        }
        view.request.placement = typedInBoxes();
    }
    if (const Picture* picture = Image1->picture()) {
        if (std::holds_alternative<SinglePicture>(view.request.source)) openedFor(view.request);
        view.facts.width = picture->width();
        view.facts.height = picture->height();
    }
    return view;
}

// What is kept opened for `request`, or nothing when it was opened for another source or placement.
const TfrmMain::Opened* TfrmMain::keptOpen(const MapRequest& request) const {
    const std::string key = openKey(request);
    for (const std::optional<Opened>* kept : {&opened_, &cutOut_})
        if (*kept && (*kept)->key == key) return &**kept;
    return nullptr;
}

// The source of `request` opened by the engine as the run opens it, kept while its source and placement
// stay, since the marks and the grid ask for it at every change of a box, and Create Map cuts it.
const TfrmMain::Opened& TfrmMain::openedFor(const MapRequest& request) const {
    if (const Opened* kept = keptOpen(request)) return *kept;
    Opened opened{openKey(request), nullptr, nullptr};
    try {
        opened.source = std::make_shared<OpenedSource>(open(request, {}, {}, TileFetch::PlanOnly));
    } catch (...) {
        opened.error = std::current_exception();
    }
    auto& slot = std::holds_alternative<CutOutArea>(request.placement) ? cutOut_ : opened_;
    return slot.emplace(std::move(opened));
}

// Where a cut-out lies on Image1's picture: as the engine found it on the picture file, or, for a picture
// shown in latitude and longitude (a tile package reprojected whole), where its edges fall on the picture's.
std::optional<PixelArea> TfrmMain::cutOutOnPicture(const SourceFacts& facts) const {
    const Picture* picture = Image1->picture();
    if (picture == nullptr) return std::nullopt;
    if (facts.onPicture && !tileSource_) return facts.onPicture;
    if (!geoCorners_.corners || !facts.edges) return std::nullopt;
    const DegreesGrid shown{*geoCorners_.corners, static_cast<double>(picture->width()),
                            static_cast<double>(picture->height())};
    return shown.pixelsOf(*facts.edges);
}

void TfrmMain::btnGOClick() {
    runGuarded(
        [this] {
            requestMarks_->revealAll();
            setOutcome({});
            const QString fileName = edtFilename->text();
            if (fileName.isEmpty()) {
                setOutcome(windowText(WindowText::NoFileName, language_));
                return;
            }
            // A name typed into the box, one whose Browse failed, or a file changed on disk since it was
            // loaded is loaded first, as Browse loads it; a run never cuts a picture other than the one the
            // box names.
            if (tileSource_ && fileName == loadedPath_) {
                // A service's map of other corners than those typed is fetched again first, as a name
                // typed into the box is loaded first.
                if (tileSource_->package || typedInBoxes().texts == fetchedCorners_)
                    cutSource();
                else
                    fetchTileSource(*tileSource_, [this] { cutSource(); });
            } else if (fileName == loadedPath_ && !loadedFileChanged()) {
                cutSource();
            } else {
                loadSource(fileName, [this] { cutSource(); });
            }
        },
        this, services_.reportError, language_);
}

void TfrmMain::btnBrowseClick() {
    runGuarded(
        [this] {
            const std::optional<QString> chosen = services_.chooseFile(this, pictureFolder_, language_);
            if (!chosen) return;
            setOutcome({});
            edtFilename->setText(*chosen);
            loadSource(edtFilename->text(), {});
        },
        this, services_.reportError, language_);
}

// Enter in the file name box loads the picture it names, as Browse loads a chosen one.
void TfrmMain::loadNamedFile() {
    runGuarded(
        [this] {
            if (job_ || edtFilename->text().isEmpty()) return;
            if (tileSource_ && edtFilename->text() == loadedPath_) return;
            setOutcome({});
            loadSource(edtFilename->text(), {});
        },
        this, services_.reportError, language_);
}

// True when the loaded picture's file now has another size or modification time. A file that has gone
// leaves the picture shown as it is.
bool TfrmMain::loadedFileChanged() const {
    const auto stamp = fileStamp(loadedFile_);
    return stamp && (stamp->first != loadedSize_ || stamp->second != loadedTime_);
}

// Loads the picture at `path` into Image1 off the window's thread, then runs `then`. Once the picture has
// loaded, its folder becomes the current one and the one Create Map writes into; on failure Image1, the
// current folder and the output folder stay those of the picture shown.
void TfrmMain::loadSource(const QString& path, std::function<void()> then) {
    const QFileInfo file(path);
    const std::string absolute = QFile::encodeName(file.absoluteFilePath()).toStdString();
    pictureFolder_ = file.absolutePath();  // where the next Browse opens
    struct Loaded {
        Picture picture;
        QImage iconImage;
        GeoCorners geoCorners;
        std::optional<Opened> opened;
        std::optional<std::pair<std::uintmax_t, std::filesystem::file_time_type>> stamp;
        std::optional<ControlPointSet> points;  // kept beside the picture
        std::exception_ptr pointsError;
    };
    auto loaded = std::make_shared<Loaded>();
    auto work = [loaded, absolute, warp = actWarp_->isChecked()](BackgroundJob::Steps& steps) {
        // Taken before reading, so that a change made while the file is read shows at the next run.
        loaded->stamp = fileStamp(absolute);
        loaded->picture = loadMapPicture(absolute, [&](int done, int count) { steps.report(done, count); });
        if (loaded->picture.kind() == PictureKind::Icon)
            loaded->iconImage = QImage(QFile::decodeName(absolute.c_str()));
        // A georeference that cannot be used does not stop the load: its error waits for the action.
        try {
            loaded->geoCorners.corners = readPictureCorners(absolute);
        } catch (const std::exception&) {
            loaded->geoCorners.error = std::current_exception();
        }
        // Points kept with the picture place it again; a file that cannot be read is told, and the picture
        // shows all the same.
        if (std::error_code missing; std::filesystem::exists(pointsFileBeside(absolute), missing)) {
            try {
                loaded->points = geoFunctions().readControlPointFile(pointsFileBeside(absolute).string());
            } catch (const std::exception&) {
                loaded->pointsError = std::current_exception();
            }
        }
        // With the warp chosen, the picture warped as Create Map cuts it, opened here where that takes long.
        if (!warp) return;
        MapRequest request;
        request.source = sourceNamed(absolute);
        request.placement = Warped{Resampling::Bilinear};
        loaded->opened = Opened{openKey(request), nullptr, nullptr};
        try {
            loaded->opened->source = std::make_shared<OpenedSource>(open(request));
        } catch (...) {
            loaded->opened->error = std::current_exception();  // Create Map reports it
        }
    };
    startJob(JobKind::Loading, std::move(work), [this, loaded, path, absolute, then = std::move(then)] {
        tileSource_.reset();
        opened_ = std::move(loaded->opened);
        cutOut_.reset();
        // The picture's file and georeference are set before it shows, so that the source is opened for
        // the file shown.
        geoCorners_ = std::move(loaded->geoCorners);
        loadedPath_ = path;
        loadedFile_ = absolute;
        Image2->clearPicture(kImage2Design.size());  // the last tile was another picture's
        forgetCrossings();
        disposeOf(Image1->setPicture(std::move(loaded->picture), std::move(loaded->iconImage)));
        if (loaded->stamp) std::tie(loadedSize_, loadedTime_) = *loaded->stamp;
        QDir::setCurrent(QFileInfo(QFile::decodeName(absolute.c_str())).absolutePath());
        points_.reset();
        if (loaded->points) {
            points_ = placingStateOf(*loaded->points);
            setOutcome(windowText(WindowText::PointsReadBack, language_)
                           .arg(loaded->points->points.size())
                           .arg(folderText(pointsFileBeside(absolute))));
        }
        showPointPlacement();
        updateScrollExtent();
        if (loaded->pointsError) std::rethrow_exception(loaded->pointsError);
        if (then) then();
    });
}

// Cuts Image1's picture into the current folder off the window's thread; Image2 shows the last tile of a
// run that ends well. With the warp chosen, the run cuts the picture's file reprojected to latitude and
// longitude instead, with the corners of the reprojected grid, which the corner boxes then show.
void TfrmMain::cutSource() {
    if (!chooseOutputFolder() || !confirmLargeRun()) {
        setOutcome(windowText(WindowText::NothingWritten, language_));
        return;
    }
    struct Cut {
        std::optional<Bitmap> lastTile;
        Edges edges;
    };
    auto cut = std::make_shared<Cut>();
    const MapRequest request = readRequest();
    // A run by points shows the corners of what it cut, as a warped one does, and keeps the points.
    const bool warped = std::holds_alternative<Warped>(request.placement) ||
                        std::holds_alternative<ControlPoints>(request.placement);
    if (std::holds_alternative<ControlPoints>(request.placement)) writePointsBeside();
    // The run cuts the source the window opened for the request; one not opened yet (sheets, a picture
    // whose warp was not asked for) is opened by the run.
    std::shared_ptr<OpenedSource> opened;
    std::exception_ptr openError;
    if (const Opened* kept = keptOpen(request)) {
        if (kept->source && kept->source->source) opened = kept->source;
        openError = kept->error;
    }
    auto work = [cut, request, opened, openError](BackgroundJob::Steps& steps) {
        if (openError) std::rethrow_exception(openError);
        std::shared_ptr<OpenedSource> source = opened;
        bool fetching = false;
        if (!source)
            source = std::make_shared<OpenedSource>(open(request, {}, [&](const FetchProgress& progress) {
                if (!std::exchange(fetching, true)) steps.begin(JobPhase::Fetching, progress.total);
                steps.report(progress.done, progress.total, progress.bytes);
            }));
        PreparedRun run = prepare(request, *source);
        cut->edges = run.plan.edges;
        // A step's beginning is no place to stop: a stop asked for at once ends the run after its first tile.
        cut->lastTile = write(run, [&](WriteStep step, int done, int count) {
            if (done > 0) return steps.report(done, count);
            steps.begin(step == WriteStep::ColourTable ? JobPhase::ColourTable : JobPhase::Tiles, count);
        });
    };
    startJob(JobKind::Cutting, std::move(work), [this, cut, warped, folder = request.folder] {
        if (warped) showCorners(cut->edges);
        if (!cut->lastTile) return;
        Image2->setPicture(Picture(std::move(*cut->lastTile)));
        updateScrollExtent();
        if (!hasOwnFolder()) {
            writtenFolder_ = folder;
            writtenFrom_ = edtFilename->text();
        }
        setOutcome(
            countedText(WindowText::MapWritten, WindowText::MapWrittenOne, lastProgress_.total, language_)
                .arg(folderText(folder)));
    });
}

// Before a run that would write more than kFilesWithoutAsking files, or more bytes than the folder has
// free, asks with the plan's figures; false when the user says no. A request the plan refuses is not asked
// about: the run reports its error in its own order.
bool TfrmMain::confirmLargeRun() {
    if (!services_.confirm) return true;
    const RequestView view = requestView();
    if (view.failure) return true;
    MapPlan plan;
    try {
        plan = planFor(view.request, view.facts);
    } catch (const std::exception&) {
        return true;
    }
    const std::int64_t files = plan.tileCount() + 1;
    const std::uint64_t free = services_.freeBytes ? services_.freeBytes(view.request.folder)
                                                   : std::numeric_limits<std::uint64_t>::max();
    if (files <= kFilesWithoutAsking && plan.bytesInAll <= free) return true;
    const QString question =
        windowText(WindowText::LargeRunQuestion, language_)
            .arg(plan.tileCount())
            .arg(bytesText(plan.bytesInAll))
            .arg(folderText(view.request.folder))
            .arg(free == std::numeric_limits<std::uint64_t>::max() ? QString("?") : bytesText(free));
    return services_.confirm(this, question.toStdString());
}

// What the last command did, in one line; empty hides the line.
void TfrmMain::setOutcome(const QString& text) {
    outcome_->setText(text);
    outcome_->setToolTip(text);
    outcome_->setVisible(!text.isEmpty());
    placeOutcome();
}

// The line sits at the bottom left of the visible area, above any scroll bar, as wide as its text allows.
void TfrmMain::placeOutcome() {
    if (outcome_ == nullptr || outcome_->isHidden()) return;
    const QRect area(scroller_->viewport()->mapTo(this, QPoint(0, 0)), scroller_->viewport()->size());
    const QSize wanted = outcome_->sizeHint();
    const int width = std::min(wanted.width(), area.width());
    outcome_->setGeometry(area.left(), area.bottom() + 1 - wanted.height(), width, wanted.height());
    outcome_->raise();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Image1 && pictureMouseEvent(event)) return true;
    if (event->type() == QEvent::Resize) {
        if (watched == scroller_) applyFit();
        placeOutcome();
    }
    return QWidget::eventFilter(watched, event);
}

// While a job runs the inputs are disabled, so that neither the request nor Image1's picture can change
// under it; the busy cursor shows, and the progress dialog once the job has lasted a moment.
void TfrmMain::startJob(JobKind kind, BackgroundJob::Work work, std::function<void()> done) {
    job_ = std::make_unique<BackgroundJob>(std::move(work), kind == JobKind::Cutting ? JobPhase::Opening
                                                            : kind == JobKind::Fetch ? JobPhase::Fetching
                                                                                     : JobPhase::Reading);
    connect(job_.get(), &BackgroundJob::finished, this, [this, done = std::move(done)] { jobEnded(done); });
    connect(job_.get(), &BackgroundJob::phaseStarted, this, &TfrmMain::jobPhaseStarted);
    progress_ = std::make_unique<JobProgress>(*job_, kind, language_, services_.progressDelay, this);
    jobKind_ = kind;
    // The focus waits on the window's surface, where Enter and Space press nothing: disabling the focused
    // input would otherwise hand the focus on to END. END stays clickable but out of the keyboard's reach.
    focusBeforeJob_ = focusWidget();
    client_->setFocus();
    btnEnd->setFocusPolicy(Qt::NoFocus);
    updateEnabling();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    job_->start();
}

// During a job, Escape and Enter in the window act as the progress dialog's Cancel.
void TfrmMain::keyPressEvent(QKeyEvent* event) {
    const int key = event->key();
    if (job_ && (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter)) {
        progress_->cancel();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Back on the window's thread: the window is free again, and the job's result is shown or its error
// reported. A job the user cancelled shows nothing; a close asked for during the job happens now.
void TfrmMain::jobEnded(const std::function<void()>& done) {
    const std::exception_ptr error = job_->error();
    const bool cancelled = job_->cancelled();
    lastProgress_ = job_->progress();
    progress_.reset();
    job_.release()->deleteLater();  // it is the sender of the signal being handled
    QApplication::restoreOverrideCursor();
    updateEnabling();
    btnEnd->setFocusPolicy(Qt::StrongFocus);
    if (focusBeforeJob_ && focusBeforeJob_->isEnabled()) focusBeforeJob_->setFocus();
    if (closeAfterJob_) {
        emit jobsEnded();
        close();
        return;
    }
    if (cancelled) {
        if (jobKind_ == JobKind::Cutting) {
            // Stopped before the tiles (opening the picture, making the colour table): none on disk.
            const std::int64_t tiles = lastProgress_.phase == JobPhase::Tiles ? lastProgress_.done : 0;
            setOutcome(stoppedRunText(tiles, folderText(outputFolder()), language_));
        } else {
            setOutcome(windowText(WindowText::LoadStopped, language_));
        }
    }
    runGuarded(
        [&] {
            if (error) std::rethrow_exception(error);
            if (!cancelled && done) done();
        },
        this, services_.reportError, language_);
    updateEnabling();  // after what `done` changed: the picture shown, a job it started
    if (!job_) emit jobsEnded();
}

TfrmMain::~TfrmMain() {
    if (job_) QApplication::restoreOverrideCursor();
    forgetCrossings();
    if (disposal_.joinable()) disposal_.join();
}

// Frees a picture that is no longer shown on a thread of its own: giving hundreds of megabytes back to the
// system takes about a tenth of a second, which the window's thread would otherwise stand still for.
void TfrmMain::disposeOf(std::optional<Picture> picture) {
    if (!picture) return;
    if (disposal_.joinable()) disposal_.join();
    disposal_ = std::thread([old = std::move(*picture)]() mutable { old = Picture(); });
}

// Fills the four corner boxes from the loaded picture's georeference, and shows the notice that comes with
// an assumed WGS84. With the warp chosen, they take the corners of the warped grid, which a run cuts.
void TfrmMain::fillCornersFromPicture() {
    runGuarded(
        [this] {
            if (actWarp_->isChecked() && !tileSource_ && !loadedFile_.empty()) {
                showCorners(warpedEdges());
                return;
            }
            if (geoCorners_.error) std::rethrow_exception(geoCorners_.error);
            if (!geoCorners_.corners) return;
            const Georeference& corners = *geoCorners_.corners;
            showCorners(corners);
            if (corners.notice && services_.showNotice)
                services_.showNotice(this, corners.notice->in(language_));
        },
        this, services_.reportError, language_);
}

// The corners of the loaded picture warped to latitude and longitude, as a warped run takes them; the run's
// error when the picture cannot be warped.
Edges TfrmMain::warpedEdges() {
    MapRequest request = readRequest();
    request.placement = Warped{Resampling::Bilinear};
    const Opened& warped = openedFor(request);
    if (warped.error) std::rethrow_exception(warped.error);
    if (!warped.source->facts.edges) throw EGeoreference::none(loadedFile_);
    return *warped.source->facts.edges;
}

// The corner boxes set to `edges`, as texts that read back to the very same numbers. Each box shows the
// beginning of its text; the tooltip has the whole reading.
void TfrmMain::showCorners(const Edges& edges) {
    const std::pair<QLineEdit*, double> boxes[] = {{edtLatTop, edges.top},
                                                   {edtLonLeft, edges.left},
                                                   {edtLatBottom, edges.bottom},
                                                   {edtLonRight, edges.right}};
    for (const auto& [box, degrees] : boxes) {
        box->setText(QString::fromStdString(degreesText(degrees)));
        box->setCursorPosition(0);
    }
}

// "Open a tile service or package…": the dialog, with the levels for the area of the corner boxes, then
// the map it chose fetched and shown.
void TfrmMain::openTileSource() {
    runGuarded(
        [this] {
            if (job_) return;
            const QString start = tileSource_ ? loadedPath_ : tileSourceText_;
            TileSourceDialog dialog(typedInBoxes(), start, language_, services_.chooseTileFile, this);
            if (dialog.exec() != QDialog::Accepted || !dialog.choice()) return;
            tileSourceText_ = QFile::decodeName(dialog.choice()->source.c_str());
            setOutcome({});
            fetchTileSource(*dialog.choice(), {});
        },
        this, services_.reportError, language_);
}

// The map of a tile service's area, or of a tile package whole, fetched off the window's thread and shown
// as Image1's picture; its edges are the picture's georeference. Create Map asks where such a map goes.
void TfrmMain::fetchTileSource(const TileSourceChoice& choice, std::function<void()> then) {
    struct Fetched {
        Bitmap bitmap;
        std::shared_ptr<OpenedSource> opened;
    };
    auto fetched = std::make_shared<Fetched>();
    const TypedCorners corners = typedInBoxes();
    // The request Create Map makes of the map shown (see readRequest): a package whole, named by its
    // absolute path, or the service's area of the corner boxes.
    MapRequest request = tileServiceRequest(choice.source, choice.zoom, corners);
    if (choice.package) {
        const QFileInfo file(QFile::decodeName(choice.source.c_str()));
        request.source = TilePackage{QFile::encodeName(file.absoluteFilePath()).toStdString(), choice.zoom};
        request.placement = Warped{Resampling::Bilinear};
    }
    auto work = [fetched, choice, corners, request](BackgroundJob::Steps& steps) {
        if (choice.package) {
            steps.begin(JobPhase::Opening, 0);
            fetched->opened = std::make_shared<OpenedSource>(open(request));
        } else {
            const FetchReport report = [&](const FetchProgress& progress) {
                steps.report(progress.done, progress.total, progress.bytes);
            };
            probeTileLevel(choice, corners, report);
            fetched->opened = std::make_shared<OpenedSource>(open(request, {}, report));
        }
        TileSource* source = fetched->opened->source.get();
        const int height = source->height();
        steps.begin(JobPhase::Assembling, height);
        Bitmap bitmap(source->width(), height);
        constexpr int kBand = 256;
        for (int top = 0; top < height; top += kBand) {
            const int count = std::min(kBand, height - top);
            const SourceBand band = source->band(top, count);
            source->checkBand();
            for (int y = top; y < top + count; ++y)
                std::copy_n(band.row(y), static_cast<std::size_t>(bitmap.width()) * 3, bitmap.row(y));
            steps.report(top + count, height);
        }
        fetched->bitmap = std::move(bitmap);
    };
    const std::string key = openKey(request);
    startJob(JobKind::Fetch, std::move(work), [this, fetched, choice, corners, key, then = std::move(then)] {
        cutOut_.reset();
        Image2->clearPicture(kImage2Design.size());
        tileSource_ = choice;  // before the picture shows, so that nothing takes it for a picture file
        forgetCrossings();
        disposeOf(Image1->setPicture(Picture(std::move(fetched->bitmap))));
        geoCorners_ = GeoCorners{};
        geoCorners_.corners = Georeference{*fetched->opened->facts.edges, std::nullopt};
        fetchedCorners_ = corners.texts;
        loadedPath_ = QFile::decodeName(choice.source.c_str());
        edtFilename->setText(loadedPath_);
        loadedFile_.clear();
        if (choice.package) {
            const QFileInfo file(loadedPath_);
            loadedFile_ = QFile::encodeName(file.absoluteFilePath()).toStdString();
            pictureFolder_ = file.absolutePath();
        }
        opened_ = Opened{key, fetched->opened, nullptr};
        points_.reset();
        showPointPlacement();
        updateScrollExtent();
        if (then) then();
    });
}

// Over a picture in latitude and longitude, a drag with the right mouse button fills the four corner boxes
// with the dragged rectangle's corners; a right click without a drag opens the picture's menu, as it does
// over any other picture. True when `event` has been dealt with here.
bool TfrmMain::pictureMouseEvent(QEvent* event) {
    const bool placed = geoCorners_.corners && Image1->picture() != nullptr && !job_;
    switch (event->type()) {
        case QEvent::ContextMenu:
            // The menu of a right click waits for the button's release, which tells a click from a drag.
            return placed && static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Mouse;
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (!placed || mouse->button() != Qt::RightButton) return false;
            dragStart_ = mouse->position().toPoint();
            return true;
        }
        case QEvent::MouseMove: {
            if (!dragStart_) return false;
            const QRect rect = QRect(*dragStart_, static_cast<QMouseEvent*>(event)->position().toPoint())
                                   .normalized()
                                   .intersected(Image1->rect());
            if (dragBand_ == nullptr) dragBand_ = new QRubberBand(QRubberBand::Rectangle, Image1);
            dragBand_->setGeometry(rect);
            dragBand_->show();
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (!dragStart_ || mouse->button() != Qt::RightButton) return false;
            const QPoint from = *std::exchange(dragStart_, std::nullopt);
            const QPoint to = mouse->position().toPoint();
            if (dragBand_ != nullptr) dragBand_->hide();
            if ((to - from).manhattanLength() < QApplication::startDragDistance()) {
                QMenu::exec(Image1->actions(), mouse->globalPosition().toPoint(), nullptr, Image1);
                return true;
            }
            const Edges edges = edgesOfDrag(from, to);
            if (edges.top > edges.bottom && edges.right > edges.left) showCorners(edges);
            return true;
        }
        default:
            return false;
    }
}

// The degrees of a rectangle dragged over Image1, from the picture's edges: its points as the picture shows
// them, scaled back to the picture's own pixels and kept inside it.
Edges TfrmMain::edgesOfDrag(QPoint from, QPoint to) const {
    const Picture& picture = *Image1->picture();
    const auto column = [&](int x) {
        return std::clamp(x / Image1->scaleX(), 0.0, static_cast<double>(picture.width()));
    };
    const auto row = [&](int y) {
        return std::clamp(y / Image1->scaleY(), 0.0, static_cast<double>(picture.height()));
    };
    const DegreesGrid shown{*geoCorners_.corners, static_cast<double>(picture.width()),
                            static_cast<double>(picture.height())};
    return shown.degreesOf(PixelArea{column(std::min(from.x(), to.x())), row(std::min(from.y(), to.y())),
                                     column(std::max(from.x(), to.x())), row(std::max(from.y(), to.y()))});
}

// The loaded picture warped, when the warp is chosen and it is not opened yet; its error waits for Create
// Map.
void TfrmMain::openWarped() {
    if (actWarp_->isChecked() && !tileSource_ && !loadedFile_.empty()) openedFor(readRequest());
}

// The marks and the grid follow a request whose source changed.
void TfrmMain::requestChanged() {
    if (requestMarks_ != nullptr) requestMarks_->refresh();
    if (tileGrid_ != nullptr) tileGrid_->relayout();
}

bool TfrmMain::jobRunning() const {
    return job_ != nullptr;
}

// Closing during a job cancels the job first; the window closes when the job has stopped.
void TfrmMain::closeEvent(QCloseEvent* event) {
    if (job_) {
        closeAfterJob_ = true;
        job_->cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TfrmMain::btnEndClick() {
    close();
}

// The scrolled area reaches as far as the furthest control, so a large picture brings scroll bars. With the
// fit chosen, the tile grid's overhang past the picture (the white of tiles that pad the picture) is left
// out, so that a picture fitted to the window never needs scrolling.
void TfrmMain::updateScrollExtent() {
    if (client_ == nullptr || Image2 == nullptr) return;
    const bool fitted = actFitPicture_ != nullptr && actFitPicture_->isChecked();
    QRect extent(0, 0, 1, 1);
    for (const QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (fitted && child == tileGrid_) continue;
        extent |= child->geometry();
    }
    const QSize size(extent.right() + 1, extent.bottom() + 1);
    client_->setMinimumSize(size);
    client_->resize(client_->size().expandedTo(size));
}

// The design gives the outer size, frame included, and only the window manager knows the frame: the
// window opens with the client size of a typical frame, and once shown it corrects that client size from
// the frame the window manager reports, so that the outer size is the design's. A change of frame after
// that (a maximised window losing its borders, say) leaves the size alone.
void TfrmMain::fitOuterSize() {
    if (frameSettled_ || !isVisible() || windowState() != Qt::WindowNoState) return;
    const QRect outer = frameGeometry();
    const QRect inner = geometry();
    const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                         outer.right() - inner.right(), outer.bottom() - inner.bottom());
    frameSettled_ = !frame.isNull();
    if (frame == appliedFrame_) return;
    appliedFrame_ = frame;
    resize(clientSizeForFrame(frame));
}

void TfrmMain::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    QTimer::singleShot(0, this, &TfrmMain::fitOuterSize);
}

void TfrmMain::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    fitOuterSize();
}

}  // namespace bmputil
