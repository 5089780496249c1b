#include "ui/JobProgress.h"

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

// The time left at the pace since the first report, once there is a pace to go by: what came before it
// (opening the picture, building a colour table) is not the pace of the tiles or bands still to come.
QString timeLeftText(const BackgroundJob::Progress& progress, Language language) {
    const std::int64_t paced = progress.done - progress.firstDone;
    if (paced <= 0 || progress.total <= 0) return windowText(WindowText::EstimatingTimeLeft, language);
    const double elapsed = std::chrono::duration<double>(progress.sinceFirst).count();
    const double left =
        elapsed * static_cast<double>(progress.total - progress.done) / static_cast<double>(paced);
    if (left >= 99.5) {
        const auto minutes = static_cast<long long>(left / 60 + 0.5);
        return windowText(WindowText::MinutesLeft, language).arg(minutes);
    }
    const auto seconds = std::max(1LL, static_cast<long long>(left + 0.5));
    return windowText(WindowText::SecondsLeft, language).arg(seconds);
}

}  // namespace

ProgressTexts progressTexts(JobKind kind, const BackgroundJob::Progress& progress, Language language) {
    ProgressTexts texts;
    texts.cancel = windowText(WindowText::Cancel, language);
    texts.timeLeft = timeLeftText(progress, language);
    texts.title =
        windowText(kind == JobKind::Cutting ? WindowText::CreatingMap : WindowText::LoadingPicture, language);
    if (progress.total <= 0) {
        // Before the first report: reading the picture's file, or opening the picture and building the
        // tiles' colour table.
        texts.status = windowText(
            kind == JobKind::Cutting ? WindowText::PreparingTiles : WindowText::ReadingFile, language);
    } else if (kind == JobKind::Cutting) {
        // The tile in hand is the one after those done.
        const std::int64_t current = std::min(progress.done + 1, progress.total);
        texts.status = windowText(WindowText::TileOf, language).arg(current).arg(progress.total);
    } else {
        const std::int64_t share = progress.done * 100 / progress.total;
        texts.status = windowText(WindowText::ShareLoaded, language).arg(share);
    }
    return texts;
}

JobProgress::JobProgress(BackgroundJob& job, JobKind kind, Language language, std::chrono::milliseconds delay,
                         QWidget* parent)
    : job_(job), kind_(kind), language_(language), parent_(parent) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &JobProgress::showDialog);
    timer_.start(delay);
}

JobProgress::~JobProgress() = default;

void JobProgress::cancel() {
    job_.cancel();
    if (cancel_ != nullptr) cancel_->setEnabled(false);
}

void JobProgress::showDialog() {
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
    connect(cancel_, &QPushButton::clicked, dialog_.get(), &QDialog::reject);
    connect(dialog_.get(), &QDialog::rejected, this, &JobProgress::cancel);
    refresh();
    dialog_->show();
    timer_.setSingleShot(false);
    disconnect(&timer_, nullptr, this, nullptr);
    connect(&timer_, &QTimer::timeout, this, &JobProgress::refresh);
    timer_.start(kRefresh);
}

void JobProgress::refresh() {
    const BackgroundJob::Progress progress = job_.progress();
    const ProgressTexts texts = progressTexts(kind_, progress, language_);
    dialog_->setWindowTitle(texts.title);
    status_->setText(texts.status);
    timeLeft_->setText(texts.timeLeft);
    cancel_->setText(texts.cancel);
    bar_->setRange(0, 1000);
    bar_->setValue(progress.total > 0 ? static_cast<int>(progress.done * 1000 / progress.total) : 0);
}

}  // namespace bmputil
