#include "panels/RQGridComboBox.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QPalette>
#include <QScreen>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>

namespace {

int rowsFor(int items, int columns) { return (items + columns - 1) / columns; }

}  // namespace

RQGridComboBox::RQGridComboBox(QWidget* parent) : QComboBox(parent) {
    // The grid is this box's own popup window: QComboBox::setView would give the table the box's
    // model, which a QTableWidget does not accept.
    mTable = new QTableWidget(5, mColumns, this);
    mTable->setWindowFlags(Qt::Popup);
    mTable->setAttribute(Qt::WA_NoMouseReplay);  // the click that closes the grid does not reopen it
    mTable->horizontalHeader()->hide();
    mTable->verticalHeader()->hide();
    mTable->horizontalHeader()->setMinimumSectionSize(0);
    mTable->verticalHeader()->setMinimumSectionSize(0);
    mTable->setSelectionMode(QAbstractItemView::SingleSelection);
    mTable->setSelectionBehavior(QAbstractItemView::SelectItems);
    mTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    mTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mTable->setColumnWidth(0, 10);
    mTable->setRowHeight(0, 1);
    mTable->setIconSize(QSize(mIconSize, mIconSize));
    for (int column = 0; column < mColumns; ++column) mTable->setItem(0, column, new QTableWidgetItem());
    mTable->installEventFilter(this);
    connect(mTable, &QTableWidget::cellClicked, this, &RQGridComboBox::pickCell);
    // As in the lists and menus, the cell under the pointer is the highlighted one, which Return
    // picks; the arrow keys move on from it.
    mTable->setMouseTracking(true);
    mTable->viewport()->setMouseTracking(true);
    connect(mTable, &QTableWidget::cellEntered, this, [this](int row, int column) {
        const int index = (row - 1) * mColumns + column;
        if (row >= 1 && index < mItemCount && mTable->isVisible()) mTable->setCurrentCell(row, column);
    });
}

void RQGridComboBox::addItemToGrid(const QString& name, const QIcon& icon) {
    const int k = mItemCount++;
    mTable->setRowCount(rowsFor(mItemCount, mColumns) + 2);
    const int row = k / mColumns + 1;
    const int column = k % mColumns;
    QTableWidgetItem* cell = mTable->item(row, column);
    if (!cell) {
        cell = new QTableWidgetItem();
        mTable->setItem(row, column, cell);
    }
    cell->setData(Qt::ToolTipRole, name);
    cell->setData(Qt::DecorationRole, icon);
    adjustSize();
}

void RQGridComboBox::adjustSize() {
    const int cell = mIconSize + 2 * mCellMargin;
    for (int column = 0; column < mTable->columnCount(); ++column) mTable->setColumnWidth(column, cell);
    const int lastRow = mTable->rowCount() - 1;
    for (int row = 1; row <= lastRow; ++row) mTable->setRowHeight(row, cell);
    if (lastRow >= 1) mTable->setRowHeight(lastRow, 0);
    mTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);

    const int rows = rowsFor(mItemCount, mColumns);
    const bool scrolls = rows > 6;
    mTable->setVerticalScrollBarPolicy(scrolls ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const QSize size((cell + 2) * mColumns + (scrolls ? 16 : 0), cell * std::min(rows, 6) + 12);
    mTable->setMinimumSize(size);
    mTable->setMaximumSize(size);
}

int RQGridComboBox::getGridSelection() const {
    const int row = mTable->currentRow();
    const int column = mTable->currentColumn();
    if (row < 1 || column < 0) return -1;
    const int index = (row - 1) * mColumns + column;
    // Cells past the last item (the trailing row, the rest of the last row) hold nothing to pick.
    return index < mItemCount ? index : -1;
}

void RQGridComboBox::clearGrid() {
    clear();
    mItemCount = 0;
    // Keep the spacer row; empty the item cells so a smaller refill shows no stale icons.
    mTable->setRowCount(1);
    mTable->setRowCount(2);
    adjustSize();
}

void RQGridComboBox::showPopup() {
    // Style sheets pass over a frame inside a combo box (they take it for the box's own list
    // frame): the grid shows its highlighted cell in the box's highlight colours.
    QPalette colours = mTable->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
            colours.setColor(group, role, palette().color(group, role));
    mTable->setPalette(colours);
    mTable->resize(mTable->minimumSize());
    const QRect box(mapToGlobal(QPoint(0, 0)), size());
    QPoint at = box.bottomLeft() + QPoint(0, 1);
    if (const QScreen* screen = this->screen()) {
        const QRect room = screen->availableGeometry();
        if (at.y() + mTable->height() > room.bottom() && box.top() - mTable->height() >= room.top())
            at.setY(box.top() - mTable->height());
        at.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - mTable->width())));
    }
    mTable->move(at);
    mTable->show();
    mTable->setFocus(Qt::PopupFocusReason);
}

void RQGridComboBox::hidePopup() {
    mTable->hide();
    QComboBox::hidePopup();
}

bool RQGridComboBox::eventFilter(QObject* watched, QEvent* event) {
    if (watched == mTable && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Escape) {
            hidePopup();
            return true;
        }
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            pickCell(mTable->currentRow(), mTable->currentColumn());
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void RQGridComboBox::pickCell(int row, int column) {
    if (mTable->currentRow() != row || mTable->currentColumn() != column) mTable->setCurrentCell(row, column);
    const int selection = getGridSelection();
    if (selection < 0) return;  // the spacer row or an empty cell: nothing picked, the grid stays open
    hidePopup();
    setCurrentIndex(selection + 1);
}
