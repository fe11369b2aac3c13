#include "foundation/BusyWork.h"

#include "foundation/KeyReplay.h"
#include "foundation/Loggin.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <exception>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace {

std::function<void()>& beforeWork() {
    static std::function<void()> hook;
    return hook;
}

// The dialogs of the ForDialog objects alive, the latest last.
std::vector<QPointer<QWidget>>& dialogsWaitedFor() {
    static std::vector<QPointer<QWidget>> dialogs;
    return dialogs;
}

bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// ---- The user's input while a worker runs ----------------------------------------------------------

// Whether the X server shows the key of the keyboard with this key code down now (false without
// an X server).
bool xServerHoldsKey(quint32 keyCode) {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c || keyCode == 0 || keyCode > 255) return false;
    xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(c, xcb_query_keymap(c), nullptr);
    const bool down = reply && (reply->keys[keyCode / 8] & (1u << (keyCode % 8))) != 0;
    std::free(reply);
    return down;
}

// Drops the user's input while a wait lasts (see BusyWork.h), for the whole application. It is the
// first of the application's event filters while a wait lasts, and is taken out once no wait lasts
// and nothing pressed during one is still held.
class InputHold : public QObject {
public:
    using QObject::QObject;

    // A wait begins: nothing the user does acts until end(token).
    int begin() {
        const int token = ++mLastToken;
        QPointer<QWidget> modal;
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) modal = QApplication::activeModalWidget();
        QPointer<QWidget> forDialog = dialogsWaitedFor().empty() ? nullptr : dialogsWaitedFor().back();
        mWaits.push_back({token, modal, forDialog});
        // Installed again, it is the first filter, before those installed since.
        QCoreApplication::instance()->installEventFilter(this);
        return token;
    }

    void end(int token) {
        mWaits.erase(std::remove_if(mWaits.begin(), mWaits.end(), [&](const Wait& w) { return w.token == token; }),
                     mWaits.end());
        settle();
    }

    bool eventFilter(QObject* to, QEvent* event) override {
        const bool waiting = !mWaits.empty() && !toDialogOfTheWait(to) && !answersTheDialog(to, event);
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
            // X repeats a held key as a release and a press of the same time, which Qt marks as a
            // repeat only when it sees the press already queued behind the release. A release it
            // could not mark, of a key the X server still shows down, is a repeat's all the same:
            // dropped, and its press with it. A key held since before the wait is then not taken
            // for one let go and pressed anew during it (and held back), and one pressed during
            // the wait stays dropped until it is let go.
            if ((held || waiting) && xServerHoldsKey(key->nativeScanCode())) {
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
        if (!drop) return false;
        // Taken: nothing is made of it (no context menu, no mouse event from a pen's).
        event->accept();
        if (mWaits.empty()) settle();
        return true;
    }

private:
    // A key of the keyboard: its scan code, which its press and release share whatever the
    // modifiers made of it (Shift+2 pressed as "@" may be let go as "2"), or the key of an event
    // that has none.
    static std::int64_t keyOf(const QKeyEvent* event) {
        const quint32 scanCode = event->nativeScanCode();
        return scanCode ? (std::int64_t(1) << 32) | scanCode : std::int64_t(event->key());
    }

    struct Wait {
        int token;
        QPointer<QWidget> modalAtStart;
        QPointer<QWidget> forDialog;  // the dialog the wait is for (ForDialog)
    };

    // The OK or Cancel button of the dialog the latest wait is for, pressed, and Return, Enter or
    // Escape typed in it.
    bool answersTheDialog(QObject* to, QEvent* event) const {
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

    // A modal dialog opened during the latest wait (a question the program asks there) takes
    // input as ever.
    bool toDialogOfTheWait(QObject* to) const {
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return false;
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == mWaits.back().modalAtStart) return false;
        if (auto* widget = qobject_cast<QWidget*>(to)) return widget->window() == modal;
        if (auto* window = qobject_cast<QWindow*>(to)) return window == modal->windowHandle();
        return false;
    }

    void settle() {
        if (mWaits.empty() && !mButtons && mKeys.empty() && mRepeating.empty())
            QCoreApplication::instance()->removeEventFilter(this);
    }

    std::vector<Wait> mWaits;
    int mLastToken = 0;
    Qt::MouseButtons mButtons;  // pressed during a wait, not yet let go
    std::set<std::int64_t> mKeys;  // likewise
    std::set<std::int64_t> mRepeating;  // held since before a wait, a repeat's release dropped, its press to come
};

InputHold& inputHold() {
    static QPointer<InputHold> hold;
    if (!hold) hold = new InputHold(QCoreApplication::instance());
    return *hold;
}

// The requests made so far (the busy cursor) go to the X server now.
void showCursorNow() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (xcb_connection_t* c = x11 ? x11->connection() : nullptr) xcb_flush(c);
}

