#include "panels/RenderOptions.h"

RenderOptions::RenderOptions(QWidget* parent) : QWidget(parent) {}

void RenderOptions::setDrawer(int) {}

void RenderOptions::updateGUI() {}
