#pragma once
// Item delegate of the icon tables (the sample picker, the texture palette): the item's own
// background brush, no selection highlight, and a 2-pixel black frame just inside the cell of
// the selected item.

#include <QStyledItemDelegate>

class BackgroundDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