// ---- Workers and the steps waiting their turn ------------------------------------------------------

// How long the GUI thread waits for work before it goes on with the window (less than two frames).
constexpr int kMomentMs = 25;

std::atomic<bool> gStopping{false};
std::vector<QThread*> gWorkers;  // running, each in its run() below

// Work under way: runs (and steps of whenDone) not yet returned.
int gDepth = 0;

struct Step {
    std::string kind;
    std::function<void()> run;
};
std::deque<Step> gSteps;
bool gTurnPosted = false;

void takeTurns();

void postTurn() {
    if (gTurnPosted || gDepth > 0 || gSteps.empty()) return;
    gTurnPosted = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [] {
            gTurnPosted = false;
            takeTurns();
        },
        Qt::QueuedConnection);
}

struct UnderWay {
    UnderWay() { ++gDepth; }
    ~UnderWay() {
        --gDepth;
        postTurn();
    }
    UnderWay(const UnderWay&) = delete;
    UnderWay& operator=(const UnderWay&) = delete;
};

// One step a turn, so that the window paints what the one before did.
void takeTurns() {
    if (gDepth > 0 || gSteps.empty()) return;
    Step step = std::move(gSteps.front());
    gSteps.pop_front();
    UnderWay underWay;
    step.run();
}

}  // namespace

namespace BusyWork {

ForDialog::ForDialog(QWidget* dialog) { dialogsWaitedFor().push_back(dialog); }

ForDialog::~ForDialog() { dialogsWaitedFor().pop_back(); }

void setBeforeWork(std::function<void()> hook) { beforeWork() = std::move(hook); }

bool stopping() { return gStopping; }

void run(const std::function<void()>& work) {
    if (!onGuiThread()) {
        work();
        return;
    }
    QCoreApplication* app = QCoreApplication::instance();
    UnderWay underWay;
    std::exception_ptr failure;
    const std::function<void()> hook = beforeWork();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            if (hook) hook();
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    InputHold& hold = inputHold();
    const bool withCursor = qobject_cast<QGuiApplication*>(app) != nullptr;
    int token = 0;
    // The wait ends when the worker does, even under a dialog opened meanwhile, whose own loop
    // then runs until it is answered.
    bool waiting = false;
    auto endWait = [&] {
        if (!std::exchange(waiting, false)) return;
        hold.end(token);
        if (withCursor) QGuiApplication::restoreOverrideCursor();
    };
    QEventLoop loop;
    // Queued: a worker done before the loop runs still ends it.
    QObject::connect(
        worker.get(), &QThread::finished, &loop,
        [&] {
            endWait();
            loop.quit();
        },
        Qt::QueuedConnection);
    worker->start();
    gWorkers.push_back(worker.get());
    // Work done within a moment (a small picture) is waited for like any short step of the GUI
    // thread: no busy cursor, and the event loop does not turn.
    if (!worker->wait(QDeadlineTimer(kMomentMs))) {
        if (withCursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        token = hold.begin();
        waiting = true;
        loop.exec();
    }
    worker->wait();
    gWorkers.erase(std::find(gWorkers.begin(), gWorkers.end(), worker.get()));
    endWait();
    if (failure) std::rethrow_exception(failure);
}

void runHere(const std::function<void()>& work) {
    if (!onGuiThread() || !qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        work();
        return;
    }
    UnderWay underWay;
    QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    // Shown before the work holds the thread, which sends nothing to the window system meanwhile.
    showCursorNow();
    InputHold& hold = inputHold();
    const int token = hold.begin();
    QElapsedTimer took;
    took.start();
    work();
    // Work that held the thread longer than a moment: the input made meanwhile comes in now, while
    // the wait drops it (what was queued before the window system's answer to a round trip). After
    // a moment's work (a small picture) it acts as after any short step of the GUI thread.
    if (took.elapsed() >= kMomentMs) QGuiApplication::sync();
    hold.end(token);
    QGuiApplication::restoreOverrideCursor();
}

void whenDone(const char* kind, std::function<void()> step) {
    if (!onGuiThread()) {
        step();
        return;
    }
    if (gDepth == 0 && gSteps.empty()) {
        UnderWay underWay;
        step();
        return;
    }
    gSteps.erase(std::remove_if(gSteps.begin(), gSteps.end(), [&](const Step& s) { return s.kind == kind; }),
                 gSteps.end());
    gSteps.push_back({kind, std::move(step)});
    postTurn();
}

void finishBeforeExit() {
    gStopping = true;
    if (gWorkers.empty()) return;
    Loggin::instance()(LogLevel::Info | LogLevel::Echo, "Waiting for the work under way to end before quitting\n");
    for (QThread* worker : gWorkers) worker->wait();
}

}  // namespace BusyWork
