#include "foundation/InputHold.h"

#include "foundation/KeyReplay.h"
#include "foundation/Platform.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>

namespace Util {

std::bitset<256> keysShownDown() {
    std::bitset<256> down;
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return down;
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    // Bit k of byte n is key code 8n + k; few keys are down at a time.
    for (std::size_t byte = 0; reply && byte < 32; ++byte)
        for (std::size_t bit = 0; reply->keys[byte] >> bit; ++bit)
            if (reply->keys[byte] & (1u << bit)) down.set(byte * 8 + bit);
    std::free(reply);
    return down;
}

bool isKeyRepeat(const QKeyEvent& key) {
    if (key.isAutoRepeat()) return true;
    // The last release judged without Qt's mark: its key, its time and whether it was a repeat's.
    // The handlers of one event ask once between them.
    static quint32 lastCode = 0;
    static quint64 lastTime = 0;
    static bool lastWasRepeat = false;
    const quint32 code = key.nativeScanCode();
    const bool same = key.timestamp() != 0 && code == lastCode && key.timestamp() == lastTime;
    if (key.type() != QEvent::KeyRelease) return same && lastWasRepeat;
    if (same) return lastWasRepeat;
    lastCode = code;
    lastTime = key.timestamp();
    lastWasRepeat = code != 0 && code < 256 && keysShownDown()[code];
    return lastWasRepeat;
}

}  // namespace Util

InputHold& InputHold::instance() {
    static QPointer<InputHold> hold;
    if (!hold) hold = new InputHold(QCoreApplication::instance());
    return *hold;
}

int InputHold::begin(QWidget* forDialog) {
    const int token = ++mLastToken;
    QPointer<QWidget> modal;
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) modal = QApplication::activeModalWidget();
    mWaits.push_back({token, modal, forDialog});
    // Installed again, it is the first filter, before those installed since.
    QCoreApplication::instance()->installEventFilter(this);
    return token;
}

void InputHold::end(int token) {
    mWaits.erase(std::remove_if(mWaits.begin(), mWaits.end(), [&](const Wait& w) { return w.token == token; }),
                 mWaits.end());
    settle();
}

void InputHold::dropMadeSince(const QElapsedTimer& began) {
    // The time of a request of the program's own: every input the X server had made before it is
    // earlier. X's times are milliseconds, as the hold's, which then takes in the request too.
    const unsigned long now = Platform::windowSystemTimeNow();
    if (now == 0) return;
    mHeld.emplace_back(std::uint32_t(now - std::uint64_t(began.elapsed())), std::uint32_t(now));
    // Without input from the window system in between, holds pile up (a program driven by its own
    // events): the oldest ones' input would have come long since.
    constexpr std::size_t kMostHolds = 64;
    if (mHeld.size() > kMostHolds) mHeld.erase(mHeld.begin());
    QCoreApplication::instance()->installEventFilter(this);
}

bool InputHold::madeDuringAHold(const QEvent* event) {
    if (mHeld.empty() || !event->isInputEvent()) return false;
    const auto time = std::uint32_t(static_cast<const QInputEvent*>(event)->timestamp());
    if (time == 0) return false;  // not the window system's: made by the program
    // X's times go round every 49 days: they are compared by their differences.
    for (const auto& [from, until] : mHeld)
        if (std::int32_t(time - from) >= 0 && std::int32_t(until - time) >= 0) return true;
    // Input made after the holds: what they left in the queue has come.
    if (std::int32_t(time - mHeld.back().second) > 0) mHeld.clear();
    return false;
}

