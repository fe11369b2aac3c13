/*
 * Gives a settings panel a GL surface whose content comes from the panel's display mode. Each
 * paint finds the panel, passes the surface size to its drawer and lets that drawer draw. Mouse
 * events are refused here so that Qt offers them to the parent widget.
 */
#include "foundation/GLIncludes.h"

#include "drawers/DrawerGLWidget.h"

#include "drawers/ZonelDrawer.h"
#include "drawers/ZonelDrawerWidget.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilGL.h"

#include <QMouseEvent>

DrawerGLWidget::DrawerGLWidget(ZonelDrawerWidget* panel, QWidget* parent)
    : QOpenGLWidget(parent ? parent : panel), mPanel(panel) {}

DrawerGLWidget::DrawerGLWidget(QWidget* parent) : QOpenGLWidget(parent) {}

ZonelDrawerWidget* DrawerGLWidget::panel() const {
    if (mPanel) return mPanel;
    // Searched again on each call while no panel is set, so the widget may be reparented after
    // construction.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* p = dynamic_cast<ZonelDrawerWidget*>(w)) return p;
    return nullptr;
}

void DrawerGLWidget::initializeGL() {
    const Util::AlertsWait alertsWait;
    Util::initGLEW();
}

void DrawerGLWidget::paintGL() {
    const Util::AlertsWait alertsWait;
    ZonelDrawerWidget* owner = panel();
    if (!owner || !owner->drawer) return;
    const qreal ratio = devicePixelRatioF();
    // Sizes go out in device pixels, 300 by 200 at ratio 2 being 600 by 400, and before the
    // drawing that depends on them.
    owner->drawer->setGLViewportSize(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    owner->drawer->drawInterfaceGL();
}

// Ignored mouse events travel on to the panel, which hands them to the mode.
void DrawerGLWidget::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void DrawerGLWidget::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void DrawerGLWidget::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }
void DrawerGLWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }
