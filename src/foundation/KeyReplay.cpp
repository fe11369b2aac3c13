/*
 * Puts keys and pointer presses back in the order they were made when a key reaches the program
 * before an earlier press. The event filter holds keys back while the X server shows a button down
 * that Qt has not reported, and notes a spin box's state before each key so that the key can be
 * undone. When the press comes, pressed() sorts the keys by time, and typeHeldKeys() sends the
 * later ones after it. mSending marks the class's own sending, so those keys are not held back
 * again.
 */
#include "foundation/KeyReplay.h"

#include "foundation/UtilWidgets.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>

namespace Util {

// Gives the top-level widget itself where no child lies under the point, and null when the window
// belongs to no widget.
QWidget* widgetAt(const QWindow* window, const QPointF& at) {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->windowHandle() == window) {
            QWidget* under = top->childAt(at.toPoint());
            return under ? under : top;
        }
    return nullptr;
}

namespace {

// Other kinds of spin box read as 0 and setValueOf leaves them alone, so pressed() restores only
// their text.
double valueOf(const QAbstractSpinBox* box) {
    if (const auto* real = qobject_cast<const QDoubleSpinBox*>(box)) return real->value();
    if (const auto* whole = qobject_cast<const QSpinBox*>(box)) return whole->value();
    return 0.0;
}

void setValueOf(QAbstractSpinBox* box, double v) {
    if (auto* real = qobject_cast<QDoubleSpinBox*>(box))
        real->setValue(v);
    else if (auto* whole = qobject_cast<QSpinBox*>(box))
        whole->setValue(int(v));
}

// Whether a press on the widget gives the keyboard to a control that takes typed text.
bool takesText(const QWidget* widget) {
    // The press may land on a child of the control, so the parents are tried too, up to and
    // including the window.
    for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (qobject_cast<const QAbstractSpinBox*>(w) || qobject_cast<const QLineEdit*>(w)) return true;
    return false;
}

bool isPartOf(const QWidget* widget, const QWidget* whole) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        if (w == whole) return true;
    return false;
}

// A press the X server has had (a button of the pointer is down) and the program has not.
bool xServerHoldsAPress() {
    // Once Qt reports a button down, the press has been delivered and no key need wait for it.
    // Testing this first also saves the round trip to the server.
    if (QGuiApplication::mouseButtons() != Qt::NoButton) return false;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    if (!screen) return false;
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(c, xcb_query_pointer(c, screen->root), nullptr);
    const bool down = reply && (reply->mask & (XCB_BUTTON_MASK_1 | XCB_BUTTON_MASK_2 | XCB_BUTTON_MASK_3));
    std::free(reply);
    return down;
}

}  // namespace

std::function<bool()> KeyReplay::pressHeldBack = xServerHoldsAPress;

KeyReplay::KeyReplay(QObject* parent) : QObject(parent) {
    // The timer runs only while keys wait. It lets them go when the button is up again without a
    // press having come, or when the wait has lasted too long.
    mWaitCheck.setInterval(20);
    connect(&mWaitCheck, &QTimer::timeout, this, [this] {
        if (!pressHeldBack()) {
            letWaitingKeysGo();
        } else if (mWaited.elapsed() > kMostHeldBackMs) {
            // Keeps the next key from starting another wait on the same long press;
            // startsWaiting() clears it once no press is held back.
            mHeldTooLong = true;
            letWaitingKeysGo();
        }
    });
}

bool KeyReplay::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        if (watched->isWindowType()) {
            auto* window = static_cast<QWindow*>(watched);
            const auto* key = static_cast<const QKeyEvent*>(event);
            // Once one key waits, the keys after it wait too, or they would overtake it.
            if (!mSending && (!mWaiting.empty() || (event->type() == QEvent::KeyPress && startsWaiting(window, *key)))) {
                if (mWaiting.empty()) {
                    mWaited.start();
                    mWaitCheck.start();
                }
                // A release is swallowed without being stored, because send() makes both a press
                // and a release from each stroke.
                if (event->type() == QEvent::KeyPress) mWaiting.push_back({window, strokeOf(*key)});
                return true;  // it goes on with the keys that wait
            }
            // The held keys were typed before this one, so they go first.
            if (event->type() == QEvent::KeyPress && !mHeld.empty()) typeHeldKeys();
        } else if (event->type() == QEvent::KeyPress) {
            // The filter runs before the box handles the key, so note() still sees the box
            // unchanged.
            if (auto* box = qobject_cast<QAbstractSpinBox*>(watched)) note(box, *static_cast<const QKeyEvent*>(event));
        }
        break;
    case QEvent::MouseButtonPress:
    case QEvent::TabletPress:
        // The window hears of a press before the control under it, which takes the keyboard.
        if (auto* window = qobject_cast<QWindow*>(watched)) {
            const auto* press = static_cast<const QSinglePointEvent*>(event);
            pressed(window, widgetAt(window, press->position()), std::uint32_t(press->timestamp()));
        }
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::TabletRelease:
        if (!mHeld.empty() && watched->isWindowType()) typeHeldKeys();
        break;
    default: break;
    }
    return false;
}

KeyReplay::Stroke KeyReplay::strokeOf(const QKeyEvent& key) {
    return {std::uint32_t(key.timestamp()), key.key(), key.modifiers(), key.nativeScanCode(), key.nativeVirtualKey(),
            key.nativeModifiers(), key.text(), key.isAutoRepeat()};
}

