#include "panels/RGBPicker.h"

#include "foundation/Loggin.h"

RGBPicker::RGBPicker(QWidget* parent) : PNLItem(parent) { Loggin::instance()(LogLevel::Info, "STUB: RGBPicker\n"); }

void RGBPicker::setColor(QColor) {}
