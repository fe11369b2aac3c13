#include "app/QuitSignals.h"

#include "foundation/BusyWork.h"
#include "foundation/Loggin.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kQuitSignals[] = {SIGTERM, SIGHUP, SIGINT};

// [0] is written by the handler, [1] read by the event loop.
int gSocket[2] = {-1, -1};
std::function<void()> gQuit;
bool gQuitting = false;

// Counted by the handler, on whichever thread the signal lands: lock-free, so safe there.
std::atomic<int> gSignals{0};
static_assert(std::atomic<int>::is_always_lock_free);

// The signal that ends the process at once.
constexpr int kEndingSignal = 3;

// Ends the process as the signal's default action does. Async-signal-safe; in the handler the
// signal stays pending until the handler returns.
void endOnSignal(int signal) {
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    ::raise(signal);
}

// Only async-signal-safe calls. The first two signals are sent to the event loop, one
// non-blocking send each (a full socket already holds a wake-up): the first quits, the second
// is only logged, and the quit goes on to its end. The third ends the process here.
void onSignal(int signal) {
    const int savedErrno = errno;
    if (gSignals.fetch_add(1) + 1 >= kEndingSignal) {
        // Dropped where the output cannot take it at once: nothing holds the end.
        static const char kNote[] = "Ending at once on a third quit signal\n";
        Loggin::writeStandardOutput(kNote, sizeof kNote - 1);
        endOnSignal(signal);
    } else {
        const unsigned char byte = static_cast<unsigned char>(signal);
        const ssize_t ignored = ::send(gSocket[0], &byte, 1, MSG_NOSIGNAL);
        (void)ignored;
    }
    errno = savedErrno;
}

const char* signalName(int signal) {
    switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGHUP: return "SIGHUP";
    case SIGINT: return "SIGINT";
    default: return "signal";
    }
}

void readSignals() {
    unsigned char bytes[64];
    ssize_t count;
    while ((count = ::read(gSocket[1], bytes, sizeof bytes)) > 0 || (count < 0 && errno == EINTR)) {
        for (ssize_t i = 0; i < count; ++i)
            Loggin::instance()(LogLevel::Echo, "Quitting on %s\n", signalName(bytes[i]));
    }
    if (gQuitting) return;
    gQuitting = true;
    if (gQuit) {
        gQuit();
        return;
    }
    BusyWork::finishBeforeExit();
    std::fflush(stdout);
    std::exit(0);
}

}  // namespace

bool installQuitSignals() {
    if (gSocket[0] >= 0) return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, gSocket) != 0) {
        Loggin::instance()(LogLevel::Warn, "Could not watch for quit signals: %s\n", std::strerror(errno));
        gSocket[0] = gSocket[1] = -1;
        return false;
    }
    struct sigaction action;
    std::memset(&action, 0, sizeof action);
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted calls resume.
    action.sa_flags = SA_RESTART;
    for (int signal : kQuitSignals) {
        // A signal the starter chose to ignore (nohup, a background job) stays ignored.
        struct sigaction previous;
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        sigaction(signal, &action, nullptr);
    }
    return true;
}

void watchQuitSignals() {
    if (gSocket[1] < 0 || !QCoreApplication::instance()) return;
    auto* notifier = new QSocketNotifier(gSocket[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { readSignals(); });
}

void setQuitOnSignal(std::function<void()> quit) { gQuit = std::move(quit); }
