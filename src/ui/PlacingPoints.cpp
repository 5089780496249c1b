/*
 * Turns the dialog's typed points into control points and back, makes the fit through them, and
 * keeps every edit as an undo step. Each editing method copies the current state, changes the copy
 * and hands it to change, which pushes a PlacingStep holding the states before and after.
 * QUndoStack::push runs the step's redo at once, and redo and undo both go through show, which
 * replaces the state, remakes the fit with the fitter and emits changed. A fit's residuals and
 * suspects count control points rather than the state's points, so PlacingFit keeps places to map
 * one to the other.
 */
#include "ui/PlacingPoints.h"

#include <QUndoCommand>
#include <algorithm>
#include <limits>
#include <utility>

#include "angle/AngleUnit.h"
#include "angle/DegreesText.h"
#include "support/Exceptions.h"
#include "ui/WindowTexts.h"

namespace bmputil {

// A point missing either coordinate after trimming is skipped, so control point indices can differ
// from state indices: if state point 1 has no longitude, the set is built from state points 0 and
// 2 and places becomes {0, 2}.
ControlPointSet controlPointsOf(const PlacingState& state, std::vector<std::size_t>* places) {
    ControlPointSet set;
    set.crs = state.crs;
    // Cleared first so that places lines up with this set alone, even when the caller reuses the
    // vector.
    if (places != nullptr) places->clear();
    for (std::size_t i = 0; i < state.points.size(); ++i) {
        const PlacedPoint& placed = state.points[i];
        const std::string latitude = placed.latitude.trimmed().toStdString();
        const std::string longitude = placed.longitude.trimmed().toStdString();
        if (latitude.empty() || longitude.empty()) continue;
        ControlPoint point;
        point.pixelX = placed.pixel.x();
        point.pixelY = placed.pixel.y();
        // Latitude goes to y and longitude to x, matching the Xy lon/lat order used by toDegrees.
        point.y = DmsToDegrees(latitude.c_str());
        point.x = DmsToDegrees(longitude.c_str());
        point.enabled = placed.enabled;
        point.label = latitude + " / " + longitude;  // as a point typed on the command line is named
        set.points.push_back(std::move(point));
        if (places != nullptr) places->push_back(i);
    }
    return set;
}

PlacingState placingStateOf(const ControlPointSet& set) {
    PlacingState state;
    state.crs = set.crs;
    for (const ControlPoint& point : set.points)
        state.points.push_back({QPointF(point.pixelX, point.pixelY),
                                QString::fromStdString(degreesText(point.y)),
                                QString::fromStdString(degreesText(point.x)), point.enabled});
    return state;
}

// residual.point indexes the control point set, so it is mapped through places before being
// compared with the state's place; an index past places matches nothing.
const PointResidual* PlacingFit::residualOf(std::size_t place) const {
    if (!fit) return nullptr;
    for (const PointResidual& residual : fit->residuals)
        if (residual.point < places.size() && places[residual.point] == place) return &residual;
    return nullptr;
}

bool PlacingFit::doubted(std::size_t place) const {
    if (!fit) return false;
    return std::any_of(fit->suspects.begin(), fit->suspects.end(), [&](std::size_t suspect) {
        return suspect < places.size() && places[suspect] == place;
    });
}

// An Exception from the fitter becomes the refusal and leaves fit empty; places is filled either
// way.
PlacingFit fitOf(const PlacingState& state, const PointFitter& fitter) {
    PlacingFit placing;
    const ControlPointSet set = controlPointsOf(state, &placing.places);
    try {
        placing.fit = fitter(set, state.kind);
    } catch (const Exception& error) {
        placing.refusal = error.text();
    }
    return placing;
}

std::optional<Edges> placedCorners(const PointFit& fit, int width, int height) {
    // A north-up fit gives the edges directly; any other is sampled along the outline below.
    if (std::optional<Edges> edges = northUpEdges(fit, width, height)) return edges;
    constexpr int kSteps = 64;  // along each side: a curved fit bends the outline between the corners
    const double w = width, h = height;
    // The box starts inverted (top at minus infinity, bottom at plus infinity, and so on) so that
    // the first sample sets all four sides.
    Edges box{-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity(),
              std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    for (int step = 0; step <= kSteps; ++step) {
        // share runs from 0 to 1 in steps of 1/64, so the 65 samples per side include both
        // corners; step 32 is each side's midpoint.
        const double share = static_cast<double>(step) / kSteps;
        for (const Xy pixel : {Xy{share * w, 0}, Xy{share * w, h}, Xy{0, share * h}, Xy{w, share * h}}) {
            Xy lonLat;
            // One sample with no place is enough to give no corners at all.
            if (!fit.toDegrees(pixel, lonLat)) return std::nullopt;
            box.top = std::max(box.top, lonLat.y);
            box.bottom = std::min(box.bottom, lonLat.y);
            box.left = std::min(box.left, lonLat.x);
            box.right = std::max(box.right, lonLat.x);
        }
    }
    return box;
}

QString fitKindName(std::optional<FitKind> kind, Language language) {
    if (!kind) return windowText(WindowText::FitAutomatic, language);
    switch (*kind) {
        case FitKind::NorthUp:
            return windowText(WindowText::FitNorthUp, language);
        case FitKind::Affine:
            return windowText(WindowText::FitAffine, language);
        case FitKind::Projective:
            return windowText(WindowText::FitProjective, language);
        case FitKind::Polynomial:
            return windowText(WindowText::FitPolynomial, language);
        case FitKind::Spline:
            return windowText(WindowText::FitSpline, language);
    }
    // Reached only when kind holds a value none of the cases name.
    return {};
}

// One change of the points: the states before and after it.
class PlacingStep final : public QUndoCommand {
  public:
    PlacingStep(PlacingPoints& points, PlacingState before, PlacingState after)
        : points_(points), before_(std::move(before)), after_(std::move(after)) {}
    // Undo and redo show the whole stored state instead of replaying the edit, so each also
    // remakes the fit.
    void undo() override { points_.show(before_); }
    void redo() override { points_.show(after_); }

  private:
    PlacingPoints& points_;
    PlacingState before_, after_;
};

PlacingPoints::PlacingPoints(PlacingState start, PointFitter fitter, QObject* parent)
    : QObject(parent), state_(std::move(start)), fitter_(std::move(fitter)) {
    // The starting state gets its fit here, so fit() is ready before any change; it is not itself
    // an undo step.
    fit_ = fitOf(state_, fitter_);
}

void PlacingPoints::change(PlacingState next) {
    // An equal state pushes nothing, so setting a point's enabled flag to what it already is
    // leaves the undo stack as it was.
    if (next == state_) return;
    // The push calls redo, which shows next; state_ is copied into the step before that replaces
    // it.
    undo_.push(new PlacingStep(*this, state_, std::move(next)));
}

void PlacingPoints::show(const PlacingState& state) {
    state_ = state;
    fit_ = fitOf(state_, fitter_);
    emit changed();
}

std::size_t PlacingPoints::add(QPointF pixel) {
    PlacingState next = state_;
    next.points.push_back({pixel, {}, {}, true});
    change(std::move(next));
    // Appending always changes the state, so redo has already shown it and the new point is the
    // last one.
    return state_.points.size() - 1;
}

void PlacingPoints::move(std::size_t place, QPointF pixel) {
    // A place out of range is ignored and makes no undo step, as in the other per-point setters.
    if (place >= state_.points.size()) return;
    PlacingState next = state_;
    next.points[place].pixel = pixel;
    change(std::move(next));
}

void PlacingPoints::setLatitude(std::size_t place, const QString& text) {
    if (place >= state_.points.size()) return;
    PlacingState next = state_;
    next.points[place].latitude = text;
    change(std::move(next));
}

void PlacingPoints::setLongitude(std::size_t place, const QString& text) {
    if (place >= state_.points.size()) return;
    PlacingState next = state_;
    next.points[place].longitude = text;
    change(std::move(next));
}

void PlacingPoints::setCoordinates(std::size_t place, const QString& latitude, const QString& longitude) {
    if (place >= state_.points.size()) return;
    PlacingState next = state_;
    next.points[place].latitude = latitude;
    next.points[place].longitude = longitude;
    change(std::move(next));
}

void PlacingPoints::setEnabled(std::size_t place, bool enabled) {
    if (place >= state_.points.size()) return;
    PlacingState next = state_;
    next.points[place].enabled = enabled;
    change(std::move(next));
}

void PlacingPoints::remove(std::size_t place) {
    if (place >= state_.points.size()) return;
    PlacingState next = state_;
    // Points after place each move down one, so places the caller kept for them now name the next
    // point.
    next.points.erase(next.points.begin() + static_cast<std::ptrdiff_t>(place));
    change(std::move(next));
}

// Clearing an already empty list is an equal state and so makes no step.
void PlacingPoints::clear() {
    PlacingState next = state_;
    next.points.clear();
    change(std::move(next));
}

// nullopt asks for the automatic choice, as the first of kFitChoices.
void PlacingPoints::setKind(std::optional<FitKind> kind) {
    PlacingState next = state_;
    next.kind = kind;
    change(std::move(next));
}

}  // namespace bmputil
