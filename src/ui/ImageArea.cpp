#include "ui/ImageArea.h"

#include <QPainter>
#include <utility>

namespace bmputil {

namespace {

// A QImage over the bitmap's rows, sharing its memory: a large map is held once.
QImage viewOf(const Bitmap& bitmap) {
    if (bitmap.empty()) return {};
    return QImage(bitmap.data(), bitmap.width(), bitmap.height(), static_cast<qsizetype>(bitmap.stride()),
                  QImage::Format_BGR888);
}

}  // namespace

std::optional<Picture> ImageArea::setPicture(Picture picture, QImage iconImage) {
    view_ = QImage();  // drop the view before the memory it looks at goes
    std::optional<Picture> previous = std::exchange(picture_, std::move(picture));
    view_ = picture_->kind() == PictureKind::Bitmap ? viewOf(picture_->bitmap()) : std::move(iconImage);
    if (picture_->width() > 0 && picture_->height() > 0) resize(picture_->width(), picture_->height());
    update();
    emit pictureChanged();
    return previous;
}

void ImageArea::paintEvent(QPaintEvent*) {
    if (!picture_) return;
    QPainter painter(this);
    if (picture_->kind() == PictureKind::Metafile) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(0, 0, picture_->width() - 1, picture_->height() - 1);
        return;
    }
    if (!view_.isNull()) painter.drawImage(0, 0, view_);
}

}  // namespace bmputil
