#pragma once
// A one-line caption that sizes itself to its text and keeps one edge in place: a right-aligned caption
// grows and shrinks to the left, a left-aligned one to the right.

#include <QLabel>

namespace bmputil {

class AutoLabel : public QLabel {
    Q_OBJECT
  public:
    enum class Anchor { Left, Right };

    // `edge` is the x of the kept edge (the left edge, or one past the right edge) in the parent.
    AutoLabel(const QString& text, Anchor anchor, int edge, int top, QWidget* parent);

    // Replaces the text and refits the size; a change of font refits as well.
    void setCaption(const QString& text);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void fit();

    Anchor anchor_;
    int edge_;
};

}  // namespace bmputil
