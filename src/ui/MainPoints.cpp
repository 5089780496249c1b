// The window's control points: the placing dialog over the loaded picture, the points kept beside the
// picture's file, and the corner boxes while the points place the picture.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QStyle>
#include <atomic>
#include <filesystem>
#include <memory>
#include <system_error>

#include "geo/GeoModule.h"
#include "mapgen/GeoModuleLoader.h"
#include "picture/Picture.h"
#include "snap/Crossings.h"
#include "ui/ErrorBox.h"
#include "ui/ImageArea.h"
#include "ui/Main.h"
#include "ui/PlacingDialog.h"
#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

PointFit moduleFit(const ControlPointSet& set, std::optional<FitKind> kind) {
    return geoFunctions().fitControlPoints(set, kind);
}

}  // namespace

std::filesystem::path pointsFileBeside(const std::string& picture) {
    return std::filesystem::path(picture + ".points");
}

// Points are kept with a picture file of the window's own; a tile service's map has none.
bool TfrmMain::placedByPoints() const {
    return points_ && !tileSource_ && !loadedFile_.empty() && Image1->picture() != nullptr &&
           std::holds_alternative<SinglePicture>(sourceNamed(loadedFile_));
}

// The placement `bmputil-cli --load-points <picture>.points` makes of the same points.
ControlPoints TfrmMain::pointsPlacement() const {
    return ControlPoints{controlPointsOf(*points_), points_->kind, Resampling::Bilinear, std::nullopt};
}

void TfrmMain::openPlacing() {
    runGuarded(
        [this] {
            if (job_ || Image1->picture() == nullptr || tileSource_ || loadedFile_.empty() ||
                Image1->picture()->kind() != PictureKind::Bitmap)
                return;
            findCrossingsOfPicture();
            PlacingDialog dialog(Image1->view(), points_.value_or(PlacingState{}), moduleFit, language_,
                                 this);
            dialog.addCheckMap(Image1->picture()->bitmap(), tileSourceText_, services_.chooseTileFile);
            // Crossings found while the dialog is open are snapped to from then on.
            dialog.setSnapper([this](QPointF pixel, double radius) -> std::optional<QPointF> {
                const std::optional<Crossing> crossing =
                    crossings_ ? crossings_->nearest(pixel.x(), pixel.y(), radius) : std::nullopt;
                if (!crossing) return std::nullopt;
                return QPointF(crossing->x, crossing->y);
            });
            if (dialog.exec() != QDialog::Accepted) return;
            keepPoints(dialog.state());
        },
        this, services_.reportError, language_);
}

// Starts the search for the crossings of the picture shown, unless it has been searched already.
void TfrmMain::findCrossingsOfPicture() {
    const Picture* picture = Image1->picture();
    if (picture == nullptr || picture == crossingsOf_ || picture->kind() != PictureKind::Bitmap) return;
    forgetCrossings();
    crossingsOf_ = picture;
    auto found = std::make_shared<Crossings>();
    auto stop = std::make_shared<std::atomic<bool>>(false);
    crossingsStop_ = stop;
    // The bitmap stays while the search runs: a new picture forgets the search first.
    crossingsJob_ = std::make_unique<BackgroundJob>(
        [found, stop, bitmap = &picture->bitmap()](BackgroundJob::Steps&) {
            *found = findCrossings(*bitmap, [stop] { return stop->load(); });
        },
        JobPhase::Reading);
    connect(crossingsJob_.get(), &BackgroundJob::finished, this, [this, found] {
        if (!crossingsJob_->error()) crossings_ = found;  // a search that failed leaves clicks as they land
        crossingsJob_.release()->deleteLater();           // it is the sender of the signal being handled
    });
    crossingsJob_->start();
}

// Stops a search under way (waiting for its thread) and forgets what was found, before the picture goes.
void TfrmMain::forgetCrossings() {
    if (crossingsStop_) crossingsStop_->store(true);
    crossingsJob_.reset();
    crossingsStop_.reset();
    crossings_.reset();
    crossingsOf_ = nullptr;
}

// The points the dialog ended with, written beside the picture; none clears them and their file, and the
// corner boxes get back the texts typed in them before.
void TfrmMain::keepPoints(std::optional<PlacingState> state) {
    if (state && state->points.empty()) state.reset();
    points_ = std::move(state);
    if (points_) {
        writePointsBeside();
    } else {
        std::error_code ignored;  // a file already gone is as good
        std::filesystem::remove(pointsFileBeside(loadedFile_), ignored);
    }
    showPointPlacement();
}

// <picture>.points with the fit's residuals, whole or not at all.
void TfrmMain::writePointsBeside() const {
    const ControlPointSet set = controlPointsOf(*points_);
    const PointFit* fit = pointFit_ && pointFit_->fit ? &*pointFit_->fit : nullptr;
    PlacingFit placing;
    if (fit == nullptr) {
        placing = fitOf(*points_, moduleFit);
        if (placing.fit) fit = &*placing.fit;
    }
    geoFunctions().writePointsFile(pointsFileBeside(loadedFile_), set, fit);
}

// While points place the picture the corner boxes show the corners of their fit, read only and marked so;
// without them the boxes take back what was typed in them.
void TfrmMain::showPointPlacement() {
    const bool placed = placedByPoints();
    pointFit_.reset();
    if (placed) pointFit_ = fitOf(*points_, moduleFit);
    QLineEdit* const boxes[] = {edtLatTop, edtLonLeft, edtLatBottom, edtLonRight};
    for (std::size_t i = 0; i < 4; ++i) {
        boxes[i]->setReadOnly(placed);
        QAction*& mark = pointMarks_[i];
        if (placed && mark == nullptr) {
            mark = new QAction(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation),
                               windowText(WindowText::CornersFromPoints, language_), boxes[i]);
            mark->setObjectName("pointsMark");
            mark->setToolTip(mark->text());
            boxes[i]->addAction(mark, QLineEdit::LeadingPosition);
        } else if (!placed && mark != nullptr) {
            delete mark;
            mark = nullptr;
        }
    }
    if (placed) {
        if (!typedBeforePoints_)
            typedBeforePoints_ = {boxes[0]->text(), boxes[1]->text(), boxes[2]->text(), boxes[3]->text()};
        const Picture& picture = *Image1->picture();
        if (pointFit_->fit)
            if (const std::optional<Edges> corners =
                    placedCorners(*pointFit_->fit, picture.width(), picture.height()))
                showCorners(*corners);
    } else if (typedBeforePoints_) {
        for (std::size_t i = 0; i < 4; ++i) boxes[i]->setText((*typedBeforePoints_)[i]);
        typedBeforePoints_.reset();
    }
    showChoices();
    requestChanged();
}

}  // namespace bmputil
