#include "foundation/UtilWidgets.h"

#include "foundation/ImageData.h"
#include "foundation/Loggin.h"
#include "foundation/Profiler.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QSpinBox>
#include <QString>
#include <QTabBar>
#include <QWidget>

#include <cmath>
#include <cstdio>

namespace {

// The text a whole-number box shows for a value, in the box's own (protected) format.
struct WholeText : QSpinBox {
    static QString of(const QSpinBox* box, int v) { return (box->*&WholeText::textFromValue)(v); }
};

// Every number box of the program takes a typed number once, when the user confirms it, and holds
// it to the box's range.
//
// The boxes take no number while it is being typed (no keyboard tracking): "512" typed over 6
// would otherwise have applied 5 and 51 on the way. A typed number is taken at Return or Enter,
// when the user moves on to another control of the same window (Tab, Backtab or a click, on a
// control that takes the keyboard or not), and by an arrow key, the wheel or a spin button, which
// step from it. When the keyboard leaves any other way (the program loses the front, a page is
// switched, the window hides or closes, the pointer takes the keyboard back to the canvas) the box
// shows its value again and nothing changes. While a popup (a context menu, a menu of the window)
// shows, the typed text waits. Escape shows the value again, then goes on (a dialog still
// closes).
//
// A box refuses a key that takes its text past the maximum, so "0.6" typed into a box of 0..0.5
// stopped at "0." and became 0; a number below the minimum was thrown away when the box was left.
// Here a number past the maximum shows as the maximum at the key (still to be confirmed); any
// other key the box refuses stays refused. A number past either end becomes that end when it is
// taken.
class TypedNumberLimiter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::MouseButtonPress) {
            takeBeforeClick(watched);
            return false;
        }
        if (type != QEvent::KeyPress && type != QEvent::FocusOut && type != QEvent::FocusIn && type != QEvent::Polish &&
            type != QEvent::Hide && type != QEvent::Close && type != QEvent::InputMethod)
            return false;
        auto* box = qobject_cast<QAbstractSpinBox*>(watched);
        if (!box) return false;
        if (box->keyboardTracking()) box->setKeyboardTracking(false);
        if (box->isReadOnly()) return false;
        QLineEdit* edit = Util::spinBoxEdit(box);
        if (!edit) return false;
        switch (type) {
        case QEvent::FocusOut: {
            const Qt::FocusReason reason = static_cast<const QFocusEvent*>(event)->reason();
            // The box keeps the keyboard once the popup closes: the text waits, untaken.
            if (reason == Qt::PopupFocusReason && QApplication::activePopupWidget()) return true;
            if (movedToAnotherControl(box, reason))
                take(box, edit);
            else
                showValue(box);
            return false;
        }
        case QEvent::Hide:
        case QEvent::Close:
            showValue(box);
            return false;
        case QEvent::KeyPress: break;
        default: return false;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_Escape) {
            showValue(box);
            return false;  // Escape goes on: a dialog still closes
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            holdToRange(box, edit->text());
            return false;  // the box takes the text as usual, in range
        }
        // Tab and Backtab take the number also where no other control takes the keyboard.
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            take(box, edit);
            return false;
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
        return showMaximumPast(box, edit, text);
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

    // A press of the mouse on another control of the window of the box being typed into takes
    // the typed number first, also where the control takes no keyboard (a check box, a slider of
    // a panel page). A tab of a page bar switches the page instead: the number is not taken.
    static void takeBeforeClick(QObject* watched) {
        auto* pressed = qobject_cast<QWidget*>(watched);
        auto* box = qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget());
        if (!pressed || !box || box->isReadOnly() || box == pressed || box->isAncestorOf(pressed)) return;
        if (pressed->window() != box->window() || !movedToAnotherControl(box, Qt::MouseFocusReason)) return;
        for (const QWidget* w = pressed; w && !w->isWindow(); w = w->parentWidget())
            if (qobject_cast<const QTabBar*>(w)) return;
        if (QLineEdit* edit = Util::spinBoxEdit(box)) take(box, edit);
    }

    // The box takes its typed text, held to its range; a text it cannot read (an emptied box)
    // leaves the value, which the box shows again.
    static void take(QAbstractSpinBox* box, const QLineEdit* edit) {
        holdToRange(box, edit->text());
        box->interpretText();
        showValue(box);
    }

    // The box shows its value again, without a change signal (the value stays as it is), and
    // drops a typed text it has not taken.
    static void showValue(QAbstractSpinBox* box) {
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
            real->setValue(real->value());
        else if (auto* whole = qobject_cast<QSpinBox*>(box))
            whole->setValue(whole->value());
    }

    // The number in a box's text, without prefix and suffix; false when there is none.
    static bool numberIn(const QAbstractSpinBox* box, QString text, double& v) {
        const auto* real = qobject_cast<const QDoubleSpinBox*>(box);
        const auto* whole = qobject_cast<const QSpinBox*>(box);
        if (!real && !whole) return false;
        const QString prefix = real ? real->prefix() : whole->prefix();
        const QString suffix = real ? real->suffix() : whole->suffix();
        if (!prefix.isEmpty() && text.startsWith(prefix)) text.remove(0, prefix.size());
        if (!suffix.isEmpty() && text.endsWith(suffix)) text.chop(suffix.size());
        bool ok = false;
        v = box->locale().toDouble(text.trimmed(), &ok);
        return ok && std::isfinite(v);
    }

    // When text is a number outside the box's range, the box takes the nearest end of the range.
    static void holdToRange(QAbstractSpinBox* box, const QString& text) {
        double v = 0.0;
        if (!numberIn(box, text, v)) return;
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box)) {
            if (v > real->maximum() || v < real->minimum())
                real->setValue(v > real->maximum() ? real->maximum() : real->minimum());
        } else if (auto* whole = qobject_cast<QSpinBox*>(box)) {
            if (v > whole->maximum() || v < whole->minimum())
                whole->setValue(v > whole->maximum() ? whole->maximum() : whole->minimum());
        }
    }

    // A key that makes a number past the maximum makes the box show the maximum, as typed (to be
    // taken like any typed number); true when it did. A key that makes any other number the box
    // refuses ("-" before "0.2" in 0..0.5) is refused.
    static bool showMaximumPast(QAbstractSpinBox* box, QLineEdit* edit, const QString& text) {
        double v = 0.0;
        if (!numberIn(box, text, v)) return false;
        QString shown;
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box)) {
            if (!(v > real->maximum())) return false;
            shown = real->prefix() + real->textFromValue(real->maximum()) + real->suffix();
        } else if (auto* whole = qobject_cast<QSpinBox*>(box)) {
            if (!(v > whole->maximum())) return false;
            shown = whole->prefix() + WholeText::of(whole, whole->maximum()) + whole->suffix();
        } else {
            return false;
        }
        edit->setText(shown);
        edit->setModified(true);  // typed, not yet taken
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
