/*
 * Builds the texts of a job's progress dialog and runs the dialog. A single-shot timer shows the
 * dialog after the delay; the same timer then repeats every 100 ms to redraw it from a fresh
 * progress snapshot of the job. The dialog follows its window's moves, and every way of closing it
 * cancels the job.
 */
#include "ui/JobProgress.h"

#include <QMoveEvent>

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

// How often the open dialog reads the job's progress.
constexpr std::chrono::milliseconds kRefresh{100};

// The time left in the phase in hand at its own pace, once there is a pace to go by: the phases before it
// (opening the picture, making a colour table) go at another pace than its bands or tiles.
QString timeLeftText(const BackgroundJob::Progress& progress, Language language) {
    // No units done or no known total gives no pace yet.
    if (progress.done <= 0 || progress.total <= 0)
        return windowText(WindowText::EstimatingTimeLeft, language);
    const double elapsed = std::chrono::duration<double>(progress.elapsed).count();
    // Straight-line pace: 40 of 100 done in 20 s leaves 20 × 60 / 40 = 30 s.
    const double left =
        elapsed * static_cast<double>(progress.total - progress.done) / static_cast<double>(progress.done);
    // From 99.5 s, where rounding to seconds would reach 100, minutes are shown, rounded half up:
    // 150 s gives 2.5 + 0.5 = 3 minutes.
    if (left >= 99.5) {
        const auto minutes = static_cast<long long>(left / 60 + 0.5);
        return windowText(WindowText::MinutesLeft, language).arg(minutes);
    }
    // Never shows 0: 0.3 s left shows as 1 second.
    const auto seconds = std::max(1LL, static_cast<long long>(left + 0.5));
    return windowText(WindowText::SecondsLeft, language).arg(seconds);
}

// The phase by name, with how far it has got.
QString statusText(const BackgroundJob::Progress& progress, Language language) {
    // A whole percentage, rounded down: 1 of 3 gives 33; no total gives 0.
    const std::int64_t share = progress.total > 0 ? progress.done * 100 / progress.total : 0;
    switch (progress.phase) {
        case JobPhase::Reading:
            // A read of unknown length shows the phase without a share.
            if (progress.total <= 0) return windowText(WindowText::ReadingFile, language);
            return windowText(WindowText::ReadingShare, language).arg(share);
        case JobPhase::Fetching:
            return windowText(WindowText::FetchedOf, language)
                .arg(progress.done)
                .arg(progress.total)
                .arg(bytesText(progress.bytes));
        case JobPhase::Assembling:
            return windowText(WindowText::AssemblingShare, language).arg(share);
        case JobPhase::Opening:
            return windowText(WindowText::OpeningPicture, language);
        case JobPhase::ColourTable:
            return windowText(WindowText::ColourTableShare, language).arg(share);
        case JobPhase::Tiles:
            break;
    }
    // The tile in hand is the one after those done.
    const std::int64_t total = std::max<std::int64_t>(progress.total, 1);
    // The count is capped at the total, so 5 of 5 done shows "5 of 5", not 6; a total of 0 counts
    // as 1.
    const std::int64_t current = std::min(progress.done + 1, total);
    return windowText(WindowText::TileOf, language).arg(current).arg(total);
}

}  // namespace

QString bytesText(std::uint64_t bytes) {
    const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    // Steps of 1000, not 1024, stopping at TB: 1,234,567 bytes gives 1.23 MB; under 1000 the exact
    // count is shown in B.
    while (value >= 1000 && unit + 1 < std::size(units)) {
        value /= 1000;
        ++unit;
    }
    return unit == 0 ? QString("%1 B").arg(bytes) : QString("%1 %2").arg(value, 0, 'g', 3).arg(units[unit]);
}

