#pragma once
// A picture area: shows one picture at its natural size from the top-left corner, neither stretched nor
// centred, and takes the picture's size when it has one.

#include <QImage>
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

    // The picture shown, or nullptr before the first one.
    const Picture* picture() const { return picture_ ? &*picture_ : nullptr; }

    // What is on screen, for tests: a view over the bitmap's memory, or the icon image.
    const QImage& view() const { return view_; }

  signals:
    // A new picture is shown (its size may be that of the one before).
    void pictureChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    std::optional<Picture> picture_;
    QImage view_;
};

}  // namespace bmputil
