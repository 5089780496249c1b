#pragma once
// A picture area: shows one picture from the top-left corner, never centred, and takes the size it shows
// the picture at: its natural size, or, with a box to fit into, a picture larger than the box made smaller
// (its sides in their proportion) until it fits.

#include <QImage>
#include <QSize>
#include <QWidget>
#include <optional>

#include "picture/Picture.h"

namespace bmputil {

class ImageArea : public QWidget {
    Q_OBJECT
  public:
    using QWidget::QWidget;

    // Shows `picture` in place of the one before, which it hands back (nothing before the first). A bitmap
    // is drawn straight from its own pixel memory; an icon is drawn from `iconImage` (Qt's reading of the
    // same file); a metafile as a frame of its size.
    std::optional<Picture> setPicture(Picture picture, QImage iconImage = {});

    // Shows no picture any more, at `size`; hands back the picture shown before.
    std::optional<Picture> clearPicture(QSize size);

    // The picture shown, or nullptr before the first one.
    const Picture* picture() const { return picture_ ? &*picture_ : nullptr; }

    // What is shown, for tests: a view over the bitmap's memory, or the icon image, at its natural size.
    const QImage& view() const { return view_; }

    // Fits pictures larger than `box` into it from now on; nothing: shows them at their natural size.
    void setFitBox(std::optional<QSize> box);
    // The shown size over the natural size along each side: 1 at the natural size.
    double scaleX() const;
    double scaleY() const;

  signals:
    // A new picture is shown (its size may be that of the one before).
    void pictureChanged();
    // The picture is shown at another size (a fit box came, went or changed).
    void shownSizeChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QSize shownSize() const;
    void takeShownSize();

    std::optional<Picture> picture_;
    QImage view_;
    std::optional<QSize> fitBox_;
    QImage scaled_;  // the view at the shown size, made when first painted there
};

}  // namespace bmputil
