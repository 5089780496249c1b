#include "ui/TileGridOverlay.h"

#include <QAction>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QSettings>
#include <algorithm>

#include "mapgen/RunSetup.h"
#include "ui/ImageArea.h"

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

TileGridOverlay::TileGridOverlay(ImageArea* picture, QLineEdit* cols, QLineEdit* rows, Language language)
    : QWidget(picture->parentWidget()), picture_(picture), cols_(cols), rows_(rows) {
    setObjectName("tileGrid");
    const LocalizedText caption{"タイルの区切りを表示", "Show Tile Grid"};
    toggle_ = new QAction(QString::fromStdString(caption.in(language)), this);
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
    relayout();
}

// The grid covers the picture and its padding; whole tiles far beyond the picture are cut off at twice its
// size, so that a mistyped count cannot make the window's scrolled area immense.
void TileGridOverlay::relayout() {
    const Picture* picture = picture_->picture();
    grid_.reset();
    if (toggle_->isChecked() && picture != nullptr && picture->kind() == PictureKind::Bitmap) {
        GenerationRequest counts;
        counts.colText = cols_->text().toStdString();
        counts.rowText = rows_->text().toStdString();
        pictureSize_ = QSize(picture->width(), picture->height());
        grid_ = usableGrid(counts, picture->width(), picture->height());
        if (grid_ && (grid_->tileWidth <= 0 || grid_->tileHeight <= 0)) grid_.reset();
    }
    if (!grid_) {
        hide();
        emit laidOut();
        return;
    }
    const QSize gridSize(
        static_cast<int>(std::min<std::int64_t>(grid_->gridWidth(), 2 * pictureSize_.width())),
        static_cast<int>(std::min<std::int64_t>(grid_->gridHeight(), 2 * pictureSize_.height())));
    setGeometry(QRect(picture_->pos(), gridSize));
    show();
    update();
    emit laidOut();
}

void TileGridOverlay::paintEvent(QPaintEvent* event) {
    if (!grid_) return;
    QPainter painter(this);
    const QRect exposed = event->rect();
    paintPadding(painter, exposed);
    paintLines(painter, exposed);
    paintNumbers(painter, exposed);
}

// White as in the tiles, hatched so that it shows as padding rather than as part of the map.
void TileGridOverlay::paintPadding(QPainter& painter, const QRect& exposed) const {
    const QRect right(pictureSize_.width(), 0, width() - pictureSize_.width(), height());
    const QRect below(0, pictureSize_.height(), pictureSize_.width(), height() - pictureSize_.height());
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
        painter.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}

// Each tile's number, as its file is named, in its top-left corner on a pale ground.
void TileGridOverlay::paintNumbers(QPainter& painter, const QRect& exposed) const {
    const TileGrid& grid = *grid_;
    if (grid.tileWidth < kSmallestNumberedTile.width() || grid.tileHeight < kSmallestNumberedTile.height())
        return;
    const auto [firstCol, lastCol] =
        tilesMeeting(exposed.left(), exposed.right() + 1, grid.tileWidth, grid.cols);
    const auto [firstRow, lastRow] =
        tilesMeeting(exposed.top(), exposed.bottom() + 1, grid.tileHeight, grid.rows);
    painter.setPen(Qt::black);
    for (int row = firstRow; row < lastRow; ++row)
        for (int col = firstCol; col < lastCol; ++col) {
            const QString number = QString::number(std::int64_t{row} * grid.cols + col);
            const QPoint corner(col * grid.tileWidth + 2, row * grid.tileHeight + 2);
            const QRect box = QRect(corner, painter.fontMetrics().size(0, number)).adjusted(-1, 0, 1, 0);
            painter.fillRect(box, QColor(255, 255, 255, 200));
            painter.drawText(box, Qt::AlignCenter, number);
        }
}

}  // namespace bmputil
