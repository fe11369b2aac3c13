#pragma once
// The user's input while the program makes the user wait (BusyWork), for the whole application:
// dropped, not kept for later, so that a click or a key made during the wait never acts afterwards
// on what the work changed.
//
// - A button or key pressed during the wait stays dropped until it is let go (its release, its
//   repeats and the moves while it is held); a key is the key on the keyboard, whatever the
//   modifiers make of it. The pointer's moves with no such button held go through (what shows
//   where the pointer is stays true), as do releases of what was pressed before the wait (a key
//   held since then repeats during the wait, dropped), input to a modal dialog opened during the
//   wait (a question the program asks there), and the OK and Cancel buttons, Return, Enter and
//   Escape of the dialog the wait is for. A key let go while another program has the keyboard is not waited for: its next
//   press acts as ever.
// - Work that holds the GUI thread (dropMadeSince) turns no event loop: the input made meanwhile
//   waits in the queue and comes once the work has returned, when the window system's times tell
//   it apart from the input made before and after. Only input is held back: timers and posted
//   steps take their turn after the work as ordinary steps.
//
// GUI thread only.

#include <QObject>
#include <QPointer>

#include <bitset>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

class QElapsedTimer;
class QKeyEvent;
class QWidget;

class InputHold : public QObject {
public:
    static InputHold& instance();

    // A wait begins: nothing the user does acts until end(token). `forDialog`, when not null, is
    // the dialog whose work it is: its OK and Cancel buttons, Return, Enter and Escape reach it.
    int begin(QWidget* forDialog);
    void end(int token);

    // Work held the GUI thread from the start of `began` up to now: the input made meanwhile, still
    // to come from the queue, is dropped when it comes. Asks the window system for its time once;
    // without one (off X11) nothing is dropped by time.
    void dropMadeSince(const QElapsedTimer& began);

    bool eventFilter(QObject* to, QEvent* event) override;

private:
    using QObject::QObject;

    // A key of the keyboard: its scan code, which its press and release share whatever the
    // modifiers made of it (Shift+2 pressed as "@" may be let go as "2"), or the key of an event
    // that has none.
    static std::int64_t keyOf(const QKeyEvent* event);

    struct Wait {
        int token;
        QPointer<QWidget> modalAtStart;
        QPointer<QWidget> forDialog;  // the dialog the wait is for
    };

    bool madeDuringAHold(const QEvent* event);
    bool answersTheDialog(QObject* to, QEvent* event) const;
    bool toDialogOfTheWait(QObject* to) const;
    void settle();

    std::vector<Wait> mWaits;
    int mLastToken = 0;
    Qt::MouseButtons mButtons;  // pressed during a wait, not yet let go
    std::set<std::int64_t> mKeys;  // likewise
    std::set<std::int64_t> mRepeating;  // held since before a wait, a repeat's release dropped, its press to come
    // The window system's times, first and last, of work that held the GUI thread, whose input may
    // still be in the queue: until input made after them comes.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> mHeld;
};

namespace Util {

// The keys of the keyboard the X server shows down now, by key code (a key event's native scan
// code on X11), asked once on a round trip; none without an X server.
std::bitset<256> keysShownDown();

// Whether a key event is a repeat of a key held down rather than the key pressed or let go. X
// repeats a held key as a release and a press of the same time, which Qt marks as a repeat only
// when it already sees the press queued behind the release. A release it could not mark, of a key
// the X server still shows down (asked once, on a round trip), is a repeat's all the same, and so
// is the press of the same key and time after it. Handlers of keys held for a while (Space for the
// Pan tool) ask it before they act on a key's release.
bool isKeyRepeat(const QKeyEvent& key);

}  // namespace Util
