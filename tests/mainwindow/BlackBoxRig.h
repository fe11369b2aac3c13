#pragma once
// The real program on an X server of its own (focus and input of tests that run side by side
// must not cross), driven from outside with xdotool: an isolated home of a returning user, the
// program's log, and a start that waits for the untitled window and its event loop.
#include "foundation/Loggin.h"
#include "support/TestUtil.h"

#include <QCoreApplication>
#include <QImage>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSysInfo>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace blackbox {

constexpr int kTimeout = 90000;

// The foreground colour swatch at the foot of the tool bar, from the top-left corner of the main
// window's inside (its place without the frame).
constexpr QPoint kForegroundSwatch(24, 591);

// Polls until done() holds (each look is a query of the X server or the program's files), letting
// this process's own windows work when it has any; false when the time ran out first. The limit
// only ends a failure: a test waits for what it needs, never for a time. A look that starts a
// helper program costs a few milliseconds of the machine, so the looks come less often the longer
// the wait: what is nearly there is seen at once, and a long wait leaves the machine to the program.
inline bool waitFor(const std::function<bool()>& done, int ms = kTimeout) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int pause = 10;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        if (QCoreApplication::instance()) QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 80);
    }
    return true;
}

// Xvfb on a free display number, which it reports through -displayfd. Without key auto-repeat:
// on a busy machine a key that xdotool types may be held past the repeat delay and come twice.
class OwnDisplay {
public:
    OwnDisplay() {
        int fds[2];
        if (pipe(fds) != 0) return;
        mPid = fork();
        if (mPid == 0) {
            close(fds[0]);
            // Ends with the test, and holds none of its output: a test that crashed would leave
            // a server keeping CTest's pipe open, and CTest would wait for it without end.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            const int null = open("/dev/null", O_WRONLY);
            if (null >= 0) {
                dup2(null, STDOUT_FILENO);
                dup2(null, STDERR_FILENO);
                close(null);
            }
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1280x1024x24", "-nolisten", "tcp", "-noreset",
                   "-r", static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        while (poll(&p, 1, 20000) > 0) {
            char c = 0;
            if (read(fds[0], &c, 1) != 1 || c == '\n') break;
            number += c;
        }
        close(fds[0]);
        if (!number.empty()) mName = ":" + number;
    }
    ~OwnDisplay() {
        if (mPid > 0) {
            kill(mPid, SIGTERM);
            int status = 0;
            waitpid(mPid, &status, 0);
        }
    }
    const std::string& name() const { return mName; }

private:
    pid_t mPid = -1;
    std::string mName;
};

// A window manager on the display that `env` names: openbox as it is, xfwm4 and metacity in a
// D-Bus session of their own, without the accessibility bridge (GTK would start an accessibility
// bus launcher on the session bus that outlives the session and the test). Ended with the object.
class WindowManager {
public:
    WindowManager(const std::string& name, std::map<std::string, std::string> env) : mName(name), mDisplay(env["DISPLAY"]) {
        const std::string program = "/usr/bin/" + name;
        if (access(program.c_str(), X_OK) != 0) {
            mProblem = name + " is not installed (no " + program + ")";
            return;
        }
        if (name != "openbox" && access("/usr/bin/dbus-run-session", X_OK) != 0) {
            mProblem = name + " runs in a D-Bus session of its own, and dbus-run-session is not installed";
            return;
        }
        if (name == "openbox") {
            mProcess = std::make_unique<zt::ChildProcess>("/usr/bin/openbox", std::vector<std::string>{}, env);
        } else {
            env["NO_AT_BRIDGE"] = "1";
            std::vector<std::string> args{"--", "/usr/bin/" + name};
            if (name == "xfwm4") args.push_back("--compositor=off");
            mProcess = std::make_unique<zt::ChildProcess>("/usr/bin/dbus-run-session", args, env);
        }
    }
    ~WindowManager() {
        if (!mProcess) return;
        resume();
        // dbus-run-session ends its bus when the program it runs ends, not when it is ended
        // itself: under it, xfwm4 or metacity is ended instead, and the session winds down.
        const pid_t under = programUnderSession();
        if (under != 0 && kill(under, SIGTERM) == 0 && !mProcess->wait(kTimeout).timedOut) return;
        mProcess->kill(SIGTERM);
        mProcess->wait(kTimeout);
    }
    // Stops the window manager until resume(), as a machine too loaded to run it would: what the
    // X server hands it (a new window to map and activate, a request to activate one) waits. A
    // window manager stopped while it held the X server (it grabs it to take in a window) would
    // stop every program on the display: such a stop is undone and tried again once the server
    // answers. False when no try left the server answering.
    bool pause() {
        for (int attempt = 0; attempt < 10; ++attempt) {
            signalWindowManager(SIGSTOP);
            if (serverAnswers(2000)) return true;
            signalWindowManager(SIGCONT);
            serverAnswers(kTimeout);
        }
        return false;
    }
    void resume() { signalWindowManager(SIGCONT); }
    // Waits until the window manager has claimed the display. False at once when it is not
    // installed or has ended, and when it did not claim the display in time: problem() says which.
    bool ready() const {
        if (!mProblem.empty()) return false;
        bool ended = false;
        const bool claimed = waitFor([&] {
            if (!running()) return ended = true;
            return zt::runProcess("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", mDisplay}}, 30000)
                       .out.find("window id") != std::string::npos;
        });
        if (ended)
            mProblem = mName + " ended before it claimed the display";
        else if (!claimed)
            mProblem = mName + " did not claim the display in time";
        return claimed && !ended;
    }
    // Why the window manager is not ready; empty while nothing went wrong.
    const std::string& problem() const { return mProblem; }
    // Whether the X server answers a request within `ms`.
    bool serverAnswers(int ms) const {
        const zt::ProcessResult answer =
            zt::runProcess("/usr/bin/xprop", {"-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", mDisplay}}, ms);
        return !answer.timedOut && answer.exitCode == 0;
    }

