#include "ui/Main.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>
#include <limits>
#include <utility>

#include "mapgen/CreateMap.h"
#include "picture/Picture.h"
#include "ui/AutoLabel.h"
#include "ui/Fonts.h"
#include "ui/ImageArea.h"
#include "support/Language.h"

namespace bmputil {

namespace {

constexpr const char* kCaption = "Bitmap Utility for Quorel CE Ver 0.23";
constexpr QPoint kDesignPosition{192, 107};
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

void setFamily(QWidget* widget, const char* family) {
    QFont font = widget->font();
    font.setFamily(QString::fromUtf8(family));
    widget->setFont(font);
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

QLineEdit* makeEdit(QWidget* parent, const char* name, const char* text, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    liftLengthLimit(edit);
    edit->setText(QString::fromUtf8(text));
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

AutoLabel* makeLabel(QWidget* parent, const char* name, const char* text, AutoLabel::Anchor anchor, int edge,
                     int top) {
    auto* label = new AutoLabel(QString::fromUtf8(text), anchor, edge, top, parent);
    label->setObjectName(name);
    return label;
}

// Busy cursor over every window of the program for as long as it lives.
class BusyCursor {
  public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

MainServices defaultMainServices() {
    return {runOpenDialog, showErrorBox, localeNameFromEnvironment()};
}

QStringList openDialogFilters() {
    // Bitmaps lead, as they are the pictures that can be cut; the other kinds load and show.
    static const std::pair<const char*, const char*> kKinds[] = {
        {"Bitmaps", "*.bmp"},
        {"Icons", "*.ico"},
        {"Metafiles", "*.wmf *.emf"},
    };
    QStringList filters;
    for (const auto& [name, patterns] : kKinds) filters << QString("%1 (%2)").arg(name, patterns);
    filters << "All files (*)";
    return filters;
}

std::optional<QString> runOpenDialog(QWidget* parent, const QString& folder) {
    QFileDialog dialog(parent);
    dialog.setObjectName("OpenDialog1");
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(openDialogFilters());
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.setWindowModality(Qt::ApplicationModal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

QSize clientSizeForFrame(const QMargins& frame) {
    return kDesignOuterSize.shrunkBy(frame).expandedTo(kDesignClientSize);
}

TfrmMain::TfrmMain(MainServices services, QWidget* parent)
    : QWidget(parent), services_(std::move(services)), appliedFrame_(kTypicalFrame) {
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

    scroller_ = new QScrollArea(this);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setFocusPolicy(Qt::NoFocus);
    scroller_->setWidgetResizable(true);
    scroller_->setWidget(client_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroller_);
    updateScrollExtent();

    connect(btnGO, &QPushButton::clicked, this, &TfrmMain::btnGOClick);
    connect(btnBrowse, &QPushButton::clicked, this, &TfrmMain::btnBrowseClick);
    connect(btnEnd, &QPushButton::clicked, this, &TfrmMain::btnEndClick);
    FormCreate();
    btnGO->setFocus();
}

// Images first and labels next, so that every input control lies over them where they overlap.
void TfrmMain::createImagesAndLabels() {
    using enum AutoLabel::Anchor;
    Image1 = place(new ImageArea(client_), "Image1", {288, 0, 257, 153});
    Image2 = place(new ImageArea(client_), "Image2", {8, 328, 265, 153});
    lbULLat = makeLabel(client_, "lbULLat", "左上緯度", Right, 132, 8);
    lbULLon = makeLabel(client_, "lbULLon", "左上経度", Right, 132, 32);
    lbLRLat = makeLabel(client_, "lbLRLat", "右下緯度", Right, 132, 56);
    lbLRLon = makeLabel(client_, "lbLRLon", "右下経度", Right, 132, 80);
    lbFilename = makeLabel(client_, "lbFilename", "ビットマップファイル名", Left, 8, 168);
    lbHdiv = makeLabel(client_, "lbHdiv", "横分割数", Right, 156, 104);
    lbVdiv = makeLabel(client_, "lbVdiv", "縦分割数", Right, 156, 128);
    lbCLDepth = makeLabel(client_, "lbCLDepth", "色解像度（ビット）", Right, 129, 216);
}

void TfrmMain::createInputs() {
    btnGO = makeButton(client_, "btnGO", "Create Map", {8, 296, 89, 25});
    edtLatTop = makeEdit(client_, "edtLatTop", "0", {136, 8, 121, 20});
    edtLonLeft = makeEdit(client_, "edtLonLeft", "0", {136, 32, 121, 20});
    edtLatBottom = makeEdit(client_, "edtLatBottom", "0", {136, 56, 121, 20});
    edtLonRight = makeEdit(client_, "edtLonRight", "0", {136, 80, 121, 20});
    edtFilename = makeEdit(client_, "edtFilename", "", {16, 184, 177, 20});
    btnBrowse = makeButton(client_, "btnBrowse", "Browse", {200, 184, 75, 20});
}

void TfrmMain::createChoices() {
    rgBMFmt =
        place(new QGroupBox(QString::fromUtf8("ビットマップ形式"), client_), "rgBMFmt", {8, 240, 137, 41});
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
    rb2BP->setFocusPolicy(Qt::ClickFocus);
    rbBMP->setChecked(true);

    edtNCol = makeEdit(client_, "edtNCol", "3", {160, 104, 57, 20});
    edtNRow = makeEdit(client_, "edtNRow", "4", {160, 128, 57, 20});
    btnEnd = makeButton(client_, "btnEnd", "END", {200, 296, 75, 25});

    cbColorbit = place(new QComboBox(client_), "cbColorbit", {136, 216, 65, 20});
    cbColorbit->setEditable(true);
    liftLengthLimit(cbColorbit->lineEdit());
    cbColorbit->addItems({"1", "4", "8", "16", "24"});
    // Typed text stays as typed: no completion from the list, and Enter adds nothing to it.
    cbColorbit->setCompleter(nullptr);
    cbColorbit->setInsertPolicy(QComboBox::NoInsert);
    cbColorbit->setCurrentIndex(0);
}

void TfrmMain::setTabOrderOfDesign() {
    QWidget* const order[] = {btnGO,   edtLatTop, edtLonLeft,  edtLatBottom, edtLonRight,
                              edtNCol, edtNRow,   edtFilename, btnBrowse,    rbBMP,
                              rb2BP,   btnEnd,    cbColorbit};
    for (std::size_t i = 1; i < std::size(order); ++i) setTabOrder(order[i - 1], order[i]);
}

// The caption language: a Japanese locale keeps the design; any other shows the English captions, set in
// the Latin typeface (only the typeface changes, the height stays the window's).
void TfrmMain::FormCreate() {
    if (isJapaneseLocale(services_.localeName)) return;
    const std::pair<AutoLabel*, const char*> labels[] = {
        {lbULLat, "Upper Left Latitude"},       {lbULLon, "Upper Left Longitude"},
        {lbLRLat, "Lower Right Latitude"},      {lbLRLon, "Lower Right Longitude"},
        {lbHdiv, "number of horizontal split"}, {lbVdiv, "number of vertical split"},
        {lbFilename, "Bitmap Filename"},        {lbCLDepth, "Color Depth(bit/pixel)"},
    };
    for (const auto& [label, english] : labels) {
        setFamily(label, kButtonFontFamily);
        label->setCaption(english);
    }
    setFamily(rgBMFmt, kButtonFontFamily);
    rgBMFmt->setTitle("Bitmap Format");
}

void TfrmMain::btnGOClick() {
    runGuarded(
        [this] {
            const QString fileName = edtFilename->text();
            if (fileName.isEmpty()) return;
            // A name typed into the box, or one whose Browse failed, is loaded first, as Browse loads it;
            // a run never cuts a picture other than the one the box names.
            if (fileName != loadedPath_) loadSource(fileName);
            GenerationRequest request;
            request.fileName = fileName.toStdString();
            request.colText = edtNCol->text().toStdString();
            request.rowText = edtNRow->text().toStdString();
            request.depthText = cbColorbit->currentText().toStdString();
            request.latTop = edtLatTop->text().toStdString();
            request.lonLeft = edtLonLeft->text().toStdString();
            request.latBottom = edtLatBottom->text().toStdString();
            request.lonRight = edtLonRight->text().toStdString();
            request.bmp = rbBMP->isChecked();
            std::optional<Bitmap> lastTile;
            {
                const BusyCursor busy;
                lastTile = createMap(request, *Image1->picture(), std::filesystem::current_path());
            }
            if (!lastTile) return;
            Image2->setPicture(bitmapPicture(std::move(*lastTile)));
            updateScrollExtent();
        },
        this, services_.reportError, languageOfLocale(services_.localeName));
}

void TfrmMain::btnBrowseClick() {
    runGuarded(
        [this] {
            const std::optional<QString> chosen = services_.chooseFile(this, pictureFolder_);
            if (!chosen) return;
            edtFilename->setText(*chosen);
            loadSource(edtFilename->text());
        },
        this, services_.reportError, languageOfLocale(services_.localeName));
}

// Loads the picture at `path` into Image1. The file's folder becomes the current one, where Create Map
// writes, whether or not the picture then loads; on failure Image1 keeps the picture it had.
void TfrmMain::loadSource(const QString& path) {
    const QFileInfo file(path);
    const QString absolute = file.absoluteFilePath();
    pictureFolder_ = file.absolutePath();
    QDir::setCurrent(pictureFolder_);
    Picture picture = loadPicture(QFile::encodeName(absolute).toStdString());
    QImage iconImage = picture.kind == PictureKind::Icon ? QImage(absolute) : QImage();
    Image1->setPicture(std::move(picture), std::move(iconImage));
    loadedPath_ = path;
    updateScrollExtent();
}

void TfrmMain::btnEndClick() {
    close();
}

// The scrolled area reaches as far as the furthest control, so a large picture brings scroll bars.
void TfrmMain::updateScrollExtent() {
    QRect extent(0, 0, 1, 1);
    for (const QWidget* child : client_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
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
