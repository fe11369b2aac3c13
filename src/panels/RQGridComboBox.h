#pragma once
// A combo box whose drop-down is a grid of large icons, four per row, that reports the picked cell.
//
// The owner adds one plain combo item first (its caption) and then, for each grid item, one combo
// item with the item's name and a grid cell through addItemToGrid: combo item k + 1 is grid item k.
// Picking a cell closes the grid and makes combo item (cell + 1) current, which emits the box's
// current-index-changed signal; the owner then reads getGridSelection().

#include <QComboBox>

class QIcon;
class QString;
class QTableWidget;

class RQGridComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit RQGridComboBox(QWidget* parent = nullptr);

    // Puts a cell with the item's name (as its tool tip) and icon after the last grid item.
    // Does not add anything to the combo box's own item list.
    void addItemToGrid(const QString& name, const QIcon& icon);
    // Fits the cells and the grid's fixed size to the items (at most six rows show at once).
    void adjustSize();
    // The grid item of the table's current cell; -1 without a current cell, in the spacer row,
    // or on a cell that holds no item.
    int getGridSelection() const;
    // Empties the combo box's item list and the grid.
    void clearGrid();

    // Shows the grid below the box (above it when there is no room below).
    void showPopup() override;
    void hidePopup() override;

    // The grid itself, for the owner's look (item delegate, style sheet).
    QTableWidget* table() const { return mTable; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void pickCell(int row, int column);

    QTableWidget* mTable = nullptr;
    int mColumns = 4;
    int mIconSize = 64;
    int mItemCount = 0;
    int mCellMargin = 6;
};
