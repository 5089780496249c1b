/*
 * Keeps the label's width equal to its text's advance, recomputing its left side from the kept
 * edge whenever the text or font changes.
 */
#include "ui/AutoLabel.h"

#include <QEvent>

namespace bmputil {

AutoLabel::AutoLabel(const QString& text, Anchor anchor, int edge, int top, QWidget* parent)
    : QLabel(text, parent), anchor_(anchor), edge_(edge) {
    setAlignment((anchor == Anchor::Right ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignTop);
    move(edge, top);
    fit();
}

void AutoLabel::setCaption(const QString& text) {
    setText(text);
    fit();
}

void AutoLabel::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange) fit();
}

void AutoLabel::fit() {
    const QFontMetrics metrics = fontMetrics();
    const int width = metrics.horizontalAdvance(text());
    // With a right anchor, edge 200 and a text 80 wide, the label spans x 120 to 199.
    const int left = anchor_ == Anchor::Right ? edge_ - width : edge_;
    setGeometry(left, y(), width, metrics.height());
}

}  // namespace bmputil
