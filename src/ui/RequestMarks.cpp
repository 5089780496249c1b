#include "ui/RequestMarks.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>

#include "angle/DmsText.h"
#include "support/NumberText.h"
#include "ui/ImageArea.h"
#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

constexpr std::array<RequestField, 6> kFields{RequestField::LatTop,    RequestField::LonLeft,
                                              RequestField::LatBottom, RequestField::LonRight,
                                              RequestField::Cols,      RequestField::Rows};

bool concerns(const RequestWarning& warning, RequestField field) {
    return std::find(warning.fields.begin(), warning.fields.end(), field) != warning.fields.end();
}

}  // namespace

QString cornerTooltip(double degrees, Language language) {
    return windowText(WindowText::ReadsAs, language) +
           QString::fromStdString(formatShortest(degrees) + "° (" + formatDms(degrees) + ")");
}

RequestMarks::RequestMarks(Boxes boxes, QLineEdit* depth, ImageArea* picture, RequestViewer view,
                           Language language, QObject* parent)
    : QObject(parent),
      boxes_{boxes[0], boxes[1], boxes[2], boxes[3], boxes[4], boxes[5], depth},
      picture_(picture),
      view_(std::move(view)),
      language_(language) {
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        connect(boxes_[i], &QLineEdit::textChanged, this, [this, i] {
            revealed_[i] = true;
            refresh();
        });
    }
    // A new picture changes the pixel shape and the grid.
    connect(picture_, &ImageArea::pictureChanged, this, &RequestMarks::refresh);
    refresh();
}

void RequestMarks::revealAll() {
    revealed_.fill(true);
    refresh();
}

const QAction* RequestMarks::markOf(const QLineEdit* box) const {
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i] == box) return marks_[i];
    return nullptr;
}

void RequestMarks::refresh() {
    // The tooltips tell what each box's text reads as, whatever the run takes its corners from.
    const Edges read = typedCorners({boxes_[0]->text().toStdString(), boxes_[1]->text().toStdString(),
                                     boxes_[2]->text().toStdString(), boxes_[3]->text().toStdString()})
                           .degrees;
    const double values[] = {read.top, read.left, read.bottom, read.right};
    for (std::size_t i = 0; i < 4; ++i) boxes_[i]->setToolTip(cornerTooltip(values[i], language_));
    const RequestView view = view_();
    const std::vector<RequestWarning> warnings = checkRequest(view.request, view.facts);
    for (std::size_t i = 0; i < kFields.size(); ++i) {
        QStringList texts;
        // A count that is no whole number ends the run before its first tile.
        const Count* count = i == 4 ? &view.request.cols : i == 5 ? &view.request.rows : nullptr;
        if (count != nullptr && !count->value)
            texts << windowText(WindowText::CountNotANumber, language_)
                         .arg(QString::fromStdString(count->text));
        for (const RequestWarning& warning : warnings)
            if (concerns(warning, kFields[i])) texts << QString::fromStdString(warning.text.in(language_));
        showMark(i, revealed_[i] ? texts.join('\n') : QString());
    }
    // Any text but the depths listed writes 24-bit tiles, which the colour-depth step falls back to.
    const Count depth = countOf(boxes_[kDepth]->text().toStdString());
    const bool named = depth.value && tileDepthFor(*depth.value) == static_cast<TileDepth>(*depth.value);
    showMark(kDepth,
             revealed_[kDepth] && !named ? windowText(WindowText::DepthNotANumber, language_) : QString());
}

// The mark is added while a warning applies and taken away after, so that a box without warnings keeps its
// whole width for the text.
void RequestMarks::showMark(std::size_t index, const QString& warnings) {
    QAction*& mark = marks_[index];
    QLabel*& beside = beside_[index];
    QLineEdit* box = boxes_[index];
    if (warnings.isEmpty()) {
        if (mark != nullptr) box->removeAction(mark);
        delete mark;
        mark = nullptr;
        delete beside;
        beside = nullptr;
        return;
    }
    if (mark == nullptr) {
        const QIcon icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        mark = new QAction(icon, QString(), this);
        mark->setObjectName("warningMark");
        if (index < kFields.size() - 2) {
            box->addAction(mark, QLineEdit::TrailingPosition);
        } else {
            box->QWidget::addAction(mark);  // listed with the box, drawn beside it
            // The combo box's edit lies inside the combo box: the mark goes beside the whole control.
            QWidget* control = box->parentWidget() != nullptr && box->parentWidget()->inherits("QComboBox")
                                   ? box->parentWidget()
                                   : box;
            const int size = QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
            beside = new QLabel(control->parentWidget());
            beside->setObjectName("warningMarkBeside");
            beside->setPixmap(icon.pixmap(size, size));
            const QRect at = control->geometry();
            beside->setGeometry(at.right() + 3, at.top() + (at.height() - size) / 2, size, size);
            beside->show();
        }
    }
    mark->setToolTip(warnings);
    if (beside != nullptr) beside->setToolTip(warnings);
}

}  // namespace bmputil
