#include "panels/RGBPicker.h"

#include "drawers/DrawerHost.h"
#include "foundation/Loggin.h"
#include "panels/PageStandIn.h"

RGBPicker::RGBPicker(QWidget* parent) : PNLItem(parent) {
    Loggin::instance()(LogLevel::Info, "STUB: RGBPicker\n");
    PageStandIn::fill(this, "Color", 300);
}

void RGBPicker::setColor(QColor color) { mColor = color; }

void RGBPicker::leaveEvent(QEvent*) { DrawerHost::focusOnZonels(); }