private:
    // xfwm4 or metacity under dbus-run-session; 0 for openbox, which runs by itself.
    pid_t programUnderSession() const {
        std::error_code error;
        for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
             entry.increment(error)) {
            std::ifstream stat(entry->path() / "stat");
            // "pid (name) state ppid ..."
            std::string line;
            std::getline(stat, line);
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(line.substr(close + 1));
            char state = 0;
            pid_t parent = 0;
            rest >> state >> parent;
            if (parent == mProcess->pid() &&
                (line.find("(xfwm4)") != std::string::npos || line.find("(metacity)") != std::string::npos))
                return pid_t(std::stoi(line));
        }
        return 0;
    }
    void signalWindowManager(int signal) const {
        if (!mProcess) return;
        const pid_t under = programUnderSession();
        kill(under != 0 ? under : mProcess->pid(), signal);
    }
    // The process is alive: not ended, nor a zombie that waits to be reaped.
    bool running() const {
        const std::string stat = zt::readFile("/proc/" + std::to_string(mProcess->pid()) + "/stat");
        const std::size_t close = stat.rfind(')');
        return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] != 'Z';
    }

    std::string mName;
    std::string mDisplay;
    mutable std::string mProblem;
    std::unique_ptr<zt::ChildProcess> mProcess;
};

// The screen's pixels in `area`, read through a connection of its own to the X server `display`
// names: what is shown there, whichever program shows it. A null image when the server does not
// answer or the area is not all on the screen.
inline QImage grabScreen(const std::string& display, const QRect& area) {
    QImage image;
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    if (!xcb_connection_has_error(connection)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        if (!area.isEmpty() && QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels).contains(area)) {
            xcb_get_image_reply_t* reply = xcb_get_image_reply(
                connection,
                xcb_get_image(connection, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, int16_t(area.x()), int16_t(area.y()),
                              uint16_t(area.width()), uint16_t(area.height()), ~0u),
                nullptr);
            // 24 bits of colour in 32-bit pixels, blue first: Qt's RGB32 in this byte order.
            if (reply && reply->depth == 24 &&
                xcb_get_image_data_length(reply) == area.width() * area.height() * 4)
                image = QImage(xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4,
                               QImage::Format_RGB32)
                            .copy();
            std::free(reply);
        }
    }
    xcb_disconnect(connection);
    return image;
}

