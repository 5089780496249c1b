#include "ui/TileGridOverlay.h"

#include <QAction>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QSettings>
#include <algorithm>
#include <cmath>

#include "ui/ImageArea.h"
#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

// Numbers are drawn only in tiles that can hold them.
constexpr QSize kSmallestNumberedTile{24, 14};

QSettings settings() {
    return QSettings("bmputil", "bmputil");
}

// The first and one past the last tile index along one side whose span [i × tile, (i + 1) × tile) meets
// [from, to).
std::pair<int, int> tilesMeeting(int from, int to, int tile, int count) {
    const int first = std::clamp(from / tile, 0, count);
    const int last = std::clamp((to + tile - 1) / tile, 0, count);
    return {first, last};
}

}  // namespace

TileGridOverlay::TileGridOverlay(ImageArea* picture, QLineEdit* cols, QLineEdit* rows, RequestViewer view,
                                 Language language)
    : QWidget(picture->parentWidget()), picture_(picture), cols_(cols), rows_(rows), view_(std::move(view)) {
    setObjectName("tileGrid");
    toggle_ = new QAction(windowText(WindowText::ShowTileGrid, language), this);
    toggle_->setObjectName("showTileGrid");
    toggle_->setCheckable(true);
    toggle_->setChecked(settings().value(kShownKey, true).toBool());
    connect(toggle_, &QAction::toggled, this, [this](bool shown) {
        settings().setValue(kShownKey, shown);
        relayout();
    });
    // Clicks pass through to the picture, whose right-click menu holds the switch.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(cols_, &QLineEdit::textChanged, this, &TileGridOverlay::relayout);
    connect(rows_, &QLineEdit::textChanged, this, &TileGridOverlay::relayout);
    connect(picture_, &ImageArea::pictureChanged, this, &TileGridOverlay::relayout);
    connect(picture_, &ImageArea::shownSizeChanged, this, &TileGridOverlay::relayout);
    relayout();
}

// The grid covers the picture and its padding; whole tiles far beyond the picture are cut off at twice its
// size, so that a mistyped count cannot make the window's scrolled area immense.
void TileGridOverlay::relayout() {
    const Picture* picture = picture_->picture();
    grid_.reset();
    scaleX_ = scaleY_ = 1.0;
    QPointF start;  // where the grid's top-left corner lies on the picture as it is shown
    if (toggle_->isChecked() && picture != nullptr && picture->kind() == PictureKind::Bitmap) {
        const RequestView view = view_();
        const SourceFacts& facts = view.facts;
        const auto grid = gridOf(view.request.cols, view.request.rows, facts.width, facts.height);
        if (const TileGrid* found = std::get_if<TileGrid>(&grid);
            found != nullptr && found->tileWidth > 0 && found->tileHeight > 0) {
            grid_ = *found;
            pictureSize_ = QSize(facts.width, facts.height);
            // The source lies over the whole picture, or over the area cut out of it.
            const PixelArea on =
                view.onShown.value_or(PixelArea{0, 0, double(picture->width()), double(picture->height())});
            // Onto the picture as it is shown, made smaller when it is fitted to the window.
            scaleX_ = facts.width > 0 ? (on.right - on.left) * picture_->scaleX() / facts.width : 1.0;
            scaleY_ = facts.height > 0 ? (on.bottom - on.top) * picture_->scaleY() / facts.height : 1.0;
            start = QPointF(on.left * picture_->scaleX(), on.top * picture_->scaleY());
        }
    }
    if (!grid_) {
        hide();
        emit laidOut();
        return;
    }
    extent_ = QSize(static_cast<int>(std::min<std::int64_t>(grid_->gridWidth(), 2 * pictureSize_.width())),
                    static_cast<int>(std::min<std::int64_t>(grid_->gridHeight(), 2 * pictureSize_.height())));
    // Rounded up, but not for the last bits of a scale's quotient: a grid as wide as the picture is as wide
    // as the picture shown.
    const QSize gridSize(static_cast<int>(std::ceil(extent_.width() * scaleX_ - 1e-6)),
                         static_cast<int>(std::ceil(extent_.height() * scaleY_ - 1e-6)));
    const QPoint corner(static_cast<int>(std::lround(start.x())), static_cast<int>(std::lround(start.y())));
    const QRect whole(picture_->pos() + corner, gridSize);
    const QRect shown(picture_->pos() + QPoint(std::max(corner.x(), 0), std::max(corner.y(), 0)),
                      whole.bottomRight());
    if (shown.isEmpty()) {
        grid_.reset();
        hide();
        emit laidOut();
        return;
    }
    origin_ = whole.topLeft() - shown.topLeft();
    setGeometry(shown);
    show();
    update();
    emit laidOut();
}

