#pragma once
// The progress dialog of a job: it appears once the job has run for a while, shows how far the job has got
// and the time left, and its Cancel button (or Escape, or its close box) cancels the job.

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <cstdint>
#include <memory>

#include "support/Language.h"
#include "ui/BackgroundJob.h"

class QDialog;
class QLabel;
class QProgressBar;
class QPushButton;
class QWidget;

namespace bmputil {

enum class JobKind { Loading, Fetch, Cutting };

// A byte count in the largest unit that keeps it at 1 or more, with three significant figures.
QString bytesText(std::uint64_t bytes);

// The dialog's texts for a job that has got as far as `progress`.
struct ProgressTexts {
    QString title, status, timeLeft, cancel;
};
ProgressTexts progressTexts(JobKind kind, const BackgroundJob::Progress& progress, Language language);

class JobProgress : public QObject {
    Q_OBJECT
  public:
    // The dialog appears `delay` after construction if the job is still running (the owner destroys this
    // when the job ends).
    JobProgress(BackgroundJob& job, JobKind kind, Language language, std::chrono::milliseconds delay,
                QWidget* parent);
    ~JobProgress() override;

    // What the dialog's Cancel does, whether or not the dialog is open yet.
    void cancel();

  protected:
    // The dialog moves with the window it belongs to, keeping its place over it.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showDialog();
    void refresh();

    BackgroundJob& job_;
    JobKind kind_;
    Language language_;
    QWidget* parent_;
    QTimer timer_;
    std::unique_ptr<QDialog> dialog_;
    QLabel* status_ = nullptr;
    QLabel* timeLeft_ = nullptr;
    QProgressBar* bar_ = nullptr;
    QPushButton* cancel_ = nullptr;
};

}  // namespace bmputil
