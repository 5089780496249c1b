/*
 * Lets the user place control points on a picture, type each point's latitude and longitude, and
 * see the fit those points give. PlacingPoints holds the state, its undo stack and the fit, and
 * emits changed after edits. The dialog connects changed to refresh, which rebuilds the table
 * rows, the view's markers, the RMSE, fit and warning lines, the check map's fit and the
 * graticule. Edits from the view (click, drag, select), from table cells, from the buttons and
 * from the shortcuts all go to PlacingPoints rather than to the table. refreshing_ keeps the
 * itemChanged signals that refresh itself causes from reaching cellChanged. addCheckMap is
 * optional; it adds a map panel under the table, and a place picked on that map sets the selected
 * row's coordinates.
 */
#include "ui/PlacingDialog.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "angle/AngleUnit.h"
#include "angle/DegreesText.h"
#include "mapgen/RequestCheck.h"
#include "support/EngineTexts.h"
#include "support/NumberText.h"
#include "ui/CheckMapPanel.h"
#include "ui/RequestMarks.h"
#include "ui/WindowTexts.h"

namespace bmputil {
namespace {

// The dialog's size where the screen has room; at 1024 × 768 it fills the screen less a frame.
constexpr QSize kPreferredSize{1000, 700};

// Fixed two decimals, so 3.14159 shows as "3.14" and 2 as "2.00".
QString twoPlaces(double value) {
    return QString::number(value, 'f', 2);
}

QString pixelText(double value) {
    return QString::fromStdString(formatShortest(value));
}

// Rows added by setRowCount have no items, so fillRow fetches every cell through here; a missing
// item is made and handed to the table.
QTableWidgetItem* itemAt(QTableWidget* table, int row, int column) {
    QTableWidgetItem* item = table->item(row, column);
    if (item == nullptr) {
        item = new QTableWidgetItem;
        table->setItem(row, column, item);
    }
    return item;
}

}  // namespace

PlacingDialog::PlacingDialog(QImage picture, PlacingState start, PointFitter fitter, Language language,
                             QWidget* parent)
    : QDialog(parent), language_(language) {
    setObjectName("PlacingDialog");
    setWindowTitle(windowText(WindowText::PlacingTitle, language));
    // The starting state and the fitter move into PlacingPoints, which is a child of the dialog
    // and lives as long as it does.
    points_ = new PlacingPoints(std::move(start), std::move(fitter), this);

    auto* hint = new QLabel(windowText(WindowText::PlacingHint, language), this);
    hint->setObjectName("placingHint");
    hint->setWordWrap(true);
    view_ = new PlacingView(this);
    view_->setObjectName("placingView");
    view_->setPicture(std::move(picture));
    view_->setFocusPolicy(Qt::StrongFocus);
    // createTable and createFitLines must run before their widgets are added to sideLayout below,
    // since table_, rmse_, fitLine_ and warnings_ are only set there.
    createTable();
    auto* side = new QWidget(this);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    sideLayout->addWidget(table_, 1);
    createFitLines();
    for (QLabel* line : {rmse_, fitLine_, warnings_}) sideLayout->addWidget(line);

    auto* transformLabel = new QLabel(windowText(WindowText::TransformCaption, language), side);
    transform_ = new QComboBox(side);
    transform_->setObjectName("transformChoice");
    // The combo's items follow kFitChoices in order; the handler at 593 and the lookup in refresh
    // both rely on index i meaning kFitChoices[i].
    for (const std::optional<FitKind>& kind : kFitChoices) transform_->addItem(fitKindName(kind, language));
    transformLabel->setBuddy(transform_);
    auto* choices = new QHBoxLayout;
    choices->addWidget(transformLabel);
    choices->addWidget(transform_, 1);
    sideLayout->addLayout(choices);

    const auto button = [&](const char* name, WindowText text) {
        auto* made = new QPushButton(windowText(text, language), side);
        made->setObjectName(name);
        // With auto-default off, Enter does not press a side button that has focus, so finishing a
        // cell edit cannot delete or clear points.
        made->setAutoDefault(false);
        return made;
    };
    delete_ = button("btnDeletePoint", WindowText::DeletePoint);
    QPushButton* clear = button("btnClearPoints", WindowText::ClearPoints);
    QPushButton* undo = button("btnUndo", WindowText::UndoStep);
    QPushButton* redo = button("btnRedo", WindowText::RedoStep);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* each : {delete_, clear, undo, redo}) buttons->addWidget(each);
    buttons->addStretch(1);
    sideLayout->addLayout(buttons);

