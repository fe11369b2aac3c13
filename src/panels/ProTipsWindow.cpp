#include "panels/ProTipsWindow.h"

#include "foundation/Loggin.h"

ProTipsWindow::ProTipsWindow(QWidget* parent) : QWidget(parent, Qt::Window) { Loggin::instance()(LogLevel::Info, "STUB: ProTipsWindow\n"); }

void ProTipsWindow::update(float) {}
