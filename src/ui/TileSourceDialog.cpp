/*
 * A dialog for choosing a tile service or package and its zoom level for the area of the corner
 * boxes. Each edit of the source box restarts a short single-shot timer, and refresh then lists
 * the levels. A package's levels are read directly. A service is first planned offline, and if its
 * description must be fetched, a background job plans it and its result is shown only if no newer
 * text has been planned since. showState then sets which labels show and whether OK is enabled,
 * and accept plans again if the text changed before it records the chosen level.
 */
#include "ui/TileSourceDialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <utility>

#include "mapgen/OpenedSource.h"
#include "support/Exceptions.h"
#include "support/UserMessage.h"
#include "ui/BackgroundJob.h"
#include "ui/ErrorWords.h"
#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

// The pause after the last keystroke before the levels are planned; each textChanged restarts the
// timer, so typing several characters quickly plans only once.
constexpr std::chrono::milliseconds kSettle{300};

// A service's level: its size and tiles, those cached and, apart from them, those the service is known
// not to have.
QString levelText(const TileLevel& level, Language language) {
    // level.cached includes the tiles known to be missing, so they are taken out here: with 10
    // cached and 3 missing, the text shows 7 cached and 3 missing.
    const qint64 cached = level.cached - level.missing;
    if (level.missing > 0)
        return windowText(WindowText::ServiceLevelMissing, language)
            .arg(level.zoom)
            .arg(level.width)
            .arg(level.height)
            .arg(level.tiles)
            .arg(cached)
            .arg(level.missing);
    const QString size =
        windowText(level.tiles == 1 ? WindowText::ServiceLevelOne : WindowText::ServiceLevel, language)
            .arg(level.zoom)
            .arg(level.width)
            .arg(level.height);
    // The one-tile text takes no tile count, so after zoom, width and height it is given only the
    // cached count.
    return level.tiles == 1 ? size.arg(cached) : size.arg(level.tiles).arg(cached);
}

}  // namespace

std::optional<QString> runTileFileDialog(QWidget* parent, const QString& folder, Language language) {
    QFileDialog dialog(parent);
    dialog.setObjectName("TileFileDialog");
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({windowText(WindowText::FilterTileSources, language),
                           windowText(WindowText::FilterAllFiles, language)});
    if (!folder.isEmpty()) dialog.setDirectory(folder);
    dialog.setWindowModality(Qt::ApplicationModal);
    // A dialog that is accepted with no file selected also yields nothing.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::string windowUserAgent() {
    return std::string("bmputil/") + BMPUTIL_VERSION;
}

MapRequest tileServiceRequest(const std::string& source, std::optional<int> zoom,
                              const TypedCorners& corners) {
    MapRequest request;
    TileService tiles;
    tiles.source = source;
    tiles.zoom = zoom;
    tiles.userAgent = windowUserAgent();
    request.source = std::move(tiles);
    request.placement = corners;
    return request;
}

TileSourceDialog::TileSourceDialog(TypedCorners corners, const QString& start, Language language,
                                   TileFileChooser chooseFile, QWidget* parent)
    : QDialog(parent), corners_(std::move(corners)), language_(language), chooseFile_(std::move(chooseFile)) {
    setObjectName("tileSourceDialog");
    setWindowTitle(windowText(WindowText::OpenTileSourceTitle, language_));
    auto* caption = new QLabel(windowText(WindowText::TileSourceCaption, language_), this);
    source_ = new QLineEdit(start, this);
    source_->setObjectName("edtTileSource");
    source_->setMinimumWidth(360);
    auto* browse = new QPushButton(windowText(WindowText::BrowseEllipsis, language_), this);
    browse->setObjectName("btnTileBrowse");
    browse->setAutoDefault(false);
    auto* levelCaption = new QLabel(windowText(WindowText::ZoomLevelCaption, language_), this);
    levels_ = new QListWidget(this);
    levels_->setObjectName("lstZoom");
    attribution_ = new QLabel(this);
    attribution_->setObjectName("lblAttribution");
    attribution_->setTextFormat(Qt::PlainText);
    attribution_->setWordWrap(true);
    problem_ = new QLabel(this);
    problem_->setObjectName("lblTileProblem");
    problem_->setTextFormat(Qt::PlainText);
    problem_->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    ok_ = buttons->button(QDialogButtonBox::Ok);
    ok_->setObjectName("btnTileOk");
    buttons->button(QDialogButtonBox::Cancel)->setText(windowText(WindowText::Cancel, language_));

    auto* row = new QHBoxLayout;
    row->addWidget(source_, 1);
    row->addWidget(browse);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addLayout(row);
    layout->addWidget(levelCaption);
    layout->addWidget(levels_, 1);
    layout->addWidget(attribution_);
    layout->addWidget(problem_);
    layout->addWidget(buttons);

    settle_.setSingleShot(true);
    connect(&settle_, &QTimer::timeout, this, &TileSourceDialog::refresh);
    connect(source_, &QLineEdit::textChanged, this, [this] { settle_.start(kSettle); });
    connect(browse, &QPushButton::clicked, this, &TileSourceDialog::browse);
    connect(buttons, &QDialogButtonBox::accepted, this, &TileSourceDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TileSourceDialog::reject);
    refresh();
}

void TileSourceDialog::browse() {
    // With an empty box the file dialog opens wherever it defaults to; otherwise it opens in the
    // folder of the typed path, made absolute.
    const QString folder = source_->text().isEmpty() ? QString() : QFileInfo(source_->text()).absolutePath();
    if (const std::optional<QString> chosen =
            chooseFile_ ? chooseFile_(this, folder, language_) : std::nullopt) {
        source_->setText(*chosen);
        // setText has just started the settle timer; refresh stops it, so the chosen file is
        // planned once and at once.
        refresh();
    }
}

