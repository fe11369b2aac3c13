#include "foundation/TypedNumbers.h"

#include "foundation/KeyReplay.h"
#include "foundation/UtilWidgets.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSpinBox>
#include <QString>
#include <QValidator>
#include <QWidget>
#include <QWindow>

#include <cmath>

namespace {

// The text a whole-number box shows for a value, in the box's own (protected) format.
struct WholeText : QSpinBox {
    static QString of(const QSpinBox* box, int v) { return (box->*&WholeText::textFromValue)(v); }
};

// The box's range; false for a box that is neither a whole-number nor a real-number box.
bool rangeOf(const QAbstractSpinBox* box, double& low, double& high) {
    if (const auto* real = qobject_cast<const QDoubleSpinBox*>(box)) {
        low = real->minimum(), high = real->maximum();
        return true;
    }
    if (const auto* whole = qobject_cast<const QSpinBox*>(box)) {
        low = whole->minimum(), high = whole->maximum();
        return true;
    }
    return false;
}

// The number in a box's text, without prefix and suffix; false when there is none.
bool numberIn(const QAbstractSpinBox* box, QString text, double& v) {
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

// The text the box shows for the value v.
QString shownText(const QAbstractSpinBox* box, double v) {
    if (const auto* real = qobject_cast<const QDoubleSpinBox*>(box))
        return real->prefix() + real->textFromValue(v) + real->suffix();
    if (const auto* whole = qobject_cast<const QSpinBox*>(box))
        return whole->prefix() + WholeText::of(whole, int(v)) + whole->suffix();
    return {};
}

// The box's own check of its text, with one change: a text that is a number past an end of the
// range, where more keys cannot bring it back, becomes that end instead of being refused,
// whether a key, a paste or a drop made it: a number past the maximum, and in a box whose range
// goes below zero, a negative number past the minimum. (The box alone refuses them: "0.6" typed
// into a box of 0..0.5 would stop at "0.", "-200" in a box of -180..180 at "-20", and a pasted
// 9999 would do nothing.) A number below a minimum of zero or more stays the box's to judge: a
// "1" may be on its way to "12", and a minus sign is no key of such a box. Every other text is
// judged by the box's own check.
class PastTheRangeShowsItsEnd : public QValidator {
public:
    PastTheRangeShowsItsEnd(QAbstractSpinBox* box, QLineEdit* edit)
        : QValidator(box), mBox(box), mEdit(edit), mOwn(edit->validator()) {
        // Showing an end sets the text anew, which makes the box look untouched; it was typed,
        // and stays so until it is taken.
        QObject::connect(edit, &QLineEdit::textEdited, this, [this] {
            if (!mShowedEnd) return;
            mShowedEnd = false;
            if (mEdit) mEdit->setModified(true);
        });
    }

    State validate(QString& input, int& pos) const override {
        const State own = ownCheck(input, pos);
        double v = 0.0, low = 0.0, high = 0.0;
        if (own != Invalid || !numberIn(mBox, input, v) || !rangeOf(mBox, low, high)) return own;
        double end = 0.0;
        if (v > high)
            end = high;
        else if (v < low && low < 0.0)
            end = low;
        else
            return own;
        QString shown = shownText(mBox, end);
        int at = int(shown.size());
        const State state = ownCheck(shown, at);
        if (state == Invalid) return own;
        input = shown, pos = at;
        mShowedEnd = true;
        return state;
    }

    void fixup(QString& input) const override {
        if (mOwn) mOwn->fixup(input);
    }

private:
    State ownCheck(QString& input, int& pos) const { return mOwn ? mOwn->validate(input, pos) : mBox->validate(input, pos); }

    QAbstractSpinBox* mBox;  // the parent
    QPointer<QLineEdit> mEdit;
    QPointer<const QValidator> mOwn;
    mutable bool mShowedEnd = false;
};

// The rules of TypedNumbers.h, for every event of the application.
class TypedNumberLimiter : public QObject {
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::TabletPress:
            beforePress(watched, event);
            return false;
        case QEvent::Shortcut:
            // Sent to the shortcut's action only when the focused box does not take the keys.
            if (QAbstractSpinBox* box = typedBox()) take(box);
            return false;
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::FocusOut:
        case QEvent::FocusIn:
        case QEvent::Polish:
        case QEvent::Hide:
        case QEvent::Close: break;
        default: return false;
        }
        auto* box = qobject_cast<QAbstractSpinBox*>(watched);
        if (!box) return false;
        if (box->keyboardTracking()) box->setKeyboardTracking(false);
        if (box->isReadOnly()) return false;
        QLineEdit* edit = Util::spinBoxEdit(box);
        if (!edit) return false;
        switch (event->type()) {
        case QEvent::Polish:
        case QEvent::FocusIn:
            if (edit->validator() && !dynamic_cast<const PastTheRangeShowsItsEnd*>(edit->validator()))
                edit->setValidator(new PastTheRangeShowsItsEnd(box, edit));
            return false;
        case QEvent::FocusOut:
            // The box's own context menu: the box has the keyboard again once it closes.
            if (static_cast<const QFocusEvent*>(event)->reason() == Qt::PopupFocusReason &&
                ownedBy(box, QApplication::activePopupWidget()))
                return true;
            leave(box, edit);
            return false;
        case QEvent::Hide:
        case QEvent::Close:
            // A page switched in a window that stays is a way of leaving the box; a window
            // closing (a dialog's Cancel or close box) keeps nothing typed.
            if (box->window()->isVisible())
                leave(box, edit);
            else
                showValue(box);
            return false;
        case QEvent::Wheel:
            // A step starts from the value when the text is no number.
            if (box->hasFocus()) showValueIfNoNumber(box, edit);
            return false;
        default: break;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        switch (key->key()) {
        case Qt::Key_Escape:
            showValue(box);
            return false;  // Escape goes on: a dialog still closes
        case Qt::Key_Return:
        case Qt::Key_Enter:
            showValueIfNoNumber(box, edit);
            holdToRange(box, edit->text());
            return false;  // the box takes the text as usual, in range
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            showValueIfNoNumber(box, edit);
            return false;  // the step starts from the value
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) take(box);
            return false;
        default: return false;
        }
    }

private:
    // The focused number box, when it holds a typed text it has not taken.
    static QAbstractSpinBox* typedBox() {
        auto* box = qobject_cast<QAbstractSpinBox*>(QApplication::focusWidget());
        if (!box || box->isReadOnly()) return nullptr;
        const QLineEdit* edit = Util::spinBoxEdit(box);
        return edit && edit->isModified() ? box : nullptr;
    }

