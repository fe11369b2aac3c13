#pragma once
// Work the user waits for (reading a large picture) done on a worker thread while the GUI thread
// goes on painting and running its timers. User input waits until the work is done, so nothing
// the user does can act on a half-done state; the busy cursor shows meanwhile. Off the GUI
// thread, or without an application, the work runs at once on the calling thread.

#include <functional>

namespace BusyWork {

// Returns when the work is done; an exception it throws is thrown again here.
void run(const std::function<void()>& work);

// Tests: runs on the worker thread before each work (an empty function: nothing).
void setBeforeWork(std::function<void()> hook);

}  // namespace BusyWork
