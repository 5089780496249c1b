#pragma once
// The control points of the placing dialog as the user builds them: each point's pixel and its latitude and
// longitude as typed, the fit chosen, every change an undo step, and the fit through them made anew at each
// change. The dialog shows this; Main keeps the state with the loaded picture and cuts by its points.

#include <QObject>
#include <QPointF>
#include <QString>
#include <QUndoStack>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "geo/ControlPoints.h"
#include "geo/PointFit.h"
#include "support/Edges.h"
#include "support/Language.h"

namespace bmputil {

struct PlacedPoint {
    QPointF pixel;                // from the picture's top-left corner, as ControlPoint has it
    QString latitude, longitude;  // as typed; empty until typed
    bool enabled = true;
    bool operator==(const PlacedPoint&) const = default;
};

// What one undo step restores.
struct PlacingState {
    std::vector<PlacedPoint> points;
    std::optional<FitKind> kind;  // none: the kind the points call for
    std::string crs;              // the points' system when they were read from a file naming one
    bool operator==(const PlacingState&) const = default;
};

// The control points of `state`: those with both coordinates typed, in the state's order, read as a corner
// box reads its text. `places`, when given, receives each one's place in the state's list.
ControlPointSet controlPointsOf(const PlacingState& state, std::vector<std::size_t>* places = nullptr);

// The state of points read from a file, their coordinates as texts that read back to the same numbers.
PlacingState placingStateOf(const ControlPointSet& set);

// The fit the module makes (geoFunctions().fitControlPoints): a run's own.
using PointFitter = std::function<PointFit(const ControlPointSet& set, std::optional<FitKind> kind)>;

// The fit through a state's points, or why there is none.
struct PlacingFit {
    std::optional<PointFit> fit;
    std::optional<LocalizedText> refusal;  // the engine's words when the points fix no fit
    std::vector<std::size_t> places;       // of each control point in the state's list

    // The residual of the state's point `place`, or nullptr when the fit does not use it.
    const PointResidual* residualOf(std::size_t place) const;
    // True when the fit's warnings name the state's point `place`.
    bool doubted(std::size_t place) const;
};

PlacingFit fitOf(const PlacingState& state, const PointFitter& fitter);

// The corners of a `width` × `height` picture placed by `fit`, as the corner boxes show them: the picture's
// own edges when the fit is north-up (northUpEdges), else the latitudes and longitudes that its outline
// spans. nullopt when part of the outline has no place.
std::optional<Edges> placedCorners(const PointFit& fit, int width, int height);

// The fits offered, as the command line's --transform takes them: none (automatic) first.
inline constexpr std::optional<FitKind> kFitChoices[] = {std::nullopt,        FitKind::NorthUp,
                                                         FitKind::Affine,     FitKind::Projective,
                                                         FitKind::Polynomial, FitKind::Spline};

// The name of a fit (none: automatic) in the window's `language`.
QString fitKindName(std::optional<FitKind> kind, Language language);

// The state being edited, its undo stack and its fit.
class PlacingPoints : public QObject {
    Q_OBJECT
  public:
    PlacingPoints(PlacingState start, PointFitter fitter, QObject* parent = nullptr);

    const PlacingState& state() const { return state_; }
    const PlacingFit& fit() const { return fit_; }
    QUndoStack* undoStack() { return &undo_; }

    // Each is one undo step; a change that changes nothing is none. add returns the new point's place.
    std::size_t add(QPointF pixel);
    void move(std::size_t place, QPointF pixel);
    void setLatitude(std::size_t place, const QString& text);
    void setLongitude(std::size_t place, const QString& text);
    void setCoordinates(std::size_t place, const QString& latitude, const QString& longitude);
    void setEnabled(std::size_t place, bool enabled);
    void remove(std::size_t place);
    void clear();
    void setKind(std::optional<FitKind> kind);

  signals:
    // The state and its fit changed (a change, an undo or a redo).
    void changed();

  private:
    void change(PlacingState next);
    void show(const PlacingState& state);
    friend class PlacingStep;

    PlacingState state_;
    PlacingFit fit_;
    PointFitter fitter_;
    QUndoStack undo_;
};

}  // namespace bmputil