// The levels of the source typed, from the engine's plan for the area: a package's own sizes, a service's
// sizes and tiles for the area with those already cached; the level a run would take is chosen. The plan is
// made from what is on disk, so the window never waits for the network: a service whose description must
// be fetched first (a WMTS service's capabilities) is planned on a thread of its own, and listed once in.
void TileSourceDialog::refresh() {
    // A timer still pending from typing would plan the same text a second time.
    settle_.stop();
    planned_ = source_->text();
    ++generation_;  // a plan still being made for an earlier text is not shown
    levels_->clear();
    attribution_->clear();
    problem_->clear();
    // Converted with the local file name encoding, because the same text serves as a package path
    // and as a service template.
    const std::string source = QFile::encodeName(planned_).toStdString();
    const MapSource named = sourceNamed(source);
    package_ = std::holds_alternative<TilePackage>(named);
    try {
        // An empty box lists nothing and shows no problem, so OK stays disabled until the text
        // changes.
        if (source.empty()) {
        } else if (package_) {
            const std::vector<PackageLevel> levels = packageLevelsOf(std::get<TilePackage>(named));
            for (const PackageLevel& level : levels) {
                auto* item = new QListWidgetItem(windowText(WindowText::PackageLevel, language_)
                                                     .arg(level.zoom)
                                                     .arg(level.width)
                                                     .arg(level.height),
                                                 levels_);
                item->setData(Qt::UserRole, level.zoom);
            }
            // The last level in the list is selected, so accept always has an item when the
            // package has any levels.
            levels_->setCurrentRow(levels_->count() - 1);
        } else {
            MapRequest request = tileServiceRequest(source, std::nullopt, corners_);
            // Offline, the plan uses only what is on disk and throws ETiles with needsFetch when a
            // description must be downloaded first.
            std::get<TileService>(request.source).offline = true;
            try {
                showPlan(tilePlanOf(std::get<TileService>(request.source), request.placement));
            } catch (const ETiles& error) {
                // Tile errors that need no fetch go on to the outer catch and are shown as the
                // problem.
                if (!error.needsFetch()) throw;
                planOnItsOwnThread(source, error.fetchFirst());
            }
        }
    } catch (const std::exception& error) {
        // Clearing the list means a partly filled list is never offered after an error.
        levels_->clear();
        problem_->setText(QString::fromStdString(userMessage(error, language_, windowWords)));
    }
    showState();
}

void TileSourceDialog::showPlan(const TilePlan& plan) {
    for (const TileLevel& level : plan.levels) {
        const QString text = levelText(level, language_);
        auto* item = new QListWidgetItem(text, levels_);
        item->setData(Qt::UserRole, level.zoom);
        if (level.zoom == plan.zoom) levels_->setCurrentItem(item);
    }
    if (!plan.attribution.empty()) attribution_->setText(QString::fromStdString(plan.attribution));
}

void TileSourceDialog::showState() {
    attribution_->setVisible(!attribution_->text().isEmpty());
    problem_->setVisible(!problem_->text().isEmpty());
    // OK is enabled while the text differs from the one planned, even with an empty list, because
    // accept plans that text first; this covers pressing Enter within the settle pause.
    ok_->setEnabled(levels_->count() > 0 || planned_ != source_->text());
    if (QListWidgetItem* current = levels_->currentItem()) levels_->scrollToItem(current);
}

// Plans `source` with `url` fetched first. The job belongs to no window: closing the dialog does not wait
// for the network, and the job deletes itself once it has ended.
void TileSourceDialog::planOnItsOwnThread(const std::string& source, const std::string& url) {
    // The reading message stays in the problem label until the job's finished handler clears it.
    problem_->setText(windowText(WindowText::ReadingService, language_).arg(QString::fromStdString(url)));
    // The job fills the plan on its own thread and the finished handler reads it on the dialog's;
    // shared ownership keeps it alive for both, whichever ends last.
    auto plan = std::make_shared<TilePlan>();
    // Unlike the request in refresh, this one is not marked offline, so the plan may fetch its
    // description.
    const MapRequest request = tileServiceRequest(source, std::nullopt, corners_);
    auto* job = new BackgroundJob(
        [request, plan](BackgroundJob::Steps&) {
            *plan = tilePlanOf(std::get<TileService>(request.source), request.placement);
        },
        JobPhase::Fetching);
    // The generation is taken when the job starts. If refresh has run since, that text's plan is
    // the newer one and this result is dropped. Because the dialog is the connection's context,
    // the handler does not run once the dialog is gone.
    connect(job, &BackgroundJob::finished, this, [this, job, plan, generation = generation_] {
        if (generation != generation_) return;
        problem_->clear();
        if (job->error()) {
            try {
                std::rethrow_exception(job->error());
            } catch (const std::exception& error) {
                problem_->setText(QString::fromStdString(userMessage(error, language_, windowWords)));
            }
        } else {
            showPlan(*plan);
        }
        showState();
    });
    // A second connection deletes the job after the handler above has read its error and plan.
    connect(job, &BackgroundJob::finished, job, &QObject::deleteLater);
    job->start();
}

void TileSourceDialog::accept() {
    // Planning here is synchronous except for a service that needs a fetch; then the list is still
    // empty, current is null, and the dialog stays open until the job lists the levels.
    if (planned_ != source_->text()) refresh();
    const QListWidgetItem* current = levels_->currentItem();
    if (current == nullptr) return;
    // planned_ equals the box's text at this point, and the level is the zoom stored in the
    // selected item.
    choice_ = TileSourceChoice{QFile::encodeName(planned_).toStdString(), package_,
                               current->data(Qt::UserRole).toInt()};
    QDialog::accept();
}

}  // namespace bmputil