    // Whether the widget is the box, a part of it or a window it opened (its context menu).
    static bool ownedBy(const QAbstractSpinBox* box, const QWidget* widget) {
        for (const QWidget* w = widget; w; w = w->parentWidget())
            if (w == box) return true;
        return false;
    }

    // Whether the widget is the slider the forms pair with the box: it names the box, and the
    // nearest of its containers that holds a box of that name holds this one.
    static bool isOwnSlider(const QAbstractSpinBox* box, const QWidget* widget) {
        if (!qobject_cast<const QAbstractSlider*>(widget)) return false;
        const QVariant named = widget->property(Util::kNumberBoxProperty);
        if (!named.isValid() || named.toString() != box->objectName()) return false;
        for (const QWidget* holder = widget->parentWidget(); holder; holder = holder->parentWidget()) {
            if (const auto* found = holder->findChild<const QAbstractSpinBox*>(box->objectName())) return found == box;
            if (holder->isWindow()) break;
        }
        return false;
    }

    // A press of the mouse or a tablet's pen anywhere in the program but the box takes its typed
    // number before the press acts; a press on the box's own slider drops it.
    // The window hears of a press from the window system first, before it gives the keyboard to
    // the control pressed (which then hears of the press): the control under the press is judged
    // there. A press sent to a control itself is judged as it arrives.
    static void beforePress(QObject* watched, const QEvent* event) {
        QAbstractSpinBox* box = typedBox();
        if (!box) return;
        if (auto* pressed = qobject_cast<QWidget*>(watched)) {
            pressedOn(box, pressed);
        } else if (auto* window = qobject_cast<QWindow*>(watched)) {
            if (const QWidget* pressed = Util::widgetAt(window, static_cast<const QSinglePointEvent*>(event)->position()))
                pressedOn(box, pressed);
        }
    }

    static void pressedOn(QAbstractSpinBox* box, const QWidget* pressed) {
        if (pressed == box) {  // its step buttons, outside the text: a step starts from the value
            if (const QLineEdit* edit = Util::spinBoxEdit(box)) showValueIfNoNumber(box, edit);
            return;
        }
        if (ownedBy(box, pressed)) return;
        if (isOwnSlider(box, pressed))
            showValue(box);
        else
            take(box);
    }

    // A confirmed number: the box takes its typed text, held to its range; a text that is no
    // number (an emptied box) leaves the value, which the box shows again.
    static void take(QAbstractSpinBox* box) {
        if (const QLineEdit* edit = Util::spinBoxEdit(box)) {
            if (!holdsNumber(box, edit->text())) return showValue(box);
            holdToRange(box, edit->text());
        }
        box->interpretText();
        showValue(box);
    }

    // Whether the text is a number, or the box's own word for its minimum. A box whose correction
    // is the nearest value would read any other text as 0, held to its range.
    static bool holdsNumber(const QAbstractSpinBox* box, const QString& text) {
        double v = 0.0;
        return numberIn(box, text, v) || (!box->specialValueText().isEmpty() && text == box->specialValueText());
    }

    // Before the box reads its text: a text that is no number shows the value again.
    static void showValueIfNoNumber(QAbstractSpinBox* box, const QLineEdit* edit) {
        if (!holdsNumber(box, edit->text())) showValue(box);
    }

    // The keyboard left the box unconfirmed: a number in the range is taken; below the minimum,
    // or no number yet, the box shows its value again.
    static void leave(QAbstractSpinBox* box, const QLineEdit* edit) {
        if (!edit->isModified()) return;
        double v = 0.0, low = 0.0, high = 0.0;
        if (numberIn(box, edit->text(), v) && rangeOf(box, low, high) && v >= low && v <= high) box->interpretText();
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

    // When text is a number outside the box's range, the box takes the nearest end of the range.
    static void holdToRange(QAbstractSpinBox* box, const QString& text) {
        double v = 0.0, low = 0.0, high = 0.0;
        if (!numberIn(box, text, v) || !rangeOf(box, low, high) || (v >= low && v <= high)) return;
        const double end = v > high ? high : low;
        if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
            real->setValue(end);
        else if (auto* whole = qobject_cast<QSpinBox*>(box))
            whole->setValue(int(end));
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
    // Installed last, so it acts first: the limiter judges a press by the box as the replay leaves it.
    auto* replay = new KeyReplay(limiter);
    replay->setObjectName(QStringLiteral("keyReplay"));
    application.installEventFilter(replay);
}

}  // namespace Util