// Whether the window manager on `display` has handled every request made before the call (a
// program's raise, a request to activate a window): it is asked for the frame a new window
// would get (_NET_REQUEST_FRAME_EXTENTS), which it answers in turn. False when no answer came
// within `ms`.
inline bool windowManagerCaughtUp(const std::string& display, int ms = kTimeout) {
    xcb_connection_t* c = xcb_connect(display.c_str(), nullptr);
    bool answered = false;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        auto atom = [c](const char* name) {
            xcb_intern_atom_reply_t* reply =
                xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
            const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_NONE);
            std::free(reply);
            return found;
        };
        const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 10, 10, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_client_message_event_t request{};
        request.response_type = XCB_CLIENT_MESSAGE;
        request.format = 32;
        request.window = window;
        request.type = atom("_NET_REQUEST_FRAME_EXTENTS");
        xcb_send_event(c, 0, screen->root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&request));
        xcb_flush(c);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        pollfd watch{xcb_get_file_descriptor(c), POLLIN, 0};
        while (!answered && !xcb_connection_has_error(c)) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
                if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY &&
                    reinterpret_cast<xcb_property_notify_event_t*>(event)->atom == extents)
                    answered = true;
                std::free(event);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (answered || left.count() <= 0) break;
            poll(&watch, 1, int(left.count()));
        }
    }
    xcb_disconnect(c);
    return answered;
}

// The filled boxes of one colour in a picture: the bounding boxes of its 4-connected areas of
// pixels within `tolerance` of `colour` in each channel that are at least `minimum` large and
// fill at least half their box (a push button's face with its label; not a colour gradient's
// thin band of that colour, nor a line).
inline std::vector<QRect> filledBoxes(const QImage& picture, QRgb colour, int tolerance, QSize minimum) {
    const int width = picture.width(), height = picture.height();
    auto matches = [&](int x, int y) {
        const QRgb p = picture.pixel(x, y);
        return std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
               std::abs(qBlue(p) - qBlue(colour)) <= tolerance;
    };
    std::vector<char> seen(std::size_t(width) * std::size_t(height), 0);
    std::vector<QRect> boxes;
    for (int y0 = 0; y0 < height; ++y0)
        for (int x0 = 0; x0 < width; ++x0) {
            if (seen[std::size_t(y0) * width + x0] || !matches(x0, y0)) continue;
            std::vector<QPoint> todo{QPoint(x0, y0)};
            seen[std::size_t(y0) * width + x0] = 1;
            int left = x0, right = x0, top = y0, bottom = y0;
            long count = 0;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                ++count;
                left = std::min(left, p.x());
                right = std::max(right, p.x());
                top = std::min(top, p.y());
                bottom = std::max(bottom, p.y());
                for (const QPoint next : {p + QPoint(1, 0), p - QPoint(1, 0), p + QPoint(0, 1), p - QPoint(0, 1)}) {
                    if (next.x() < 0 || next.y() < 0 || next.x() >= width || next.y() >= height) continue;
                    char& mark = seen[std::size_t(next.y()) * width + next.x()];
                    if (!mark && matches(next.x(), next.y())) {
                        mark = 1;
                        todo.push_back(next);
                    }
                }
            }
            const QRect box(QPoint(left, top), QPoint(right, bottom));
            if (box.width() >= minimum.width() && box.height() >= minimum.height() &&
                count * 2 >= long(box.width()) * box.height())
                boxes.push_back(box);
        }
    return boxes;
}

// The window ids an xprop line lists ("... window id # 0x400015, 0x400024").
inline std::vector<unsigned long> windowIds(const std::string& line) {
    std::vector<unsigned long> ids;
    const std::size_t hash = line.find('#');
    if (hash == std::string::npos) return ids;
    std::istringstream in(line.substr(hash + 1));
    for (std::string word; in >> word;)
        if (word.rfind("0x", 0) == 0) ids.push_back(std::stoul(word, nullptr, 16));
    return ids;
}

// Where a run of the program lives: its X server and its home folder. A test can keep one for the
// next test of the same kind, with the program still running in it.
struct Place {
    OwnDisplay display;
    zt::TempDir root;
};

class Rig : public ::testing::Test {
protected:
    Rig() : Rig(std::make_shared<Place>()) {}
    // On a place of its own or one kept from an earlier test.
    explicit Rig(std::shared_ptr<Place> at) : place(std::move(at)) {}

