/*
 * Builds move and wheel events by hand and delivers them with sendEvent, so the widget has handled
 * each one when the helper returns; the held buttons come from QtTest's own record, which
 * QTest::mousePress and mouseRelease update.
 */
#include "support/Mouse.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <QWheelEvent>

namespace zt {

void mouseMove(QWidget* widget, QPoint pos, Qt::KeyboardModifiers modifiers) {
    QMouseEvent event(QEvent::MouseMove, QPointF(pos), QPointF(widget->mapToGlobal(pos)), Qt::NoButton,
                      QTestPrivate::qtestMouseButtons, modifiers);
    QApplication::sendEvent(widget, &event);
}

void wheel(QWidget* widget, QPoint angle, Qt::KeyboardModifiers modifiers, QPoint pos) {
    QWheelEvent event(QPointF(pos), QPointF(widget->mapToGlobal(pos)), QPoint(), angle, QTestPrivate::qtestMouseButtons,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(widget, &event);
}

}  // namespace zt
