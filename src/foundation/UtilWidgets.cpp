#include "foundation/UtilWidgets.h"

#include "foundation/ImageData.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"

#include <QAbstractSpinBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QString>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

// Holds a number typed into any number box of the program to the box's range. A box refuses a key
// that takes its text past the maximum, so "0.6" typed into a box of 0..0.5 stopped at "0." and
// became 0; a number below the minimum was thrown away when the box was left. Here such a number
// becomes the nearest end of the range instead: at the key, and at Return or when the keyboard
// leaves the box. Every box of every panel and dialog gets it: the filter watches the application.
class TypedNumberLimiter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type != QEvent::KeyPress && type != QEvent::FocusOut) return false;
        auto* box = qobject_cast<QAbstractSpinBox*>(watched);
        if (!box || box->isReadOnly()) return false;
        QLineEdit* edit = Util::spinBoxEdit(box);
        if (!edit) return false;
        if (type == QEvent::FocusOut) {
            holdToRange(box, edit->text(), false);
            return false;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            holdToRange(box, edit->text(), false);
            return false;  // Return goes on as usual, with a number the box takes
        }
        const QString typed = key->text();
        if (typed.isEmpty() || !typed.at(0).isPrint() ||
            (key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        // The text the key would make, and whether the box would take it.
        QString text = edit->text();
        int at = edit->cursorPosition();
        if (edit->hasSelectedText()) {
            at = edit->selectionStart();
            text.remove(at, edit->selectedText().size());
        }
        text.insert(at, typed);
        int cursor = at + int(typed.size());
        if (box->validate(text, cursor) != QValidator::Invalid) return false;
        return holdToRange(box, text, true);
    }

private:
    // When text is a number outside the box's range, the box takes the nearest end of the range
    // and true is returned. While typing (typing true) a number below the minimum is left alone
    // unless it is negative: "1" may still grow into a range of 10..100, "-2" of -1..1 cannot.
    static bool holdToRange(QAbstractSpinBox* box, QString text, bool typing) {
        auto* real = qobject_cast<QDoubleSpinBox*>(box);
        auto* whole = qobject_cast<QSpinBox*>(box);
        if (!real && !whole) return false;
        const QString prefix = real ? real->prefix() : whole->prefix();
        const QString suffix = real ? real->suffix() : whole->suffix();
        if (!prefix.isEmpty() && text.startsWith(prefix)) text.remove(0, prefix.size());
        if (!suffix.isEmpty() && text.endsWith(suffix)) text.chop(suffix.size());
        bool ok = false;
        const double v = box->locale().toDouble(text.trimmed(), &ok);
        if (!ok || !std::isfinite(v)) return false;
        const double low = real ? real->minimum() : whole->minimum();
        const double high = real ? real->maximum() : whole->maximum();
        double end;
        if (v > high)
            end = high;
        else if (v < low && (!typing || v < 0))
            end = low;
        else
            return false;
        if (real)
            real->setValue(end);
        else
            whole->setValue(static_cast<int>(end));
        return true;
    }
};

void installTypedNumberLimiter() {
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new TypedNumberLimiter(application));
}

}  // namespace

// Made with the application object, whoever makes it (the program or a test).
Q_COREAPP_STARTUP_FUNCTION(installTypedNumberLimiter)


namespace Util {

namespace {

// (int)(v * 255) for colours in 0..1; out-of-range values are held to what a style sheet takes.
int channel(float v) {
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
    const int text = color.r + 2.0f * color.g + color.b > 2.0f ? 0 : 255;
    char sheet[128];
    std::snprintf(sheet, sizeof sheet, "background-color: rgb(%i, %i, %i);\n color:  rgb(%i, %i, %i)",
                  channel(color.r), channel(color.g), channel(color.b), text, text, text);
    widget->setStyleSheet(QString::fromLatin1(sheet));
}

void logEvent(QEvent* event) {
    if (!event) return;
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
        label->setPixmap(QPixmap());
        return;
    }
    QImage view(rgba, width, height, width * 4, QImage::Format_RGBA8888);
    label->setPixmap(QPixmap::fromImage(view.copy()));
}

}  // namespace Util
