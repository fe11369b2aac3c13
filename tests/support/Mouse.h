#pragma once
// The mouse events QTest cannot send. Tests press, release, click and drag with QTest::mousePress,
// mouseRelease, mouseClick and mouseMove; these helpers cover only what those leave out.

#include <Qt>
#include <QPoint>

class QWidget;

namespace zt {

// A mouse move to `pos` (widget coordinates) with the buttons QTest::mousePress holds now and the
// given keyboard modifiers. QTest::mouseMove sends no modifiers, and without a button held it does
// not send an event at all: it moves the real pointer, and the widget hears of it only if it
// happens to lie under the pointer on the screen.
void mouseMove(QWidget* widget, QPoint pos, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// One turn of the wheel over `pos` by `angle` (eighths of a degree; 120 is one notch). QTest has
// no wheel.
void wheel(QWidget* widget, QPoint angle, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
           QPoint pos = QPoint(10, 10));

}  // namespace zt
