/*
 * Helpers between the program's plain data and Qt widgets: colours become style sheets, RGBA
 * buffers become label pictures, and key events become readable text. The two setWidgetBG
 * overloads are unrelated in method, one setting a style sheet and the other a pixmap. logEvent
 * gets its key name from QTKeyToString.
 */
#include "foundation/UtilWidgets.h"

#include "foundation/ImageData.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"

#include <QAbstractSpinBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <cstdio>

namespace Util {

namespace {

// (int)(v * 255) for colours in 0..1; out-of-range values are held to what a style sheet takes.
int channel(float v) {
    // Written as a negated comparison so that not-a-number also gives 0; converting it to int
    // would be undefined.
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<int>(v * 255.0f);
}

}  // namespace

QLineEdit* spinBoxEdit(const QAbstractSpinBox* box) {
    return box ? box->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void setWidgetBG(QWidget* widget, QMath::Vec4 color) {
    ScopedBlock block("setWidgetBG");
    if (!widget) return;
    // Green counts double because the eye finds it brightest. Mid grey (0.5, 0.5, 0.5) sums to
    // exactly 2 and still gets white text.
    const int text = color.r + 2.0f * color.g + color.b > 2.0f ? 0 : 255;
    // Each channel has at most three digits, so the finished text fits with room to spare.
    char sheet[128];
    std::snprintf(sheet, sizeof sheet, "background-color: rgb(%i, %i, %i);\n color:  rgb(%i, %i, %i)",
                  channel(color.r), channel(color.g), channel(color.b), text, text, text);
    widget->setStyleSheet(QString::fromLatin1(sheet));
}

void logEvent(QEvent* event) {
    if (!event) return;
    // This test is what makes the cast below valid: only these two types are let through, and Qt
    // delivers both as QKeyEvent.
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease) return;
    const QKeyEvent* key = static_cast<const QKeyEvent*>(event);
    Loggin::instance()(LogLevel::Off, "Key Event:  [%i %i %i] %s\n", key->key(), static_cast<int>(key->modifiers()),
                       event->type() == QEvent::KeyPress ? 1 : 0, QTKeyToString(*key).c_str());
}

std::string QTKeyToString(const QKeyEvent& event) {
    const int key = event.key();
    switch (key) {
    case Qt::Key_Space: return "(space)";
    case Qt::Key_Escape: return "Esc";
    case Qt::Key_Tab: return "Tab";
    case Qt::Key_Backspace: return "Backspace";
    case Qt::Key_Return: return "Return";
    case Qt::Key_Enter: return "Enter";
    case Qt::Key_Delete: return "Delete";
    case Qt::Key_Left: return "Left Arrow";
    case Qt::Key_Up: return "Up Arrow";
    case Qt::Key_Right: return "Right Arrow";
    case Qt::Key_Down: return "Down Arrow";
    case Qt::Key_Shift: return "Shift";
    case Qt::Key_Control: return "Ctrl";
    case Qt::Key_Meta: return "Meta";
    case Qt::Key_Alt: return "Alt";
    default: break;
    }

    std::string name;
    // For a plain character key the low byte is the character itself: Key_A is 0x41 and gives "A".
    const unsigned low = static_cast<unsigned>(key) & 0xFFu;
    if (low == 0) {
        char text[32];
        std::snprintf(text, sizeof text, "(ASCII %i)", key);
        name = text;
    } else {
        // The Latin-1 character of that code, as UTF-8.
        name = QString(QChar(static_cast<char16_t>(low))).toStdString();
    }

    const Qt::KeyboardModifiers mods = event.modifiers();
    // The order of these tests fixes the order of the prefixes: Shift and Ctrl with A give
    // "ctrl+shift+A".
    if (mods & Qt::ShiftModifier) name = "shift+" + name;
    if (mods & Qt::ControlModifier) name = "ctrl+" + name;
    if (mods & Qt::AltModifier) name = "alt+" + name;
    if (mods & Qt::MetaModifier) name = "Meta+" + name;
    if (mods & Qt::KeypadModifier) name = "keypad+" + name;
    return name;
}

void setWidgetBG(QLabel* label, unsigned char* rgba, int width, int height) {
    if (!label) return;
    if (!rgba || ImageLimits::bufferBytes(width, height) == 0) {
        // Clears the label, so that an earlier picture does not stay on show.
        label->setPixmap(QPixmap());
        return;
    }
    QImage view(rgba, width, height, width * 4, QImage::Format_RGBA8888);
    // The QImage only wraps the caller's memory; the copy gives the pixels their own storage
    // before the caller may free the buffer.
    label->setPixmap(QPixmap::fromImage(view.copy()));
}

}  // namespace Util