bool InputHold::eventFilter(QObject* to, QEvent* event) {
    const bool waiting =
        (!mWaits.empty() && !toDialogOfTheWait(to) && !answersTheDialog(to, event)) || madeDuringAHold(event);
    bool drop = false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::TabletPress: {
        const Qt::MouseButton button = static_cast<QSinglePointEvent*>(event)->button();
        drop = waiting;
        if (drop)
            mButtons |= button;
        else
            mButtons &= ~button;  // its release, when it comes, belongs to this press
        break;
    }
    case QEvent::MouseButtonRelease:
    case QEvent::TabletRelease: {
        const Qt::MouseButton button = static_cast<QSinglePointEvent*>(event)->button();
        drop = (mButtons & button) != 0;
        mButtons &= ~button;
        break;
    }
    case QEvent::MouseMove:
    case QEvent::TabletMove: {
        // Only a drag of a press that was dropped is: the pointer's place is kept up to date.
        drop = (static_cast<QSinglePointEvent*>(event)->buttons() & mButtons) != 0;
        break;
    }
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool repeat = key->isAutoRepeat() || mRepeating.count(keyOf(key));
        drop = waiting || (repeat && (mKeys.count(keyOf(key)) || mRepeating.count(keyOf(key))));
        // Only a key pressed during the wait stays dropped until let go. One held since
        // before it repeats during the wait (dropped), and its release goes through.
        if (event->type() == QEvent::KeyPress) {
            if (waiting && !repeat) mKeys.insert(keyOf(key));
            mRepeating.erase(keyOf(key));
        }
        break;
    }
    case QEvent::KeyRelease: {
        const auto* key = static_cast<QKeyEvent*>(event);
        const std::int64_t k = keyOf(key);
        const bool held = mKeys.count(k) != 0;
        // A repeat's release goes with its press, dropped during a wait.
        drop = held || (waiting && key->isAutoRepeat());
        mRepeating.erase(k);
        if (key->isAutoRepeat()) break;
        // A release Qt could not mark as a repeat's, of a key the X server still shows down, is
        // one all the same (Util::isKeyRepeat): dropped, and its press with it. A key held since
        // before the wait is then not taken for one let go and pressed anew during it (and held
        // back), and one pressed during the wait stays dropped until it is let go.
        if ((held || waiting) && Util::isKeyRepeat(*key)) {
            drop = true;
            mRepeating.insert(k);
        } else {
            mKeys.erase(k);
        }
        break;
    }
    case QEvent::Wheel:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::InputMethod:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::NativeGesture:
    case QEvent::Gesture: drop = waiting; break;
    case QEvent::ApplicationStateChange:
        // The keyboard went to another program: a key let go there is never heard of here.
        if (static_cast<QApplicationStateChangeEvent*>(event)->applicationState() != Qt::ApplicationActive) {
            mKeys.clear();
            mRepeating.clear();
            settle();
        }
        return false;
    default: return false;
    }
    if (!drop) {
        if (mWaits.empty()) settle();
        return false;
    }
    // Taken: nothing is made of it (no context menu, no mouse event from a pen's).
    event->accept();
    if (mWaits.empty()) settle();
    return true;
}

std::int64_t InputHold::keyOf(const QKeyEvent* event) {
    const quint32 scanCode = event->nativeScanCode();
    return scanCode ? (std::int64_t(1) << 32) | scanCode : std::int64_t(event->key());
}

// The OK or Cancel button of the dialog the latest wait is for, pressed, and Return, Enter or
// Escape typed in it.
bool InputHold::answersTheDialog(QObject* to, QEvent* event) const {
    QWidget* dialog = mWaits.empty() ? nullptr : mWaits.back().forDialog.data();
    if (!dialog || !dialog->isVisible()) return false;
    auto* widget = qobject_cast<QWidget*>(to);
    auto* window = qobject_cast<QWindow*>(to);
    if (widget ? widget->window() != dialog : window != dialog->windowHandle()) return false;
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride: {
        const int key = static_cast<QKeyEvent*>(event)->key();
        return key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // The window hears of a press before the control under it.
        if (window) widget = Util::widgetAt(window, static_cast<QMouseEvent*>(event)->position());
        auto* button = qobject_cast<QAbstractButton*>(widget);
        auto* box = button ? qobject_cast<QDialogButtonBox*>(button->parentWidget()) : nullptr;
        const QDialogButtonBox::ButtonRole role = box ? box->buttonRole(button) : QDialogButtonBox::InvalidRole;
        return role == QDialogButtonBox::RejectRole || role == QDialogButtonBox::AcceptRole;
    }
    default: return false;
    }
}

// A modal dialog opened during the latest wait (a question the program asks there) takes input as
// ever.
bool InputHold::toDialogOfTheWait(QObject* to) const {
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
    QWidget* modal = QApplication::activeModalWidget();
    if (!modal || modal == mWaits.back().modalAtStart) return false;
    if (auto* widget = qobject_cast<QWidget*>(to)) return widget->window() == modal;
    if (auto* window = qobject_cast<QWindow*>(to)) return window == modal->windowHandle();
    return false;
}

// Taken out once no wait lasts, nothing pressed during one is still held, and no input of work
// that held the thread is still to come.
void InputHold::settle() {
    if (mWaits.empty() && !mButtons && mKeys.empty() && mRepeating.empty() && mHeld.empty())
        QCoreApplication::instance()->removeEventFilter(this);
}
