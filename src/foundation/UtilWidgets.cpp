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
// became 0; a number below the minimum was thrown away when the box was left. Here a number past
// the maximum becomes the maximum at the key; any other key the box refuses stays refused. A
// number past either end becomes that end at Return and when the user moves on to another control
// (Tab or a click). When the keyboard leaves any other way (the program loses the front, a page is
// switched, a popup opens, the window hides) the box does what it does alone: a text it cannot
// take goes back to its value, so closing or leaving never commits a half-typed number. Escape
// puts back the box's value, then goes on (a dialog still closes).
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
            if (movedToAnotherControl(box, static_cast<const QFocusEvent*>(event)->reason()))
                holdToRange(box, edit->text(), false);
            return false;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            showValue(box);
            return false;  // Escape goes on: a dialog still closes
        }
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
    // The user left the box for another control of this program, by Tab or a click, in a window
    // that stays in front and shown, with the box still shown (a page being switched hides it).
    static bool movedToAnotherControl(const QAbstractSpinBox* box, Qt::FocusReason reason) {
        if (reason != Qt::TabFocusReason && reason != Qt::BacktabFocusReason && reason != Qt::MouseFocusReason)
            return false;
        const QWidget* window = box->window();
        return box->isVisible() && window->isVisible() && window->isActiveWindow();
    }

    // The box shows its value again, without a change signal (the value stays as it is).
    static void showValue(QAbstractSpinBox* box) {
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
            real->setValue(real->value());
        else if (auto* whole = qobject_cast<QSpinBox*>(box))
            whole->setValue(whole->value());
    }

    // When text is a number outside the box's range, the box takes the nearest end of the range
    // and true is returned. While typing (typing true) only a number past the maximum is held:
    // a key that makes any other number the box refuses ("-" before "0.2" in 0..0.5) is refused.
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
        else if (v < low && !typing)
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

}  // namespace

namespace Util {

void installTypedNumberLimiter(QCoreApplication& application) {
    static const QString name = QStringLiteral("typedNumberLimiter");
    if (application.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
    auto* limiter = new TypedNumberLimiter(&application);
    limiter->setObjectName(name);
    application.installEventFilter(limiter);
}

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
