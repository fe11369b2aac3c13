#pragma once
#include "foundation/QMath.h"

#include <string>

class QAbstractSpinBox;
class QEvent;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QWidget;

namespace Util {

// Paints the widget's background with the colour (alpha ignored) and picks black text on light
// colours (r + 2g + b > 2), white text otherwise. A null widget is ignored.
void setWidgetBG(QWidget* widget, QMath::Vec4 color);
// Shows an RGBA buffer (rows top to bottom) as the label's picture. The pixels are copied; the
// buffer is neither kept nor freed. A null buffer or an unusable size gives an empty picture.
void setWidgetBG(QLabel* label, unsigned char* rgba, int width, int height);
// The line edit a number box types into (the box keeps its own accessor protected); null when
// there is none.
QLineEdit* spinBoxEdit(const QAbstractSpinBox* box);
// Formats a key press or release for the log at LogLevel::Off (so nothing is written); other
// events are ignored.
void logEvent(QEvent* event);
// A readable name of the key: fixed names for the editing, arrow and modifier keys, otherwise
// the key's character with "shift+", "ctrl+", "alt+", "Meta+", "keypad+" in front, each in
// front of the previous.
std::string QTKeyToString(const QKeyEvent& event);

}  // namespace Util
