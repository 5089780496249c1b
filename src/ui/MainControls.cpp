// The window's controls set from their table (WindowControls): tab order, captions, enabling and the
// request check's marks.

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QWidget>
#include <cstddef>

#include "ui/AutoLabel.h"
#include "ui/Fonts.h"
#include "ui/Main.h"
#include "ui/RequestMarks.h"
#include "ui/WindowControls.h"
#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

void setFamily(QWidget* widget, const char* family) {
    QFont font = widget->font();
    font.setFamily(QString::fromUtf8(family));
    widget->setFont(font);
}

}  // namespace

// The controls live on client_, which joins the window only once they are all made; the menu's entries
// belong to the window itself.
QObject* TfrmMain::controlNamed(std::string_view name) const {
    const QString objectName = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    if (auto* control = client_->findChild<QWidget*>(objectName)) return control;
    return findChild<QAction*>(objectName, Qt::FindDirectChildrenOnly);
}

void TfrmMain::setTabOrderOfDesign() {
    QWidget* previous = nullptr;
    for (const WindowControl& control : windowControls()) {
        if (!control.tabStop) continue;
        auto* widget = qobject_cast<QWidget*>(controlNamed(control.name));
        if (previous != nullptr) setTabOrder(previous, widget);
        previous = widget;
    }
}

// The captions that follow the language. Japanese is the design; English captions of the window's controls
// are set in the Latin typeface (only the typeface changes, the height stays the window's).
void TfrmMain::applyCaptionLanguage() {
    for (const WindowControl& control : windowControls()) {
        if (!control.caption) continue;
        const QString text = windowText(*control.caption, language_);
        QObject* object = controlNamed(control.name);
        if (auto* action = qobject_cast<QAction*>(object)) {
            action->setText(text);
            continue;
        }
        auto* widget = qobject_cast<QWidget*>(object);
        if (language_ != Language::Japanese) setFamily(widget, kButtonFontFamily);
        if (auto* label = qobject_cast<AutoLabel*>(widget)) label->setCaption(text);
        if (auto* frame = qobject_cast<QGroupBox*>(widget)) frame->setTitle(text);
    }
}

// The one place where controls and menu entries are enabled. While a job runs the inputs are disabled, so
// that neither the request nor Image1's picture can change under it.
void TfrmMain::updateEnabling() {
    const bool idle = !job_;
    const bool placed = geoCorners_.corners || geoCorners_.error;
    for (const WindowControl& control : windowControls()) {
        const bool enabled = control.enabled == Enabled::Always ||
                             (idle && (control.enabled == Enabled::BetweenJobs || placed));
        QObject* object = controlNamed(control.name);
        if (auto* action = qobject_cast<QAction*>(object))
            action->setEnabled(enabled);
        else if (auto* widget = qobject_cast<QWidget*>(object))
            widget->setEnabled(enabled);
    }
}

// The marks live in the boxes; they read the whole request, so every control must exist.
void TfrmMain::createRequestMarks() {
    RequestMarks::Boxes boxes{};
    QLineEdit* depth = nullptr;
    for (const WindowControl& control : windowControls()) {
        if (control.mark == Mark::None) continue;
        QObject* object = controlNamed(control.name);
        if (control.mark == Mark::Depth)
            depth = qobject_cast<QComboBox*>(object)->lineEdit();
        else
            boxes[static_cast<std::size_t>(control.mark) - static_cast<std::size_t>(Mark::Top)] =
                qobject_cast<QLineEdit*>(object);
    }
    requestMarks_ = new RequestMarks(
        boxes, depth, Image1, [this] { return requestView(); }, language_, this);
}

}  // namespace bmputil