    // Under the picture, the position the pointer is over, to a tenth of a pixel, to read a position off.
    auto* pictureSide = new QWidget(this);
    auto* pictureLayout = new QVBoxLayout(pictureSide);
    pictureLayout->setContentsMargins(0, 0, 0, 0);
    pictureLayout->addWidget(view_, 1);
    auto* cursorLine = new QLabel(pictureSide);
    cursorLine->setObjectName("cursorLine");
    pictureLayout->addWidget(cursorLine);
    connect(view_, &PlacingView::cursorMoved, cursorLine, [this, cursorLine](QPointF pixel) {
        cursorLine->setText(windowText(WindowText::PointerAt, language_)
                                .arg(QString::number(pixel.x(), 'f', 1), QString::number(pixel.y(), 'f', 1)));
    });
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(pictureSide);
    // side_ holds the table panel now and the check map panel if addCheckMap is called later.
    side_ = new QSplitter(Qt::Vertical, this);
    side_->addWidget(side);
    splitter->addWidget(side_);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    auto* box = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    box->setObjectName("placingButtons");
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(hint);
    layout->addWidget(splitter, 1);
    layout->addWidget(box);

    QUndoStack* stack = points_->undoStack();
    // The stack only signals when canUndo or canRedo changes, so the buttons start disabled here
    // to match a stack with no steps yet.
    undo->setEnabled(false);
    redo->setEnabled(false);
    connect(stack, &QUndoStack::canUndoChanged, undo, &QPushButton::setEnabled);
    connect(stack, &QUndoStack::canRedoChanged, redo, &QPushButton::setEnabled);
    connect(undo, &QPushButton::clicked, stack, &QUndoStack::undo);
    connect(redo, &QPushButton::clicked, stack, &QUndoStack::redo);
    // The actions belong to the dialog, so their shortcuts work wherever focus is inside it, not
    // only over the picture or the table.
    const auto shortcut = [this](QList<QKeySequence> keys, auto slot) {
        auto* action = new QAction(this);
        action->setShortcuts(keys);
        connect(action, &QAction::triggered, this, slot);
        addAction(action);
        return action;
    };
    shortcut({QKeySequence::Undo}, [stack] { stack->undo(); });
    // Redo answers to both Ctrl+Shift+Z and Ctrl+Y.
    shortcut({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)},
             [stack] { stack->redo(); });
    // Delete, where no edit box takes the key for itself.
    shortcut({QKeySequence::Delete}, [this] { deleteSelected(); });
    connect(delete_, &QPushButton::clicked, this, &PlacingDialog::deleteSelected);
    connect(clear, &QPushButton::clicked, points_, &PlacingPoints::clear);
    // activated comes only from the user, so refresh setting the index at 713 does not call
    // setKind again.
    connect(transform_, &QComboBox::activated, this,
            [this](int index) { points_->setKind(kFitChoices[static_cast<std::size_t>(index)]); });
    connect(box, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(box, &QDialogButtonBox::rejected, this, &QDialog::reject);

    connect(points_, &PlacingPoints::changed, this, &PlacingDialog::refresh);
    connect(view_, &PlacingView::pointPlaced, this, &PlacingDialog::placed);
    // The view reports the index as an int; PlacingPoints takes it as a size_t.
    connect(view_, &PlacingView::pointMoved, this,
            [this](int index, QPointF pixel) { points_->move(static_cast<std::size_t>(index), pixel); });
    connect(view_, &PlacingView::pointSelected, this, &PlacingDialog::select);
    connect(table_, &QTableWidget::itemChanged, this, &PlacingDialog::cellChanged);
    // The view's highlight and the Delete button follow the table's selection, which is the one
    // record of which point is chosen.
    connect(table_, &QTableWidget::itemSelectionChanged, this, [this] {
        view_->setSelected(selectedRow());
        delete_->setEnabled(selectedRow() >= 0);
    });
    setTabOrder(view_, table_);
    setTabOrder(table_, transform_);
    // refresh fills the table from the starting state. Delete starts disabled because no row is
    // selected yet and the selection signal has not fired.
    refresh();
    delete_->setEnabled(false);

    // Without a screen the preferred size is used as the room. Otherwise 24 × 48 pixels are kept
    // for the frame, so an available 1024 × 728 gives 1000 × 680.
    const QSize room = screen() != nullptr ? screen()->availableSize() : kPreferredSize;
    resize(kPreferredSize.boundedTo(room - QSize(24, 48)));
    // At a width of 1000 the picture gets 450 pixels and the table side 550.
    splitter->setSizes({width() * 9 / 20, width() * 11 / 20});  // the table's columns all in view
    // Fitting runs after the resize, so the picture is scaled to the dialog's final size.
    view_->fitToView();
}