// The window is checked before each event because handling the press may destroy it. The first
// time stamp is kept, since the filter compares keys and presses by it.
void KeyReplay::send(const QPointer<QWindow>& window, const Stroke& k) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        if (!window) return;
        QKeyEvent again(type, k.key, k.modifiers, k.scanCode, k.virtualKey, k.nativeModifiers, k.text, k.autoRepeat);
        again.setTimestamp(k.time);
        QCoreApplication::sendEvent(window, &again);
    }
}

// The cheap tests come first, as pressHeldBack() may ask the X server. A key with no time cannot
// be ordered against a press, so it does not wait.
bool KeyReplay::startsWaiting(const QWindow* window, const QKeyEvent& key) {
    const auto* box = qobject_cast<const QAbstractSpinBox*>(QApplication::focusWidget());
    if (key.timestamp() == 0 || !box || box->isReadOnly() || box->window()->windowHandle() != window) return false;
    const bool held = pressHeldBack();
    if (!held) mHeldTooLong = false;
    return held && !mHeldTooLong;
}

void KeyReplay::note(QAbstractSpinBox* box, const QKeyEvent& key) {
    const QLineEdit* edit = Util::spinBoxEdit(box);
    if (key.timestamp() == 0 || box->isReadOnly() || !edit) {
        mNoted.clear();
        return;
    }
    const auto time = std::uint32_t(key.timestamp());
    if (mNotedFor != box) mNoted.clear();
    mNotedFor = box;
    // Only the keys of the last kMostHeldBackMs can follow a press still to come.
    std::size_t old = 0;
    while (old < mNoted.size() && std::int32_t(time - mNoted[old].stroke.time) >= kMostHeldBackMs) ++old;
    mNoted.erase(mNoted.begin(), mNoted.begin() + std::ptrdiff_t(old));
    mNoted.push_back({strokeOf(key), valueOf(box), edit->text(), edit->cursorPosition(), edit->selectionStart(),
                      int(edit->selectedText().size()), edit->isModified()});
}

void KeyReplay::pressed(QWindow* window, const QWidget* on, std::uint32_t time) {
    // The lists are emptied before anything is changed or sent, because sending keys runs this
    // filter again.
    const std::vector<NotedKey> noted = std::move(mNoted);
    mNoted.clear();
    const std::vector<WaitingKey> waiting = std::move(mWaiting);
    mWaiting.clear();
    mWaitCheck.stop();
    auto typedAfter = [time](const Stroke& k) {
        // The signed difference survives the wrap of 32-bit times: a press at 4294967290 and a key
        // at 4 are 10 ms apart.
        const auto after = std::int32_t(k.time - time);
        return time != 0 && after > 0 && after < kMostHeldBackMs;
    };
    std::vector<Stroke> later;  // typed after the press, to be typed again once it has acted
    QAbstractSpinBox* box = mNotedFor;
    QLineEdit* edit = box ? Util::spinBoxEdit(box) : nullptr;
    // The box is rolled back only if the press moves typing to another text control. After a press
    // inside the box, or on something that takes no text, the keys stay where they went.
    if (edit && box->isVisible() && !isPartOf(on, box) && takesText(on)) {
        std::size_t first = 0;
        while (first < noted.size() && !typedAfter(noted[first].stroke)) ++first;
        if (first < noted.size()) {
            // The box as it was before the first key typed after the press.
            const NotedKey& before = noted[first];
            // The order matters: setting the value rewrites the text, setting the text resets the
            // cursor and the modified flag, and moving the cursor drops the selection.
            if (valueOf(box) != before.valueBefore) setValueOf(box, before.valueBefore);
            edit->setText(before.textBefore);
            edit->setCursorPosition(before.cursorBefore);
            if (before.selectionLengthBefore > 0)
                edit->setSelection(before.selectionStartBefore, before.selectionLengthBefore);
            edit->setModified(before.modifiedBefore);
            if (!box->hasFocus()) box->setFocus(Qt::OtherFocusReason);  // a key had moved the keyboard on
            // With a press at 1000 and keys at 990, 1010 and 1020, the box goes back to its state
            // before 1010, and the last two keys are typed again.
            for (std::size_t i = first; i < noted.size(); ++i) later.push_back(noted[i].stroke);
        }
    }
    // Keys that waited for this press: those typed before it go on now, the others after it.
    mSending = true;
    for (const WaitingKey& k : waiting)
        if (typedAfter(k.stroke))
            later.push_back(k.stroke);
        else
            send(k.window, k.stroke);
    mSending = false;
    if (later.empty()) return;
    // Noted keys come before waiting ones in this list, as they reached the program first.
    mHeld.insert(mHeld.end(), later.begin(), later.end());
    mHeldFor = window;
    // Runs once the event loop turns again, after the press has been handled. If a key or a button
    // release has sent the keys sooner, the list is empty and nothing happens.
    QTimer::singleShot(0, this, [this] { typeHeldKeys(); });
}

void KeyReplay::typeHeldKeys() {
    const std::vector<Stroke> held = std::move(mHeld);
    mHeld.clear();
    mSending = true;
    // These go to the window that was pressed, not to the one they were first typed in.
    for (const Stroke& k : held) send(mHeldFor, k);
    mSending = false;
}

void KeyReplay::letWaitingKeysGo() {
    mWaitCheck.stop();
    const std::vector<WaitingKey> waiting = std::move(mWaiting);
    mWaiting.clear();
    mSending = true;
    // No press came to sort these by, so each goes on to its own window in the order typed.
    for (const WaitingKey& k : waiting) send(k.window, k.stroke);
    mSending = false;
}

}  // namespace Util
