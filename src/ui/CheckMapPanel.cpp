/*
 * Lets the user fetch a map of the area that a point fit places the picture on, then lays the
 * picture over it with adjustable opacity. setFit keeps the Show button and status in step with
 * whether a fit exists and a fetch is running. showMap records the asked area and starts a
 * BackgroundJob that fills a shared Bitmap; fetched hands the result to the view and records it as
 * the shown area. layPicture redraws the overlay from the current fit over the shown area whenever
 * either changes.
 */
#include "ui/CheckMapPanel.h"

#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "mapgen/CheckMap.h"
#include "support/UserMessage.h"
#include "ui/BackgroundJob.h"
#include "ui/CheckMapView.h"
#include "ui/ErrorWords.h"
#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

// The map's longer side: enough to judge a placement by, and fetched in a moment.
constexpr int kCheckSide = 1024;

// Edges count as met; tops and rights may not exceed outer's, bottoms and lefts may not fall below
// them, so larger top values lie further out.
bool within(const Edges& inner, const Edges& outer) {
    return inner.top <= outer.top && inner.bottom >= outer.bottom && inner.left >= outer.left &&
           inner.right <= outer.right;
}

// The tiles the text names: a package by its extension, else a service's template or map source file.
MapSource tilesNamed(const QString& text) {
    // The trimmed text converted with QFile::encodeName, the encoding Qt uses for file names.
    const std::string name = QFile::encodeName(text.trimmed()).toStdString();
    MapSource named = sourceNamed(name);
    if (std::holds_alternative<TilePackage>(named)) return named;
    return tileServiceRequest(name, std::nullopt, {}).source;
}

}  // namespace

