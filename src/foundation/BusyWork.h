#pragma once
// Work the user waits for (reading a large picture) done on a worker thread while the GUI thread
// goes on painting and running its timers, under the busy cursor. Work that ends within a moment
// (less than two frames) is simply waited for: no busy cursor, and nothing below comes in. Off
// the GUI thread, or without an application, the work runs at once on the calling thread.
//
// What comes in while the worker runs:
// - The user's input (mouse, keys, wheel, tablet, touch, shortcuts) is dropped, not kept for
//   later, by the input hold (InputHold.h): a click or a key made during the wait never acts
//   afterwards on what the work changed. Input to a modal dialog opened during the wait (a
//   question the program asks there), and the OK and Cancel buttons, Return, Enter and Escape of
//   the dialog the wait is for (ForDialog), go through.
// - Events that are not input (timers, painting, the window system's drops, a quit signal) are
//   handled as ever. Whoever takes a drop then uses whenDone() to take its turn.
// - A quit ends the process only once the worker has ended: finishBeforeExit().

#include <functional>

class QWidget;

namespace BusyWork {

// Returns when the work is done; an exception it throws is thrown again here.
void run(const std::function<void()>& work);

// Work that must be done on the GUI thread and holds it a while (a large picture's upload to the
// GL): done at once, under the busy cursor, as part of a wait, and nothing else with it: the event
// loop does not turn, and the timers and steps due meanwhile (the autosave, a drop) take their
// turn after it as ever. The user's input made meanwhile, which waits in the queue until the work
// returns, is then dropped as during any wait, never acting afterwards on what the work changed;
// after work done within a moment (a small picture) it acts as ever.
void runHere(const std::function<void()>& work);

// Runs `step` on the GUI thread at once when no work is under way, else once the work under way
// has returned to its caller, after the steps given before it, in the order given. A step of the
// same kind still waiting is replaced: the later one takes its turn at the end of the line.
void whenDone(const char* kind, std::function<void()> step);

// The process is ending: work under way may stop early (its result is not used). The reading of
// pictures asks it between its steps and within its loops, per row or block (never per pixel),
// and gives up as a failed read does, with no result.
bool stopping();

// For the way out of the process (before std::exit): waits until no worker runs, so that none
// runs beside the destructors of static objects. The work is told by stopping().
void finishBeforeExit();

// While one lives, the waits begun on the GUI thread are for `dialog`, a modal dialog whose work
// they do: its OK and Cancel buttons, Return, Enter and Escape reach it during the wait (Cancel
// closes it at once; OK may take the work's result once it is ready); the rest of the input is
// dropped as ever. Whoever waited drops the work's result once the dialog has begun to close
// without OK.
class ForDialog {
public:
    explicit ForDialog(QWidget* dialog);
    ~ForDialog();
    ForDialog(const ForDialog&) = delete;
    ForDialog& operator=(const ForDialog&) = delete;
};

// Tests: runs on the worker thread before each work (an empty function: nothing).
void setBeforeWork(std::function<void()> hook);

}  // namespace BusyWork
