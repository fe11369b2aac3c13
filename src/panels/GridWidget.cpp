#include "panels/GridWidget.h"

#include "foundation/Loggin.h"

GridWidget::GridWidget(QWidget* parent) : PNLItem(parent) { Loggin::instance()(LogLevel::Info, "STUB: GridWidget\n"); }

void GridWidget::chooseCanvasImage() { Loggin::instance()(LogLevel::Info, "STUB: GridWidget::chooseCanvasImage\n"); }
