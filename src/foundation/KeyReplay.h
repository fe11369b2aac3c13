#pragma once
// Keys typed after a click on another box, handed to the program before that click.
//
// A window manager that takes the clicks on a window first (to raise or focus it) holds each
// click back until it has looked at it, while keys typed meanwhile go straight to the window
// with the keyboard: "click box B, type 5, Return" can come as 5, Return, click, and the 5 and
// the Return would go into the box that had the keyboard before the click. The window system's
// times tell the order the user meant:
//
// - A key that comes to a window whose keyboard is in a number box, while the window system
//   shows a mouse button down that none of the program's windows has heard of, waits, and every
//   key after it waits with it. A press that comes is judged as below, the waiting keys typed
//   after it coming after it; a button let go without a press, or kMostHeldBackMs, lets the keys
//   go on to their window as they came (after a wait of kMostHeldBackMs, no key waits again until
//   the button has been let go). The first box is then neither changed nor confirmed by them,
//   and a Return does not press a dialog's default button before the press.
// - Every key a number box gets is noted with what the box was before it (value, text, text
//   cursor, selection, keyboard). A press of the mouse or of a tablet's pen on another box or
//   text field, with a window system's time earlier than some of those keys (by less than
//   kMostHeldBackMs), puts that box back as it was before the first of them, before the press
//   acts, and those keys are typed again once the press has moved the keyboard: at the press's
//   release, at the next key, or once the events waiting then have run. A value a key gave the
//   box (a Return, a Tab, a step) goes back with a change signal; what a key did outside the box
//   (a dialog's button it pressed, a shortcut) stays done.
//
// Keys or presses without a window system's time are left as they come.
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractSpinBox;
class QKeyEvent;
class QPointF;
class QWidget;
class QWindow;

namespace Util {

// The widget of the program's window under a point of that window (the window itself where no
// control is); null for a window that is not one of the program's widgets.
QWidget* widgetAt(const QWindow* window, const QPointF& at);

// The replay of the keys above, for every event of the application: installed as an event filter
// of the application object after any filter that judges the press by the box's text, so it acts
// first.
class KeyReplay : public QObject {
public:
    explicit KeyReplay(QObject* parent = nullptr);

    // The longest a window manager may hold a click back while keys typed after it go through.
    static constexpr std::int32_t kMostHeldBackMs = 5000;

    // Whether the window system shows a mouse button down that none of the program's windows has
    // heard of (on X11, asked of the X server; false elsewhere). Tests stand in for it.
    static std::function<bool()> pressHeldBack;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A key as the window system gave it.
    struct Stroke {
        std::uint32_t time;  // the window system's time of the key
        int key;
        Qt::KeyboardModifiers modifiers;
        quint32 scanCode, virtualKey, nativeModifiers;
        QString text;
        bool autoRepeat;
    };
    // A key typed into a box, and what the box was before it.
    struct NotedKey {
        Stroke stroke;
        double valueBefore;
        QString textBefore;
        int cursorBefore, selectionStartBefore, selectionLengthBefore;
        bool modifiedBefore;
    };
    struct WaitingKey {
        QPointer<QWindow> window;  // the window it came to
        Stroke stroke;
    };

    static Stroke strokeOf(const QKeyEvent& key);
    static void send(const QPointer<QWindow>& window, const Stroke& stroke);
    bool startsWaiting(const QWindow* window, const QKeyEvent& key);
    void note(QAbstractSpinBox* box, const QKeyEvent& key);
    void pressed(QWindow* window, const QWidget* on, std::uint32_t time);
    void typeHeldKeys();
    void letWaitingKeysGo();

    QPointer<QAbstractSpinBox> mNotedFor;  // the box the keys of mNoted went into
    std::vector<NotedKey> mNoted;          // since the last press in a window
    std::vector<Stroke> mHeld;             // keys to type again once the press has acted
    QPointer<QWindow> mHeldFor;            // the window of that press
    std::vector<WaitingKey> mWaiting;      // keys waiting for a press the window system holds
    QTimer mWaitCheck;                     // looks again whether that press is still held
    QElapsedTimer mWaited;
    bool mSending = false;                 // keys typed again or let go never wait
    bool mHeldTooLong = false;             // the last wait ended at kMostHeldBackMs, the button still down
};

}  // namespace Util