void PlacingDialog::createTable() {
    // kLeftOut is the last column, so there is one column for each index up to it, headed in the
    // order of the labels below.
    table_ = new QTableWidget(0, kLeftOut + 1, this);
    table_->setObjectName("pointTable");
    table_->setHorizontalHeaderLabels(
        {windowText(WindowText::PointNumberHeader, language_),
         windowText(WindowText::PointUseHeader, language_), windowText(WindowText::PixelXHeader, language_),
         windowText(WindowText::PixelYHeader, language_), windowText(WindowText::LatitudeHeader, language_),
         windowText(WindowText::LongitudeHeader, language_),
         windowText(WindowText::ResidualPixelsHeader, language_),
         windowText(WindowText::ResidualMetresHeader, language_),
         windowText(WindowText::LeftOutHeader, language_)});
    table_->verticalHeader()->hide();
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    // AnyKeyPressed lets typing start an edit of the current cell, so after a click on the picture
    // the latitude can be typed at once.
    table_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                            QAbstractItemView::AnyKeyPressed);
    table_->setTabKeyNavigation(false);  // Tab goes on to the next control; the arrows move in the table
    table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    table_->horizontalHeader()->setStretchLastSection(true);
}

void PlacingDialog::createFitLines() {
    // Plain text, so fit reasons and warnings show exactly as worded.
    const auto line = [this](const char* name) {
        auto* label = new QLabel(this);
        label->setObjectName(name);
        label->setWordWrap(true);
        label->setTextFormat(Qt::PlainText);
        return label;
    };
    rmse_ = line("rmseLine");
    fitLine_ = line("fitLine");
    warnings_ = line("pointWarnings");
    QPalette warning = warnings_->palette();
    // The warnings line is drawn in a dark orange.
    warning.setColor(QPalette::WindowText, QColor(0xb0, 0x30, 0x00));
    warnings_->setPalette(warning);
}

void PlacingDialog::addCheckMap(const Bitmap& picture, const QString& source, TileFileChooser chooseFile) {
    checkMap_ = new CheckMapPanel(picture, source, language_, std::move(chooseFile), side_);
    checkMap_->setObjectName("checkMapPanel");
    side_->addWidget(checkMap_);
    // The table keeps most of the height until a map is asked for; the splitter's handle gives it more.
    side_->setStretchFactor(0, 3);
    side_->setStretchFactor(1, 2);
    const int height = side_->height();
    side_->setSizes({height * 3 / 5, height * 2 / 5});
    // A place picked on the map goes, in degrees text, into the selected row's latitude and
    // longitude; with no row selected the pick is dropped.
    connect(checkMap_, &CheckMapPanel::placePicked, this, [this](double latitude, double longitude) {
        const int row = selectedRow();
        if (row < 0) return;
        points_->setCoordinates(static_cast<std::size_t>(row), QString::fromStdString(degreesText(latitude)),
                                QString::fromStdString(degreesText(longitude)));
    });
    // The panel starts with the current fit; refresh keeps it up to date after that.
    checkMap_->setFit(points_->fit().fit);
}

void PlacingDialog::setSnapper(PlacingView::Snapper snapper) {
    view_->setSnapper(std::move(snapper));
}

