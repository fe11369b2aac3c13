#include "panels/RQComboBox.h"

#include <QAbstractItemView>

void RQComboBox::showPopup() {
    QComboBox::showPopup();
    QAbstractItemView* list = view();
    // The standard popup puts its list inside a frame of its own, a child window of this box.
    QWidget* frame = list ? list->parentWidget() : nullptr;
    if (!frame) return;
    const double n = count();
    const double h = iconSize().height();
    const int height = static_cast<int>((n + 1.0) * 5.0 + n * h);
    list->setMinimumSize(list->width(), height);
}
