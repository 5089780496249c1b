#pragma once
// The dialog of "Open a tile service or package…": the address template or the file (a map source file, an
// .mbtiles or .gpkg package), the zoom level, listed with each level's size and tiles as the engine plans
// them for the area of the corner boxes, and the service's attribution when it names one.

#include <QDialog>
#include <QString>
#include <QTimer>
#include <functional>
#include <optional>
#include <string>

#include "mapgen/MapRequest.h"
#include "support/Language.h"

class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace bmputil {

struct TilePlan;

// What the dialog chose: a tile service or a tile package, and its level.
struct TileSourceChoice {
    std::string source;  // the template, or the path of a map source file or package
    bool package = false;
    int zoom = 0;
};

// Runs the file dialog of the dialog's Browse, opened in `folder`, its file types named in `language`: the
// chosen path, or nothing.
using TileFileChooser =
    std::function<std::optional<QString>(QWidget* parent, const QString& folder, Language language)>;

// The file dialog for map source files and tile packages.
std::optional<QString> runTileFileDialog(QWidget* parent, const QString& folder, Language language);

// The user agent the window's fetches name.
std::string windowUserAgent();

// The request of a tile service `source` at `zoom` (nothing: the default level) for the area `corners`.
MapRequest tileServiceRequest(const std::string& source, std::optional<int> zoom,
                              const TypedCorners& corners);

class TileSourceDialog : public QDialog {
    Q_OBJECT
  public:
    // `corners` are the area the levels are reckoned for; `start` the text the dialog begins with.
    TileSourceDialog(TypedCorners corners, const QString& start, Language language,
                     TileFileChooser chooseFile, QWidget* parent);

    // The choice once the dialog has been accepted.
    std::optional<TileSourceChoice> choice() const { return choice_; }

    void accept() override;

  private:
    void browse();
    void refresh();
    void showPlan(const TilePlan& plan);
    void showState();
    void planOnItsOwnThread(const std::string& source, const std::string& url);

    TypedCorners corners_;
    Language language_;
    TileFileChooser chooseFile_;
    QLineEdit* source_ = nullptr;
    QListWidget* levels_ = nullptr;
    QLabel* attribution_ = nullptr;
    QLabel* problem_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer settle_;    // the levels follow the typed text once it rests a moment
    QString planned_;  // the text the levels are those of
    bool package_ = false;
    int generation_ = 0;  // counts the texts planned, so that a late plan for an earlier one is dropped
    std::optional<TileSourceChoice> choice_;
};

}  // namespace bmputil