// The table, the lines below it and the view, from the points and their fit.
void PlacingDialog::refresh() {
    const PlacingState& state = points_->state();
    const PlacingFit& placing = points_->fit();
    // Filling cells emits itemChanged; with refreshing_ set, cellChanged ignores those signals, so
    // rebuilding the table writes nothing back to the points.
    refreshing_ = true;
    // The selection is read before setRowCount, because dropping rows can drop it.
    const int selected = selectedRow();
    table_->setRowCount(static_cast<int>(state.points.size()));
    for (int row = 0; row < table_->rowCount(); ++row) fillRow(row);
    refreshing_ = false;
    std::vector<ViewPoint> shown;
    // Markers are numbered from 1 like the table's first column, and carry whether each point is
    // used and whether the fit doubts it.
    for (std::size_t i = 0; i < state.points.size(); ++i)
        shown.push_back(
            {state.points[i].pixel, QString::number(i + 1), state.points[i].enabled, placing.doubted(i)});
    view_->setPoints(std::move(shown));
    // After a removal the highlight moves to the last row if the old one is gone. With no rows, or
    // no selection, it is -1.
    view_->setSelected(std::min(selected, table_->rowCount() - 1));

    // The RMSE line is cleared first, so with no fit it shows nothing from an earlier one.
    rmse_->clear();
    QStringList warnings;
    if (placing.fit) {
        const PointFit& fit = *placing.fit;
        rmse_->setText(windowText(WindowText::PointsRmse, language_)
                           .arg(twoPlaces(fit.rmsePixels), twoPlaces(fit.rmseMetres)));
        fitLine_->setText(
            windowText(WindowText::FitInUse, language_)
                .arg(fitKindName(fit.kind, language_), QString::fromStdString(fit.reason.in(language_))));
        for (const LocalizedText& warning : fit.warnings)
            warnings << QString::fromStdString(warning.in(language_));
    } else if (placing.refusal) {
        fitLine_->setText(windowText(WindowText::NoFit, language_)
                              .arg(QString::fromStdString(placing.refusal->in(language_))));
    }
    // The warnings go one per line, and the label is hidden when there are none.
    warnings_->setText(warnings.join('\n'));
    if (checkMap_ != nullptr) checkMap_->setFit(placing.fit);
    warnings_->setVisible(!warnings.isEmpty());
    // The combo shows the state's kind by its position in kFitChoices.
    const auto chosen = std::find(std::begin(kFitChoices), std::end(kFitChoices), state.kind);
    transform_->setCurrentIndex(static_cast<int>(chosen - std::begin(kFitChoices)));
    // The fit's lines of latitude and longitude over the picture, asked for again with each fit.
    if (placing.fit)
        view_->setGraticuleSource(graticuleSourceOf(*placing.fit));
    else
        view_->setGraticuleSource({});
}

// One row of the table: the point as typed, each coordinate's reading and warnings as a corner box shows
// them, and its residuals; a point the others contradict is marked in the warning colour.
void PlacingDialog::fillRow(int row) {
    const auto place = static_cast<std::size_t>(row);
    const PlacedPoint& point = points_->state().points[place];
    const PlacingFit& placing = points_->fit();
    QTableWidgetItem* number = itemAt(table_, row, kNumber);
    number->setText(QString::number(row + 1));
    // The number cell can be selected but not edited.
    number->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    const bool doubted = placing.doubted(place);
    // The background colour that marks a doubted row.
    const QBrush marked = doubted ? QBrush(QColor(0xff, 0xd0, 0xb0)) : QBrush();
    QTableWidgetItem* use = itemAt(table_, row, kUse);
    // The use cell is a check box only; clicking it reaches cellChanged as a change of the kUse
    // column.
    use->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    use->setCheckState(point.enabled ? Qt::Checked : Qt::Unchecked);
    const Qt::ItemFlags editable = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
    itemAt(table_, row, kX)->setText(pixelText(point.pixel.x()));
    itemAt(table_, row, kY)->setText(pixelText(point.pixel.y()));
    // Warnings name the point by its 1-based number, so row 2 is point "3".
    const std::string pointNumber = std::to_string(row + 1);
    const std::pair<int, const QString*> coordinates[] = {{kLatitude, &point.latitude},
                                                          {kLongitude, &point.longitude}};
    for (const auto& [column, text] : coordinates) {
        QTableWidgetItem* item = itemAt(table_, row, column);
        item->setText(*text);
        QString tip;
        QIcon mark;
        // An empty coordinate gets no tooltip and no icon; both are still set below, so a cleared
        // text loses an earlier warning.
        if (!text->trimmed().isEmpty()) {
            const std::string typed = text->trimmed().toStdString();
            // The tooltip starts with how the typed text reads as degrees, as a corner box would
            // show it.
            tip = cornerTooltip(DmsToDegrees(typed.c_str()), language_);
            const bool latitude = column == kLatitude;
            const std::vector<LocalizedText> warnings = checkCoordinateText(
                typed, latitude,
                engineText(latitude ? EngineText::PointLatitude : EngineText::PointLongitude, {pointNumber}));
            for (const LocalizedText& warning : warnings)
                tip += '\n' + QString::fromStdString(warning.in(language_));
            if (!warnings.empty()) mark = QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        }
        item->setToolTip(tip);
        item->setIcon(mark);
    }
    // Pixel and coordinate cells are the only editable ones; the residual cells stay read only.
    for (int column : {kX, kY, kLatitude, kLongitude}) itemAt(table_, row, column)->setFlags(editable);
    // A point without a residual shows blank residual cells; a left-out value that is absent shows
    // blank as well.
    const PointResidual* residual = placing.residualOf(place);
    const auto figure = [](std::optional<double> value) { return value ? twoPlaces(*value) : QString(); };
    itemAt(table_, row, kResidualPixels)->setText(residual ? twoPlaces(residual->pixels) : QString());
    itemAt(table_, row, kResidualMetres)->setText(residual ? twoPlaces(residual->metres) : QString());
    itemAt(table_, row, kLeftOut)->setText(residual ? figure(residual->leftOutPixels) : QString());
    for (int column : {kResidualPixels, kResidualMetres, kLeftOut})
        itemAt(table_, row, column)->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    // The mark colours every cell of the row, or clears them when the point is no longer doubted.
    for (int column = kNumber; column <= kLeftOut; ++column)
        itemAt(table_, row, column)->setBackground(marked);
    QString doubt;
    // warnings[k] goes with suspects[k]. placing.places turns the suspect's index in the fit into
    // a table row. If more than one suspect matches this row, the last one's warning becomes the
    // number's tooltip.
    if (doubted) {
        const std::vector<std::size_t>& suspects = placing.fit->suspects;
        for (std::size_t k = 0; k < suspects.size() && k < placing.fit->warnings.size(); ++k)
            if (placing.places[suspects[k]] == place)
                doubt = QString::fromStdString(placing.fit->warnings[k].in(language_));
    }
    number->setToolTip(doubt);
}

