#include "ui/RequestMarks.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QStyle>
#include <algorithm>

#include "angle/DmsText.h"
#include "mapgen/RunSetup.h"
#include "support/NumberText.h"
#include "ui/ImageArea.h"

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
    const LocalizedText readsAs{"読み取り値: ", "Reads as "};
    return QString::fromStdString(readsAs.in(language) + formatShortest(degrees) + "° (" +
                                  formatDms(degrees) + ")");
}

RequestMarks::RequestMarks(Boxes boxes, ImageArea* picture, std::function<GenerationRequest()> request,
                           Language language, QObject* parent)
    : QObject(parent), boxes_(boxes), picture_(picture), request_(std::move(request)), language_(language) {
    for (QLineEdit* box : boxes_) connect(box, &QLineEdit::textChanged, this, &RequestMarks::refresh);
    // A new picture changes the pixel shape and the grid.
    connect(picture_, &ImageArea::pictureChanged, this, &RequestMarks::refresh);
    refresh();
}

const QAction* RequestMarks::markOf(const QLineEdit* box) const {
    for (std::size_t i = 0; i < boxes_.size(); ++i)
        if (boxes_[i] == box) return marks_[i];
    return nullptr;
}

void RequestMarks::refresh() {
    const GenerationRequest request = request_();
    const Corners read = parseCorners(request);
    const double values[] = {read.latTop, read.lonLeft, read.latBottom, read.lonRight};
    for (std::size_t i = 0; i < 4; ++i) boxes_[i]->setToolTip(cornerTooltip(values[i], language_));
    // Before a picture is loaded only the corners can be checked.
    const Picture* picture = picture_->picture();
    const int width = picture != nullptr ? picture->width() : 0;
    const int height = picture != nullptr ? picture->height() : 0;
    const std::vector<RequestWarning> warnings = checkRequest(request, width, height);
    for (std::size_t i = 0; i < boxes_.size(); ++i) {
        QStringList texts;
        for (const RequestWarning& warning : warnings)
            if (concerns(warning, kFields[i])) texts << QString::fromStdString(warning.text.in(language_));
        showMark(i, texts.join('\n'));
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
