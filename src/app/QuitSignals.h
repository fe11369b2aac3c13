#pragma once
// SIGTERM (a logout, `kill`), SIGHUP (the terminal closed) and SIGINT (Ctrl+C) end the program
// as a quit, not as a crash. The handler only writes the signal's number into a socket; the
// event loop reads it there and runs the quit on the GUI thread.
//
// A second signal ends the process at once (by the signal's default action), but once the window
// exists never before the quit has kept the user's work: one that comes while the quit writes its
// autosave ends the process right after (workKeptForQuit).
//
// A signal that comes while a picture is read (BusyWork) quits at once all the same: the document
// as it was before the read is kept, and the process ends once the worker has ended, which it
// does early (see BusyWork::finishBeforeExit and BusyWork::stopping).

#include <functional>

// Installs the handlers, first thing at start-up: from then on a signal is kept until the event
// loop reads it. Returns false, and leaves the signals as they were, when the socket cannot be
// made.
bool installQuitSignals();

// Has the event loop watch the socket; needs the application object.
void watchQuitSignals();

// What a signal runs once the window exists. Until it is set, a signal ends the process through
// the ordinary exit (lock file removed, no document work yet to keep), and a second one at once.
void setQuitOnSignal(std::function<void()> quit);

// The quit has kept the user's work: its autosave is on disk, or was tried, or there is nothing
// to keep. From here a further signal ends the process at once, and one that came since the
// first ends it now.
void workKeptForQuit();
