#include "panels/GridWidget.h"

#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "panels/PageStandIn.h"

GridWidget::GridWidget(QWidget* parent) : PNLItem(parent) {
    Loggin::instance()(LogLevel::Info, "STUB: GridWidget\n");
    PageStandIn::fill(this, "Document", 400);
}

void GridWidget::chooseCanvasImage() { Loggin::instance()(LogLevel::Info, "STUB: GridWidget::chooseCanvasImage\n"); }

void GridWidget::leaveEvent(QEvent*) {
    for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) child->clearFocus();
    DrawerHost::focusOnZonels();
}
