// The picture's right-click menu, also on the window's free surface, and the tooltip of Create Map that
// names the choices made in it.

#include <QAction>
#include <QKeySequence>
#include <QPushButton>
#include <QSettings>
#include <QStringList>

#include "ui/ImageArea.h"
#include "ui/Main.h"
#include "ui/TileGridOverlay.h"
#include "ui/WindowTexts.h"

namespace bmputil {

// The one place where the picture's right-click menu gets its actions; their captions and enabling come from
// the window's control table. The choices are stored in the user's settings as they change, and the next
// window starts with them.
void TfrmMain::createPictureMenu() {
    const auto choice = [this](const char* name) {
        auto* action = new QAction(this);
        action->setObjectName(name);
        action->setCheckable(true);
        action->setChecked(QSettings("bmputil", "bmputil").value(name, false).toBool());
        connect(action, &QAction::toggled, this, [this, name](bool checked) {
            QSettings("bmputil", "bmputil").setValue(name, checked);
            showChoices();
        });
        Image1->addAction(action);
        return action;
    };
    actAdaptivePalette_ = choice("actAdaptivePalette");
    actDither_ = choice("actDither");
    actCornersFromPicture_ = new QAction(this);
    actCornersFromPicture_->setObjectName("actCornersFromPicture");
    // Ctrl+G (georeference): no control of the window uses it, and the edit boxes give it no meaning.
    actCornersFromPicture_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    connect(actCornersFromPicture_, &QAction::triggered, this, &TfrmMain::fillCornersFromPicture);
    Image1->addAction(actCornersFromPicture_);
    actWarp_ = choice("actWarp");
    actCrop_ = choice("actCrop");
    // A cut-out is reprojected over its area already: the two choices exclude each other.
    if (actWarp_->isChecked() && actCrop_->isChecked()) actCrop_->setChecked(false);
    connect(actWarp_, &QAction::toggled, this, [this](bool checked) {
        if (checked) actCrop_->setChecked(false);
        openWarped();
        requestChanged();
    });
    connect(actCrop_, &QAction::toggled, this, [this](bool checked) {
        if (checked) actWarp_->setChecked(false);
        requestChanged();
    });
    actOpenTileSource_ = new QAction(this);
    actOpenTileSource_->setObjectName("actOpenTileSource");
    connect(actOpenTileSource_, &QAction::triggered, this, &TfrmMain::openTileSource);
    Image1->addAction(actOpenTileSource_);
    Image1->addAction(tileGrid_->toggle());
    actPlaceByPoints_ = new QAction(this);
    actPlaceByPoints_->setObjectName("actPlaceByPoints");
    // Ctrl+P (points): no control of the window uses it.
    actPlaceByPoints_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_P));
    connect(actPlaceByPoints_, &QAction::triggered, this, &TfrmMain::openPlacing);
    Image1->addAction(actPlaceByPoints_);
    actFitPicture_ = choice("actFitPicture");
    connect(actFitPicture_, &QAction::toggled, this, &TfrmMain::applyFit);
    Image1->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The same menu on the window's free surface, so that it is there to find before any picture.
    client_->addActions(Image1->actions());
    client_->setContextMenuPolicy(Qt::ActionsContextMenu);
}

// Create Map's tooltip names the menu's choices that the next run takes.
void TfrmMain::showChoices() {
    QStringList chosen;
    for (const QAction* action : {actAdaptivePalette_, actDither_, actWarp_, actCrop_})
        if (action->isChecked()) chosen << action->text();
    if (placedByPoints() && pointFit_ && pointFit_->fit)
        chosen << windowText(WindowText::PlacedByPoints, language_)
                      .arg(pointFit_->fit->used.size())
                      .arg(fitKindName(pointFit_->fit->kind, language_));
    const QString none = windowText(WindowText::NoChoice, language_);
    btnGO->setToolTip(
        windowText(WindowText::ChosenInMenu, language_)
            .arg(chosen.isEmpty() ? none : chosen.join(windowText(WindowText::ChoiceSeparator, language_))));
}

}  // namespace bmputil
