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

// `image` made `size`, each shown pixel a mean of the pixels under it. A picture many times larger is
// first thinned to twice that size, so that the cost follows the size shown rather than the picture's.
QImage scaledDown(const QImage& image, const QSize& size) {
    QImage source = image;
    if (image.width() > 4 * size.width() && image.height() > 4 * size.height())
        source = image.scaled(2 * size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return source.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

std::optional<Picture> ImageArea::setPicture(Picture picture, QImage iconImage) {
    view_ = scaled_ = QImage();  // drop the views before the memory they look at goes
    std::optional<Picture> previous = std::exchange(picture_, std::move(picture));
    view_ = picture_->kind() == PictureKind::Bitmap ? viewOf(picture_->bitmap()) : std::move(iconImage);
    takeShownSize();
    update();
    emit pictureChanged();
    return previous;
}

std::optional<Picture> ImageArea::clearPicture(QSize size) {
    view_ = scaled_ = QImage();
    std::optional<Picture> previous = std::exchange(picture_, std::nullopt);
    resize(size);
    update();
    emit pictureChanged();
    return previous;
}

void ImageArea::setFitBox(std::optional<QSize> box) {
    if (box == fitBox_) return;
    const QSize before = shownSize();
    fitBox_ = box;
    if (shownSize() == before) return;
    takeShownSize();
    update();
    emit shownSizeChanged();
}

// The natural size, or within the fit box with the sides in their proportion (at least a pixel each).
QSize ImageArea::shownSize() const {
    if (!picture_) return {};
    const QSize natural(picture_->width(), picture_->height());
    if (!fitBox_ || natural.isEmpty() || fitBox_->isEmpty()) return natural;
    if (natural.width() <= fitBox_->width() && natural.height() <= fitBox_->height()) return natural;
    const QSize fitted = natural.scaled(*fitBox_, Qt::KeepAspectRatio);
    return fitted.expandedTo(QSize(1, 1));
}

double ImageArea::scaleX() const {
    return picture_ && picture_->width() > 0 ? double(shownSize().width()) / picture_->width() : 1.0;
}

double ImageArea::scaleY() const {
    return picture_ && picture_->height() > 0 ? double(shownSize().height()) / picture_->height() : 1.0;
}

void ImageArea::takeShownSize() {
    const QSize size = shownSize();
    if (size.width() > 0 && size.height() > 0) resize(size);
}

void ImageArea::paintEvent(QPaintEvent*) {
    if (!picture_) return;
    QPainter painter(this);
    const QSize shown = shownSize();
    if (picture_->kind() == PictureKind::Metafile) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawRect(0, 0, shown.width() - 1, shown.height() - 1);
        return;
    }
    if (view_.isNull()) return;
    if (shown == view_.size()) {
        scaled_ = QImage();
        painter.drawImage(0, 0, view_);
        return;
    }
    if (scaled_.size() != shown) scaled_ = scaledDown(view_, shown);
    painter.drawImage(0, 0, scaled_);
}

}  // namespace bmputil
