#include "ui/RequestMarks.h"

#include <QAction>
#include <QApplication>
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

RequestMarks::RequestMarks(Boxes boxes, ImageArea* picture, RequestViewer view, Language language,
                           QObject* parent)
    : QObject(parent), boxes_(boxes), picture_(picture), view_(std::move(view)), language_(language) {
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
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        QStringList texts;
        for (const RequestWarning& warning : warnings)
            if (concerns(warning, kFields[i])) texts << QString::fromStdString(warning.text.in(language_));
        showMark(i, revealed_[i] ? texts.join('\n') : QString());
    }
}

// The mark is added while a warning applies and taken away after, so that a box without warnings keeps its
// whole width for the text.
void RequestMarks::showMark(std::size_t index, const QString& warnings) {
    QAction*& mark = marks_[index];
    if (warnings.isEmpty()) {
        if (mark != nullptr) boxes_[index]->removeAction(mark);
        delete mark;
        mark = nullptr;
        return;
    }
    if (mark == nullptr) {
        mark =
            new QAction(QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning), QString(), this);
        mark->setObjectName("warningMark");
        boxes_[index]->addAction(mark, QLineEdit::TrailingPosition);
    }
    mark->setToolTip(warnings);
}

}  // namespace bmputil