    void SetUp() override {
        ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
        env["DISPLAY"] = display.name();
        env["ZONELS_AUTO_ANSWER"] = "1";
        // A returning user's preferences: no sample picker over the window, and no update check,
        // so that no run reaches the network.
        // (A kept place has them already, and maybe a program that reads them.)
        std::filesystem::create_directories(root.path() + "/config/Zonels");
        if (!zt::fileExists(conf()))
            zt::writeFile(conf(), "[General]\nLaunchCount=2\nLastVersion=10200\nCheckForUpdates=false\n");
        // Qt warns about a missing runtime folder; the program's log stays free of warnings.
        const std::string runtime = root.path() + "/runtime";
        std::filesystem::create_directories(runtime);
        chmod(runtime.c_str(), 0700);
        env["XDG_RUNTIME_DIR"] = runtime;
    }

    // Runs xdotool on the test's display. A search walks the window tree; a window that closes
    // while it walks (a menu, a dialog, a splash screen going) ends xdotool with an X error, so
    // such a search starts again, within the same time limit.
    zt::ProcessResult xdo(const std::vector<std::string>& args, int timeoutMs = 30000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     end - std::chrono::steady_clock::now())
                                     .count());
            zt::ProcessResult r =
                zt::runProcess("/usr/bin/xdotool", args, {{"DISPLAY", display.name()}}, std::max(left, 1));
            const bool search = !args.empty() && args.front() == "search";
            if (!search || r.exitCode == 0 || r.timedOut || r.err.find("BadWindow") == std::string::npos ||
                std::chrono::steady_clock::now() >= end)
                return r;
        }
    }
    std::string xprop(const std::vector<std::string>& args) {
        return zt::runProcess("/usr/bin/xprop", args, {{"DISPLAY", display.name()}}, 30000).out;
    }
    // The window the window manager shows as active; 0 for none.
    unsigned long active() {
        const std::vector<unsigned long> ids = windowIds(xprop({"-root", "_NET_ACTIVE_WINDOW"}));
        return ids.empty() ? 0 : ids.front();
    }
    // The shown window titled `title`, once it is on the screen; 0 when it did not come. (xdotool's
    // own wait looks again only every half second.)
    unsigned long visibleWindow(const std::string& title) {
        unsigned long id = 0;
        waitFor([&] {
            const zt::ProcessResult found = xdo({"search", "--onlyvisible", "--name", "^" + title + "$"});
            if (found.exitCode == 0) id = std::stoul(found.out.substr(0, found.out.find('\n')));
            return id != 0;
        });
        return id;
    }
    // A window's place on the screen without its frame.
    QRect clientRect(unsigned long id) {
        const std::string info =
            zt::runProcess("/usr/bin/xwininfo", {"-id", std::to_string(id)}, {{"DISPLAY", display.name()}}, 30000).out;
        auto value = [&](const std::string& key) {
            const std::size_t at = info.find(key);
            return at == std::string::npos ? 0 : std::stoi(info.substr(at + key.size()));
        };
        return {value("Absolute upper-left X:"), value("Absolute upper-left Y:"), value("Width:"), value("Height:")};
    }
    // The sizes of the frame the window manager puts around the window: left, top, right and
    // bottom; none while it has not framed it.
    std::optional<QMargins> frameExtents(unsigned long id) {
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const std::string extents = xprop({"-id", std::to_string(id), "_NET_FRAME_EXTENTS"});
        const std::size_t equals = extents.find('=');
        if (equals == std::string::npos) return std::nullopt;
        std::istringstream in(extents.substr(equals + 1));
        int left = 0, right = 0, top = 0, bottom = 0;
        char comma = 0;
        if (!(in >> left >> comma >> right >> comma >> top >> comma >> bottom)) return std::nullopt;
        return QMargins(left, top, right, bottom);
    }
    // The height of the title bar the window manager puts above the window.
    int titleBarHeight(unsigned long id) { return frameExtents(id).value_or(QMargins()).top(); }
    // The close box at the right end of the window's title bar, on the screen.
    QPoint closeBox(unsigned long id) {
        const QRect inside = clientRect(id);
        return {inside.right() - 8, inside.top() - titleBarHeight(id) / 2};
    }

    // The push buttons in the row of a dialog's default button, left to right on the screen, found
    // in what the dialog shows, whatever font sizes them: the program's style sheet fills the
    // default button #00a3df and the others #f3f3f3. (Which button is the default follows the
    // keyboard: a button the user pressed stays the default when the dialog shows again.) The
    // lowest row with a default button, once the dialog shows one; empty when it did not in time.
    // `theDefault`, when given, takes the default button of the row.
    std::vector<QRect> buttonRow(unsigned long dialog, QRect* theDefault = nullptr) {
        std::vector<QRect> row;
        waitFor(
            [&] {
                const QRect inside = clientRect(dialog);
                const QImage shown = grabScreen(display.name(), inside);
                if (shown.isNull()) return false;
                const QSize button(30, 14);
                const std::vector<QRect> defaults = filledBoxes(shown, qRgb(0x00, 0xa3, 0xdf), 3, button);
                if (defaults.empty()) return false;
                const QRect lowest = *std::max_element(
                    defaults.begin(), defaults.end(), [](const QRect& a, const QRect& b) { return a.bottom() < b.bottom(); });
                row = {lowest.translated(inside.topLeft())};
                if (theDefault) *theDefault = row.front();
                for (const QRect& other : filledBoxes(shown, qRgb(0xf3, 0xf3, 0xf3), 3, button))
                    if (std::abs(other.top() - lowest.top()) <= 3 && std::abs(other.bottom() - lowest.bottom()) <= 3)
                        row.push_back(other.translated(inside.topLeft()));
                std::sort(row.begin(), row.end(), [](const QRect& a, const QRect& b) { return a.left() < b.left(); });
                return true;
            },
            30000);
        return row;
    }

    std::string conf() const { return root.path() + "/config/Zonels/Zonels.conf"; }
    // A returning user who turned the start-up tips off: no window but the main one takes the
    // keyboard at the start, however late a busy machine shows it.
    void withoutStartupTips() const {
        zt::writeFile(conf(), "[General]\nLaunchCount=2\nLastVersion=10200\nCheckForUpdates=false\nShowTipsAtStartup=false\n");
    }
    std::string state(const std::string& name) const { return root.path() + "/state/Zonels/" + name; }
    std::string log() const { return zt::readFile(state("zonels-log.txt")); }

    // What a run that died leaves in its folder `folder` of the state folder ("" for the first,
    // "2/" for the second copy's): its work in the autosave file, its log, the lock file and the
    // lock of a process gone. The next start takes the folder and asks whether to load the work.
    void leaveDeadRun(const std::string& folder) {
        std::filesystem::create_directories(state(folder));
        std::filesystem::copy_file(std::string(ZONELS_SOURCE_DIR) + "/tests/core/fixtures/v9.znl",
                                   state(folder + "Zonels.autosave"));
        zt::writeFile(state(folder + "zonels-log.txt"), "the run that died\n");
        zt::writeFile(state(folder + "zonels-lockfile"), std::string(Loggin::kLockNotice) + "\nstartup complete\n");
        const pid_t gone = fork();
        ASSERT_GE(gone, 0);
        if (gone == 0) _exit(0);
        ASSERT_EQ(waitpid(gone, nullptr, 0), gone);
        zt::writeFile(state(folder + "zonels.lock"),
                      std::to_string(gone) + "\nzonels\n" + QSysInfo::machineHostName().toStdString() + "\n");
    }

    // Starts the program (or a copy of it) and waits for its untitled window and its event loop,
    // then focuses the window and waits for the splash screen to go and the start-up to complete
    // (not with `modal`: a start that opens a modal window keeps the focus there); returns the
    // window's id.
    std::string start(std::unique_ptr<zt::ChildProcess>& child, const std::string& program = ZONELS_EXECUTABLE,
                      bool modal = false) {
        child = std::make_unique<zt::ChildProcess>(program, std::vector<std::string>{}, env);
        const zt::ProcessResult found = xdo({"search", "--sync", "--name", "^Zonels - Untitled$"}, kTimeout);
        EXPECT_EQ(found.exitCode, 0) << found.err;
        std::string id = found.out.substr(0, found.out.find('\n'));
        EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "exec...", kTimeout));
        if (modal) return id;
        EXPECT_EQ(xdo({"windowfocus", "--sync", id}).exitCode, 0);
        // Focused, the canvas paints again and the splash screen goes.
        EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Hiding main GSS!", kTimeout));
        // Input sent before the program logs the end of its start-up can go astray on a busy machine
        // (arrow keys in a menu opened that early did not move to the next menu).
        EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Logger:  Startup complete", kTimeout));
        return id;
    }

    std::shared_ptr<Place> place;
    OwnDisplay& display = place->display;
    zt::TempDir& root = place->root;
    std::map<std::string, std::string> env = zt::isolatedEnvironment(root.path());
};

}  // namespace blackbox