// A cell typed in or a check box clicked: one change of the points.
void PlacingDialog::cellChanged(QTableWidgetItem* item) {
    // Changes made by refresh itself are not edits.
    if (refreshing_) return;
    const auto place = static_cast<std::size_t>(item->row());
    // A row beyond the points is ignored.
    if (place >= points_->state().points.size()) return;
    const PlacedPoint& point = points_->state().points[place];
    bool ok = false;
    switch (item->column()) {
        case kUse:
            points_->setEnabled(place, item->checkState() == Qt::Checked);
            break;
        case kX:
        case kY: {
            // Text that does not read as a number moves nothing; the refresh below then puts the
            // old value back.
            const double value = item->text().trimmed().toDouble(&ok);
            QPointF pixel = point.pixel;
            (item->column() == kX ? pixel.rx() : pixel.ry()) = value;
            if (ok) points_->move(place, pixel);
            break;
        }
        case kLatitude:
            points_->setLatitude(place, item->text());
            break;
        case kLongitude:
            points_->setLongitude(place, item->text());
            break;
        default:
            break;
    }
    refresh();  // a text that was refused shows as it was
}

// A click on the picture: a new point, selected, its latitude ready to type.
void PlacingDialog::placed(QPointF pixel) {
    // add gives the new point's index, which is its row; editItem opens the latitude cell for
    // typing.
    const int row = static_cast<int>(points_->add(pixel));
    select(row);
    table_->setFocus();
    table_->editItem(table_->item(row, kLatitude));
}

void PlacingDialog::select(int row) {
    // Rows outside the table are ignored, so a stale index from the view does nothing.
    if (row < 0 || row >= table_->rowCount()) return;
    table_->setCurrentCell(row, kLatitude);  // selects the row, the latitude current in it
}

int PlacingDialog::selectedRow() const {
    const QList<QTableWidgetSelectionRange> ranges = table_->selectedRanges();
    // Selection is single-row, so the first range's top row is the selected row; with nothing
    // selected it is -1.
    return ranges.isEmpty() ? -1 : ranges.first().topRow();
}

void PlacingDialog::deleteSelected() {
    const int row = selectedRow();
    if (row < 0) return;
    points_->remove(static_cast<std::size_t>(row));
    // The row that took the removed point's place is selected, or the new last row. With five
    // rows, removing row 4 leaves four rows, and min(4, 3) selects row 3.
    if (table_->rowCount() > 0) select(std::min(row, table_->rowCount() - 1));
}

}  // namespace bmputil