CheckMapPanel::CheckMapPanel(const Bitmap& picture, const QString& source, Language language,
                             TileFileChooser chooseFile, QWidget* parent)
    : QWidget(parent), picture_(picture), language_(language), chooseFile_(std::move(chooseFile)) {
    setObjectName("checkMapPanel");
    auto* caption = new QLabel(windowText(WindowText::CheckMapSource, language), this);
    source_ = new QLineEdit(source, this);
    source_->setObjectName("edtCheckSource");
    caption->setBuddy(source_);
    auto* browse = new QPushButton(windowText(WindowText::BrowseEllipsis, language), this);
    browse->setObjectName("btnCheckBrowse");
    show_ = new QPushButton(windowText(WindowText::CheckMapShow, language), this);
    show_->setObjectName("btnCheckShow");
    auto* opacityCaption = new QLabel(windowText(WindowText::CheckMapOpacity, language), this);
    opacity_ = new QSlider(Qt::Horizontal, this);
    opacity_->setObjectName("sldCheckOpacity");
    opacity_->setRange(0, 100);
    // Set before the connection below, so this start value does not reach the view; the view's
    // opacity follows the slider only from its first move.
    opacity_->setValue(50);
    opacityCaption->setBuddy(opacity_);
    status_ = new QLabel(this);
    status_->setObjectName("lblCheckStatus");
    status_->setWordWrap(true);
    view_ = new CheckMapView(this);
    view_->setObjectName("checkMapView");

    auto* row = new QHBoxLayout;
    row->addWidget(source_, 1);
    row->addWidget(browse);
    row->addWidget(show_);
    auto* slider = new QHBoxLayout;
    slider->addWidget(opacityCaption);
    slider->addWidget(opacity_, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(row);
    layout->addLayout(slider);
    // The source box takes the spare width and the view the spare height.
    layout->addWidget(view_, 1);
    layout->addWidget(status_);

    connect(browse, &QPushButton::clicked, this, &CheckMapPanel::browse);
    connect(show_, &QPushButton::clicked, this, &CheckMapPanel::showMap);
    connect(source_, &QLineEdit::returnPressed, this, &CheckMapPanel::showMap);
    // Maps the slider's 0 to 100 onto 0.0 to 1.0; 50 gives 0.5.
    connect(opacity_, &QSlider::valueChanged, this, [this](int value) { view_->setOpacity(value / 100.0); });
    connect(view_, &CheckMapView::placePicked, this, &CheckMapPanel::placePicked);
    // Starts with no fit, which disables Show and shows the needs-fit text; layPicture returns at
    // once as no map is shown yet.
    setFit(std::nullopt);
}

CheckMapPanel::~CheckMapPanel() = default;

void CheckMapPanel::setFit(const std::optional<PointFit>& fit) {
    fit_ = fit;
    show_->setEnabled(fit_.has_value() && !job_);
    // While a fetch runs, the fetching status is left alone; fetched sets the status when it ends.
    if (!fit_)
        setStatus(windowText(WindowText::CheckMapNeedsFit, language_));
    else if (!job_)
        setStatus(windowText(WindowText::CheckMapHint, language_));
    // Redraws the overlay for the new fit over the map already shown, or clears it when the fit is
    // gone.
    layPicture();
}

void CheckMapPanel::showMap() {
    // Enter in the source box reaches here even while Show is disabled, hence the same checks
    // again.
    if (!fit_ || job_ || source_->text().trimmed().isEmpty()) return;
    const std::optional<Edges> area = placedAreaOf(*fit_, picture_.width(), picture_.height());
    // When the fit places no area for the picture's size, nothing is fetched.
    if (!area) return;
    // shown_ changes only when a fetch succeeds, so a failed fetch keeps the old map and its area
    // together.
    asked_ = *area;
    // Shared between the job's lambda, which fills it on the job's thread, and fetchedMap_, which
    // fetched reads after the job has ended.
    auto map = std::make_shared<Bitmap>();
    fetchedMap_ = map;
    const MapSource tiles = tilesNamed(source_->text());
    // The work captures its own copies of the source and edges, so it reads nothing of the panel
    // while it runs.
    const Edges edges = asked_;
    job_ = std::make_unique<BackgroundJob>(
        [map, tiles, edges](BackgroundJob::Steps& steps) {
            // Forwards fetch progress to the job, whose report raises EAbort once the job is
            // cancelled.
            const FetchReport report = [&](const FetchProgress& progress) {
                steps.report(progress.done, progress.total, progress.bytes);
            };
            *map = checkMapOf(tiles, edges, kCheckSide, report);
        },
        JobPhase::Fetching);
    connect(job_.get(), &BackgroundJob::finished, this, &CheckMapPanel::fetched);
    show_->setEnabled(false);
    setStatus(windowText(WindowText::CheckMapFetching, language_));
    job_->start();
}

void CheckMapPanel::fetched() {
    // Taken before reset destroys the job; the destructor's join does nothing, as the thread was
    // joined before finished was emitted.
    const std::exception_ptr error = job_->error();
    job_.reset();
    show_->setEnabled(fit_.has_value());
    if (error) {
        try {
            // The failure's user text becomes the status; the map and area shown before stay.
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            setStatus(QString::fromStdString(userMessage(e, language_, windowWords)));
        }
        return;
    }
    view_->setMap(CheckMapView::mapImageOf(*fetchedMap_), asked_);
    shown_ = asked_;
    // The fit may have been removed while the fetch ran, hence the check.
    setStatus(windowText(fit_ ? WindowText::CheckMapHint : WindowText::CheckMapNeedsFit, language_));
    layPicture();
}

// Lays the picture as the fit places it over the map shown: a pass over the map's pixels, each asking the
// fit where it lies on the picture, so it follows every change of the points at once.
void CheckMapPanel::layPicture() {
    // Nothing to lay until a map has been fetched.
    if (!shown_) return;
    const QImage& map = view_->mapImage();
    if (!fit_ || map.isNull()) {
        view_->setOverlay({});
        return;
    }
    // The overlay is made at the map image's own pixel size so the two line up.
    view_->setOverlay(
        CheckMapView::overlayImageOf(placedPictureOn(picture_, *fit_, *shown_, map.width(), map.height())));
    // Called with 0.0 as its last argument, unlike showMap's call, to test whether the picture
    // reaches past the shown map.
    const std::optional<Edges> area = placedAreaOf(*fit_, picture_.width(), picture_.height(), 0.0);
    // Replaces the status that setFit or fetched has just set.
    if (area && !within(*area, *shown_)) setStatus(windowText(WindowText::CheckMapBeyond, language_));
}

void CheckMapPanel::browse() {
    if (!chooseFile_) return;
    const QString folder = QFileInfo(source_->text().trimmed()).absolutePath();
    // No choice leaves the text as it was; a chosen file is fetched at once.
    if (const std::optional<QString> chosen = chooseFile_(this, folder, language_)) {
        source_->setText(*chosen);
        showMap();
    }
}

void CheckMapPanel::setStatus(const QString& text) {
    status_->setText(text);
}

}  // namespace bmputil
