#include "drawers/ZonelDrawerWidget.h"

#include "drawers/DrawerGLWidget.h"
#include "drawers/DrawerHost.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/InputHold.h"
#include "foundation/Loggin.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilWidgets.h"

#include <QColorDialog>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <algorithm>
#include <cstdio>

ZonelDrawerWidget::ZonelDrawerWidget() : QWidget(nullptr) {
    colorDialog = DrawerHost::colorDialog();
    if (colorDialog) {
        connect(colorDialog, &QColorDialog::currentColorChanged, this,
                static_cast<void (ZonelDrawerWidget::*)(const QColor&)>(&ZonelDrawerWidget::colorChanged));
        connect(colorDialog, &QDialog::rejected, this, &ZonelDrawerWidget::cancelColor);
    }
}

ZonelDrawerWidget::~ZonelDrawerWidget() {
    // A mode still holding this panel must not reach it any more.
    if (DrawerHost::colorTarget() == this) DrawerHost::setColorTarget(nullptr);
}

void ZonelDrawerWidget::controlChanged(const int&) {}
void ZonelDrawerWidget::controlChanged(const double&) {}
void ZonelDrawerWidget::buttonHit() {}
void ZonelDrawerWidget::updateInterfaceForCurrentVersion() {}
DrawerGLWidget* ZonelDrawerWidget::getGLWidget() { return glWidget; }

// ---- Shared colour dialog ------------------------------------------------------------------

void ZonelDrawerWidget::showColorPicker() {
    Loggin::instance()(LogLevel::Echo, "Zonel drawer show color picker!\n");
    DrawerHost::setColorTarget(this);
    DrawerHost::showColorPicker();
}

void ZonelDrawerWidget::colorChanged(const QColor& color) {
    if (DrawerHost::colorTarget() != this || !drawer) return;
    drawer->colorChanged(QMath::Vec4(static_cast<float>(color.redF()), static_cast<float>(color.greenF()),
                                     static_cast<float>(color.blueF()), 1.0f));
    Util::redrawMainViewport(true, false);
    drawGL();
}

void ZonelDrawerWidget::cancelColor() {
    if (DrawerHost::colorTarget() != this) return;
    // Nothing was saved (the panel never opened the dialog for a colour of its own).
    if (!savedColor.isValid()) return;
    colorChanged(savedColor);
}

// ---- Mouse and keys -----------------------------------------------------------------------

void ZonelDrawerWidget::mousePressEvent(QMouseEvent* event) {
    if (!drawer) return;
    const QPointF p = event->position();
    drawer->mousePressEvent(static_cast<float>(p.x()), static_cast<float>(p.y()), event->button() == Qt::RightButton,
                            event->type() == QEvent::MouseButtonDblClick);
    drawer->controlDown = event->modifiers().testFlag(Qt::ControlModifier);
}

void ZonelDrawerWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (!drawer) return;
    const QPointF p = event->position();
    drawer->mouseReleaseEvent(static_cast<float>(p.x()), static_cast<float>(p.y()), event->button() == Qt::RightButton);
}

void ZonelDrawerWidget::mouseMoveEvent(QMouseEvent* event) {
    if (!drawer) return;
    const QPointF p = event->position();
    drawer->mouseMoveEvent(static_cast<float>(p.x()), static_cast<float>(p.y()));
}

void ZonelDrawerWidget::keyPressEvent(QKeyEvent* event) {
    std::printf("[drawer widget]key down %i\n", event->key());
    Util::logEvent(event);
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Shift) && !Util::isKeyRepeat(*event))
        DrawerHost::keyboard(event->key(), true);
}

void ZonelDrawerWidget::keyReleaseEvent(QKeyEvent* event) {
    std::printf("[drawer widget]key up %i\n", event->key());
    Util::logEvent(event);
    // A held key's repeat does not end what it holds (the Pan tool for Space).
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Shift) && !Util::isKeyRepeat(*event))
        DrawerHost::keyboard(event->key(), false);
}

void ZonelDrawerWidget::leaveEvent(QEvent*) {
    clearFocus();
    // Only the page's own boxes: a dialog opened from the page (its file dialogs) is a child
    // too, and the pointer leaves the page as it opens over it; its keyboard stays with it.
    for (QWidget* child : findChildren<QWidget*>())
        if (child->window() == window()) child->clearFocus();
    DrawerHost::focusOnZonels();
}

// ---- Preview ------------------------------------------------------------------------------

QMath::Vec3 ZonelDrawerWidget::getMousePosInGLWidget(bool clampToBorder) {
    if (!glWidget || !drawer) return {0.0f, 0.0f, 0.0f};
    const QMath::Vec3 p = drawer->getMousePos();
    const QPoint origin = glWidget->mapTo(this, QPoint(0, 0));
    const float w = static_cast<float>(std::max(1, glWidget->width()));
    const float h = static_cast<float>(std::max(1, glWidget->height()));
    float fx = (p.x - static_cast<float>(origin.x())) / w;
    float fy = (p.y - static_cast<float>(origin.y())) / h;
    if (clampToBorder) {
        fx = std::clamp(fx, 0.0f, 1.0f);
        fy = std::clamp(fy, 0.0f, 1.0f);
    }
    return {fx * 2.0f - 1.0f, 1.0f - fy * 2.0f, 0.0f};
}

void ZonelDrawerWidget::paintEvent(QPaintEvent*) { drawGL(); }
void ZonelDrawerWidget::updateUI() { drawGL(); }
void ZonelDrawerWidget::drawGL() { paintgl(); }

void ZonelDrawerWidget::resizeEvent(QResizeEvent*) {
    if (glWidget) paintgl();
}

void ZonelDrawerWidget::paintgl() {
    // The preview draws in its own paintGL, with its own context current; here it is asked to.
    if (glWidget) glWidget->update();
}

bool ZonelDrawerWidget::isVisible() { return !isHidden(); }

// ---- Drag and drop ------------------------------------------------------------------------

// The panel takes no drags: they go on to the page that hosts it, which routes dropped files.
void ZonelDrawerWidget::dragEnterEvent(QDragEnterEvent* event) { event->ignore(); }

void ZonelDrawerWidget::dropEvent(QDropEvent* event) { event->ignore(); }
