#include "foundation/GLIncludes.h"

#include "drawers/DrawerGLWidget.h"

#include "drawers/ZonelDrawer.h"
#include "drawers/ZonelDrawerWidget.h"
#include "foundation/UtilGL.h"

#include <QMouseEvent>

DrawerGLWidget::DrawerGLWidget(ZonelDrawerWidget* panel, QWidget* parent)
    : QOpenGLWidget(parent ? parent : panel), mPanel(panel) {}

void DrawerGLWidget::initializeGL() { Util::initGLEW(); }

void DrawerGLWidget::paintGL() {
    if (!mPanel || !mPanel->drawer) return;
    const qreal ratio = devicePixelRatioF();
    mPanel->drawer->setGLViewportSize(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    mPanel->drawer->drawInterfaceGL();
}

// Ignored mouse events travel on to the panel, which hands them to the mode.
void DrawerGLWidget::mousePressEvent(QMouseEvent* event) { event->ignore(); }
void DrawerGLWidget::mouseReleaseEvent(QMouseEvent* event) { event->ignore(); }
void DrawerGLWidget::mouseMoveEvent(QMouseEvent* event) { event->ignore(); }
void DrawerGLWidget::mouseDoubleClickEvent(QMouseEvent* event) { event->ignore(); }