void TileGridOverlay::paintEvent(QPaintEvent* event) {
    if (!grid_) return;
    QPainter painter(this);
    QRect exposed = event->rect().translated(-origin_);
    painter.translate(origin_);
    // A grid of another source is drawn in that source's pixels; lines stay one screen pixel wide.
    if (scaleX_ != 1.0 || scaleY_ != 1.0) {
        painter.scale(scaleX_, scaleY_);
        exposed = painter.transform().inverted().mapRect(event->rect()).adjusted(-1, -1, 1, 1) &
                  QRect(QPoint(0, 0), extent_);
    }
    paintPadding(painter, exposed);
    paintLines(painter, exposed);
    painter.resetTransform();  // the numbers keep their size at any scale
    painter.translate(origin_);
    paintNumbers(painter, exposed);
}

// White as in the tiles, hatched so that it shows as padding rather than as part of the map.
void TileGridOverlay::paintPadding(QPainter& painter, const QRect& exposed) const {
    const QRect right(pictureSize_.width(), 0, extent_.width() - pictureSize_.width(), extent_.height());
    const QRect below(0, pictureSize_.height(), pictureSize_.width(),
                      extent_.height() - pictureSize_.height());
    for (const QRect& padding : {right, below}) {
        const QRect area = padding & exposed;
        if (area.isEmpty()) continue;
        painter.fillRect(area, Qt::white);
        painter.fillRect(area, QBrush(QColor(96, 96, 96, 160), Qt::BDiagPattern));
    }
}

// Lines one pixel wide, red dashes on white, so that they show on any map and apart from its own lines.
void TileGridOverlay::paintLines(QPainter& painter, const QRect& exposed) const {
    const TileGrid& grid = *grid_;
    const auto [firstCol, lastCol] =
        tilesMeeting(exposed.left(), exposed.right() + 1, grid.tileWidth, grid.cols);
    const auto [firstRow, lastRow] =
        tilesMeeting(exposed.top(), exposed.bottom() + 1, grid.tileHeight, grid.rows);
    for (const QPen& pen : {QPen(Qt::white, 0), QPen(QColor(220, 0, 0), 0, Qt::DashLine)}) {
        painter.setPen(pen);
        for (int col = std::max(firstCol, 1); col <= lastCol && col < grid.cols; ++col) {
            const int x = col * grid.tileWidth;
            painter.drawLine(x, exposed.top(), x, exposed.bottom());
        }
        for (int row = std::max(firstRow, 1); row <= lastRow && row < grid.rows; ++row) {
            const int y = row * grid.tileHeight;
            painter.drawLine(exposed.left(), y, exposed.right(), y);
        }
        painter.drawRect(QRect(QPoint(0, 0), extent_).adjusted(0, 0, -1, -1));
    }
}

// Each tile's number, as its file is named, in its top-left corner on a pale ground; `exposed` is in the
// grid's source pixels, the painter in the overlay's.
void TileGridOverlay::paintNumbers(QPainter& painter, const QRect& exposed) const {
    const TileGrid& grid = *grid_;
    if (grid.tileWidth * scaleX_ < kSmallestNumberedTile.width() ||
        grid.tileHeight * scaleY_ < kSmallestNumberedTile.height())
        return;
    const auto [firstCol, lastCol] =
        tilesMeeting(exposed.left(), exposed.right() + 1, grid.tileWidth, grid.cols);
    const auto [firstRow, lastRow] =
        tilesMeeting(exposed.top(), exposed.bottom() + 1, grid.tileHeight, grid.rows);
    painter.setPen(Qt::black);
    for (int row = firstRow; row < lastRow; ++row)
        for (int col = firstCol; col < lastCol; ++col) {
            const QString number = QString::number(std::int64_t{row} * grid.cols + col);
            const QPoint corner(static_cast<int>(std::lround(col * double(grid.tileWidth) * scaleX_)) + 2,
                                static_cast<int>(std::lround(row * double(grid.tileHeight) * scaleY_)) + 2);
            const QRect box = QRect(corner, painter.fontMetrics().size(0, number)).adjusted(-1, 0, 1, 0);
            painter.fillRect(box, QColor(255, 255, 255, 200));
            painter.drawText(box, Qt::AlignCenter, number);
        }
}

}  // namespace bmputil