ProgressTexts progressTexts(JobKind kind, const BackgroundJob::Progress& progress, Language language) {
    ProgressTexts texts;
    texts.cancel = windowText(WindowText::Cancel, language);
    texts.timeLeft = timeLeftText(progress, language);
    // Any kind other than Cutting or Fetch, that is Loading, gets the loading title.
    texts.title = windowText(kind == JobKind::Cutting ? WindowText::CreatingMap
                             : kind == JobKind::Fetch ? WindowText::FetchingMap
                                                      : WindowText::LoadingPicture,
                             language);
    texts.status = statusText(progress, language);
    return texts;
}

JobProgress::JobProgress(BackgroundJob& job, JobKind kind, Language language, std::chrono::milliseconds delay,
                         QWidget* parent)
    : job_(job), kind_(kind), language_(language), parent_(parent) {
    // Until the dialog exists, a new phase refreshes nothing, since refresh writes to the dialog
    // and its labels.
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &JobProgress::showDialog);
    // A new phase shows by name at once.
    connect(&job_, &BackgroundJob::phaseStarted, this, [this] {
        if (dialog_) refresh();
    });
    // If the owner destroys this before the delay runs out, the timer goes with it and no dialog
    // ever appears.
    timer_.start(delay);
}

JobProgress::~JobProgress() = default;

void JobProgress::cancel() {
    job_.cancel();
    // Before the dialog is shown there is no button, so only the job is cancelled.
    if (cancel_ != nullptr) cancel_->setEnabled(false);
}

void JobProgress::showDialog() {
    // The labels, bar and button are children of the dialog and go with it when the unique_ptr
    // releases it.
    dialog_ = std::make_unique<QDialog>(parent_);
    dialog_->setObjectName("progressDialog");
    dialog_->setWindowModality(Qt::NonModal);  // the window stays free to be moved, repainted or closed
    status_ = new QLabel(dialog_.get());
    timeLeft_ = new QLabel(dialog_.get());
    bar_ = new QProgressBar(dialog_.get());
    bar_->setMinimumWidth(280);
    cancel_ = new QPushButton(dialog_.get());
    cancel_->setObjectName("cancelButton");
    auto* layout = new QVBoxLayout(dialog_.get());
    for (QWidget* widget :
         {static_cast<QWidget*>(status_), static_cast<QWidget*>(bar_), static_cast<QWidget*>(timeLeft_)})
        layout->addWidget(widget);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    // The button, Escape and the close box all end in rejected, so all three reach cancel the same
    // way.
    connect(cancel_, &QPushButton::clicked, dialog_.get(), &QDialog::reject);
    connect(dialog_.get(), &QDialog::rejected, this, &JobProgress::cancel);
    refresh();
    dialog_->show();
    // The window's moves are watched so that the dialog can follow them.
    if (parent_ != nullptr) parent_->window()->installEventFilter(this);
    // The timer is made repeating and its timeout rewired from showDialog to refresh, so the
    // dialog is built only once.
    timer_.setSingleShot(false);
    disconnect(&timer_, nullptr, this, nullptr);
    connect(&timer_, &QTimer::timeout, this, &JobProgress::refresh);
    timer_.start(kRefresh);
}

bool JobProgress::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move && dialog_ && parent_ != nullptr && watched == parent_->window()) {
        const auto* move = static_cast<QMoveEvent*>(event);
        // The dialog moves by the window's own offset, keeping its place over it.
        dialog_->move(dialog_->pos() + (move->pos() - move->oldPos()));
    }
    // The event is passed on, not consumed, so the window still handles its move.
    return QObject::eventFilter(watched, event);
}

void JobProgress::refresh() {
    const BackgroundJob::Progress progress = job_.progress();
    const ProgressTexts texts = progressTexts(kind_, progress, language_);
    dialog_->setWindowTitle(texts.title);
    status_->setText(texts.status);
    timeLeft_->setText(texts.timeLeft);
    cancel_->setText(texts.cancel);
    // A range of 1000 gives steps of a tenth of a percent: 1 of 3 done sets 333.
    bar_->setRange(0, 1000);
    bar_->setValue(progress.total > 0 ? static_cast<int>(progress.done * 1000 / progress.total) : 0);
}

}  // namespace bmputil
