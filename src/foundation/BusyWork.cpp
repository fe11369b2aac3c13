#include "foundation/BusyWork.h"

#include "foundation/InputHold.h"
#include "foundation/Loggin.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <memory>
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

// The dialog the waits begun now are for (ForDialog), if any.
QWidget* dialogWaitedFor() { return dialogsWaitedFor().empty() ? nullptr : dialogsWaitedFor().back().data(); }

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
    InputHold& hold = InputHold::instance();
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
        token = hold.begin(dialogWaitedFor());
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
    InputHold& hold = InputHold::instance();
    const int token = hold.begin(dialogWaitedFor());
    QElapsedTimer took;
    took.start();
    work();
    // The event loop does not turn here: a timer or a step due meanwhile takes its turn after the
    // work as ever. Work that held the thread longer than a moment leaves the input made meanwhile
    // in the queue, dropped when it comes; after a moment's work (a small picture) it acts as after
    // any short step of the GUI thread.
    if (took.elapsed() >= kMomentMs) hold.dropMadeSince(took);
    hold.end(token);
    QGuiApplication::restoreOverrideCursor();
    // Gone at once, not only once the event loop turns after the next step (a long autosave).
    showCursorNow();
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
