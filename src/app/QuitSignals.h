#pragma once
// SIGTERM (a logout, `kill`), SIGHUP (the terminal closed) and SIGINT (Ctrl+C) end the program
// as a quit, not as a crash. The handler writes the signal's number into a socket; the event
// loop reads it there and runs the quit on the GUI thread.
//
// A second signal leaves the quit under way to end the program: only then is the user's work
// kept (the autosave written, or deleted when there is nothing to keep) and the folder's lock
// given back, so that the next start neither offers old work nor tells of a crash. A third one
// (Ctrl+C pressed a third time) ends the process at once, whatever it is doing, by the signal's
// default action: the way out of a program that no longer answers.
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
// the ordinary exit (lock file removed, no document work yet to keep).
void setQuitOnSignal(std::function<void()> quit);
