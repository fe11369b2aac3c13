/*
 * Paints a cell in layers: the background brush, the standard item drawing, then the selection
 * frame on top, so neither of the others can cover it.
 */
#include "panels/BackgroundDelegate.h"

#include <QBrush>
#include <QPainter>
#include <QPen>

void BackgroundDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QVariant background = index.data(Qt::BackgroundRole);
    if (background.canConvert<QBrush>()) painter->fillRect(option.rect, background.value<QBrush>());

    // The flag is cleared on a copy only; option keeps it for the frame test below.
    QStyleOptionViewItem plain(option);
    plain.state &= ~QStyle::State_Selected;
    QStyledItemDelegate::paint(painter, plain, index);

    if (option.state & QStyle::State_Selected) {
        painter->save();
        QPen pen(Qt::black, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin);
        painter->setPen(pen);
        painter->setBrush(Qt::NoBrush);
        // The pen straddles its path: inset by half its width, the frame lies inside the cell.
        painter->drawRect(QRectF(option.rect).adjusted(1.0, 1.0, -1.0, -1.0));
        painter->restore();
    }
}
