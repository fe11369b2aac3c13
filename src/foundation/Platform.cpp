#include "foundation/Platform.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>
#include <QSocketNotifier>
#include <QGuiApplication>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <pwd.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>
#include <xcb/xinput.h>

namespace Platform {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

}  // namespace

std::string homeFolder() {
    std::string home = envOr("HOME", "");
    if (home.empty()) {
        if (passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    if (home.empty()) home = "/tmp";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string documentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return docs.toLocal8Bit().toStdString();
    return homeFolder();
}

std::string stateFolder() {
    std::string base = envOr("XDG_STATE_HOME", homeFolder() + "/.local/state");
    return withSlash(base) + "Zonels/";
}

std::string executablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string resourceFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string exe = executablePath();
    if (!exe.empty()) {
        fs::path dir = fs::path(exe).parent_path();
        while (!dir.empty()) {
            if (fs::is_directory(dir / "resources", ec)) return withSlash(dir.string());
            if (dir == dir.root_path()) break;
            dir = dir.parent_path();
        }
    }
    for (const char* installed : {"/usr/local/share/zonels", "/usr/share/zonels"}) {
        if (fs::is_directory(fs::path(installed) / "resources", ec)) return withSlash(installed);
    }
    return {};
}

QSettings& preferencesStore() {
    // The native format on Linux is an INI file: $XDG_CONFIG_HOME/Zonels/Zonels.conf.
    static QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Zonels", "Zonels");
    return store;
}

std::string userFullName() {
    if (passwd* pw = getpwuid(getuid())) {
        std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
        std::string name = gecos.substr(0, gecos.find(','));
        if (!name.empty()) return name;
        if (pw->pw_name) return pw->pw_name;
    }
    return envOr("USER", "");
}

std::string osDescription() {
    return QSysInfo::prettyProductName().toStdString();
}

bool openUrl(const std::string& url) {
    QString text = QString::fromUtf8(url.c_str());
    QUrl u = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
    return QDesktopServices::openUrl(u);
}

bool revealFolder(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str())));
}

bool isActiveApp() {
    return qApp && QApplication::activeWindow() != nullptr;
}

namespace {

// The toolkit's own connection to the X server; null off X11.
xcb_connection_t* xcbConnection() {
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

// Notes the time of every WM_DELETE_WINDOW message (ICCCM: the time is the second datum);
// consumes nothing.
class CloseRequestWatch : public QAbstractNativeEventFilter {
public:
    CloseRequestWatch(xcb_atom_t protocols, xcb_atom_t deleteWindow) : mProtocols(protocols), mDelete(deleteWindow) {}
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t" || !message) return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_CLIENT_MESSAGE) return false;
        const auto* client = static_cast<const xcb_client_message_event_t*>(message);
        if (client->format == 32 && client->type == mProtocols && client->data.data32[0] == mDelete)
            mTime = client->data.data32[1];
        return false;
    }
    unsigned long time() const { return mTime; }

private:
    xcb_atom_t mProtocols, mDelete;
    unsigned long mTime = 0;
};

CloseRequestWatch* closeWatch = nullptr;

// Whether the list of atoms `property` of `window` holds `atom` (at most `longs` of them read).
bool listHoldsAtom(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property, xcb_atom_t atom, std::uint32_t longs) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_ATOM, 0, longs), nullptr);
    bool found = false;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
        const int count = xcb_get_property_value_length(reply) / int(sizeof(xcb_atom_t));
        for (int i = 0; i < count && !found; ++i) found = atoms[i] == atom;
    }
    std::free(reply);
    return found;
}

// Whether the window manager says it handles the root property or message `atom`.
bool windowManagerSupports(xcb_connection_t* c, xcb_window_t root, xcb_atom_t atom) {
    return listHoldsAtom(c, root, internAtom(c, "_NET_SUPPORTED"), atom, 4096);
}

}  // namespace

namespace {

// The X ids of the program's top-level windows that the window system knows.
std::vector<xcb_window_t> ownWindows() {
    std::vector<xcb_window_t> own;
    for (const QWindow* window : QGuiApplication::allWindows())
        if (window->handle()) own.push_back(xcb_window_t(window->winId()));
    return own;
}

// The window `at` is inside; XCB_NONE for the root or a window gone.
xcb_window_t parentOf(xcb_connection_t* c, xcb_window_t at) {
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, at), nullptr);
    const xcb_window_t parent = tree && tree->root != at ? tree->parent : xcb_window_t(XCB_NONE);
    std::free(tree);
    return parent;
}

// Whether `at` is one of the program's windows or a window inside one of them, up to the root.
bool inProgram(xcb_connection_t* c, xcb_window_t at, const std::vector<xcb_window_t>& own) {
    for (; at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT; at = parentOf(c, at))
        if (std::find(own.begin(), own.end(), at) != own.end()) return true;
    return false;
}

// The window that has the keyboard: a window, XCB_NONE or XCB_INPUT_FOCUS_POINTER_ROOT.
xcb_window_t inputFocus(xcb_connection_t* c) {
    xcb_get_input_focus_reply_t* focus = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    const xcb_window_t at = focus ? focus->focus : xcb_window_t(XCB_NONE);
    std::free(focus);
    return at;
}

// The root window of the screen the program's windows are on.
xcb_window_t rootWindow(xcb_connection_t* c, const std::vector<xcb_window_t>& own) {
    if (!own.empty()) {
        xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, own.front()), nullptr);
        const xcb_window_t root = geometry ? geometry->root : xcb_window_t(XCB_NONE);
        std::free(geometry);
        if (root != XCB_NONE) return root;
    }
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    return screens.rem > 0 ? screens.data->root : xcb_window_t(XCB_NONE);
}

}  // namespace

bool keyboardOnAnotherWindowOfProgram(const QWidget* window) {
    xcb_connection_t* c = xcbConnection();
    const QWindow* handle = window ? window->window()->windowHandle() : nullptr;
    if (!c)
        return QGuiApplication::applicationState() == Qt::ApplicationActive &&
               (!handle || QGuiApplication::focusWindow() != handle);
    std::vector<xcb_window_t> own = ownWindows();
    if (handle && handle->handle()) std::erase(own, xcb_window_t(handle->winId()));
    // The focus may be on a window inside one of the program's.
    return inProgram(c, inputFocus(c), own);
}

bool keyboardInProgram() { return keyboardOnAnotherWindowOfProgram(nullptr); }

QWindow* windowWithKeyboard() {
    xcb_connection_t* c = xcbConnection();
    if (!c) return nullptr;
    for (xcb_window_t at = inputFocus(c); at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT; at = parentOf(c, at))
        for (QWindow* window : QGuiApplication::allWindows())
            if (window->handle() && xcb_window_t(window->winId()) == at) {
                while (window->parent()) window = window->parent();
                return window;
            }
    return nullptr;
}

namespace {

// The window the window manager shows as active (_NET_ACTIVE_WINDOW on the root; none between
// two), or nothing when no window manager keeps that hint.
std::optional<xcb_window_t> activeWindowHint(xcb_connection_t* c, xcb_window_t root) {
    const xcb_atom_t activeWindow = internAtom(c, "_NET_ACTIVE_WINDOW");
    if (root == XCB_NONE || !windowManagerSupports(c, root, activeWindow)) return std::nullopt;
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, activeWindow, XCB_ATOM_WINDOW, 0, 1), nullptr);
    xcb_window_t active = XCB_NONE;
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WINDOW && xcb_get_property_value_length(reply) >= 4)
        active = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return active;
}

}  // namespace

Front frontHolder(const FrontFacts& facts) {
    using Active = FrontFacts::Active;
    Front front = Front::Nobody;
    if (facts.keyboardInProgram)
        front = Front::Program;
    else if (facts.activeHintKept)
        // The window manager's word: the client window it shows as active, none between two. A
        // named window gone from the screen (a closing window that the window manager has not let
        // go of yet) is nobody's front.
        front = facts.active == Active::None || !facts.activeViewable ? Front::Nobody
                : facts.active == Active::Program                     ? Front::Program
                                                                      : Front::AnotherProgram;
    else
        // Without a window manager the keyboard's window tells: another client's, or nobody's.
        front = facts.keyboardOnNoWindow ? Front::Nobody : Front::AnotherProgram;
    // Nobody in front just after a window of the program went is the program's own closing: the
    // window manager has not activated the next window yet.
    if (front == Front::Nobody && facts.sinceWindowClosed && *facts.sinceWindowClosed < kClosingMoment)
        return Front::Program;
    return front;
}

namespace {

// Notes when one of the program's windows hides at the program's own word (not when the window
// manager takes it from the screen, as for another workspace); consumes nothing.
class ClosingWatch : public QObject {
public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Hide && !event->spontaneous() && watched->isWindowType())
            mAt = std::chrono::steady_clock::now();
        return false;
    }
    std::optional<double> secondsSince() const {
        if (!mAt) return std::nullopt;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - *mAt).count();
    }

private:
    std::optional<std::chrono::steady_clock::time_point> mAt;
};

// Gone with the application object.
QPointer<ClosingWatch> closingWatch;

}  // namespace

void watchWindowClosings() {
    if (!qApp || closingWatch) return;
    closingWatch = new ClosingWatch;
    closingWatch->setParent(qApp);
    qApp->installEventFilter(closingWatch);
}

std::optional<double> secondsSinceWindowClosed() {
    return closingWatch ? closingWatch->secondsSince() : std::nullopt;
}

Front frontHolder() {
    FrontFacts facts;
    facts.sinceWindowClosed = secondsSinceWindowClosed();
    xcb_connection_t* c = xcbConnection();
    if (!c) {
        facts.keyboardInProgram = isActiveApp();
        return frontHolder(facts);
    }
    const std::vector<xcb_window_t> own = ownWindows();
    const xcb_window_t focus = inputFocus(c);
    facts.keyboardInProgram = inProgram(c, focus, own);
    if (facts.keyboardInProgram) return frontHolder(facts);
    const xcb_window_t root = rootWindow(c, own);
    facts.keyboardOnNoWindow = focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root;
    const std::optional<xcb_window_t> hint = activeWindowHint(c, root);
    facts.activeHintKept = hint.has_value();
    if (hint) {
        const xcb_window_t active = *hint;
        if (active != XCB_NONE) {
            facts.active = inProgram(c, active, own) ? FrontFacts::Active::Program : FrontFacts::Active::Other;
            xcb_get_window_attributes_reply_t* attributes =
                xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, active), nullptr);
            facts.activeViewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(attributes);
        }
    }
    return frontHolder(facts);
}

void watchCloseRequests() {
    xcb_connection_t* c = xcbConnection();
    if (!c || closeWatch) return;
    closeWatch = new CloseRequestWatch(internAtom(c, "WM_PROTOCOLS"), internAtom(c, "WM_DELETE_WINDOW"));
    qApp->installNativeEventFilter(closeWatch);
}

unsigned long closeRequestTime() { return closeWatch ? closeWatch->time() : 0; }

namespace {

// The X server's time at this moment: the time of a property change on a window of a connection
// of its own (the toolkit's connection hands its events to the toolkit). 0 (CurrentTime) when the
// server cannot be reached.
xcb_timestamp_t serverTimeNow() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_timestamp_t time = XCB_CURRENT_TIME;
    if (!xcb_connection_has_error(c)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                          XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            const bool notice = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            if (notice) time = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (notice) break;
        }
    }
    xcb_disconnect(c);
    return time;
}

// A shown top-level window as the window manager's activation sees it.
struct ActivationTarget {
    xcb_connection_t* connection;
    xcb_window_t window;
    xcb_window_t root;
    bool managed;  // a window manager that handles _NET_ACTIVE_WINDOW runs
};

// None off X11 or for a window the window system does not have yet: the toolkit asks then.
std::optional<ActivationTarget> activationTarget(QWidget* window) {
    xcb_connection_t* c = xcbConnection();
    QWindow* handle = window->windowHandle();
    if (!c || !handle || !window->isVisible()) return std::nullopt;
    const auto id = xcb_window_t(handle->winId());
    xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    if (!geometry) return std::nullopt;
    const xcb_window_t root = geometry->root;
    std::free(geometry);
    return ActivationTarget{c, id, root, windowManagerSupports(c, root, internAtom(c, "_NET_ACTIVE_WINDOW"))};
}

// No window manager: the X server moves the keyboard in the order of the requests. (A closing
// window's unmapping may have moved it already, at a time later than the user's input, which the
// server would take for an outdated request.)
void focusWithoutWindowManager(const ActivationTarget& target) {
    xcb_set_input_focus(target.connection, XCB_INPUT_FOCUS_PARENT, target.window, XCB_CURRENT_TIME);
    xcb_flush(target.connection);
}

// Asks the window manager to activate the window, as the program's request at the window
// system's `time`.
void requestActivation(const ActivationTarget& target, xcb_timestamp_t time) {
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = target.window;
    event.type = internAtom(target.connection, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = 1;  // the request of an application
    event.data.data32[1] = time;
    const QWindow* focus = QGuiApplication::focusWindow();
    event.data.data32[2] = focus ? uint32_t(focus->winId()) : uint32_t(XCB_NONE);
    xcb_send_event(target.connection, 0, target.root,
                   XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(target.connection);
}

}  // namespace

void setShowWithoutActivating(QWidget* window, bool on) {
    if (!window) return;
    window->setAttribute(Qt::WA_ShowWithoutActivating, on);
    // A top-level window gets its window system's window here, so that it is told before it shows.
    if (on && window->isWindow()) window->winId();
    if (QWindow* handle = window->windowHandle()) handle->setProperty("_q_showWithoutActivating", on);
}

unsigned long windowSystemTimeNow() { return xcbConnection() ? serverTimeNow() : 0; }

void activateForUserInput(QWidget* window, unsigned long userTime) {
    if (!window) return;
    window = window->window();
    const std::optional<ActivationTarget> target = activationTarget(window);
    if (!target || (target->managed && userTime == 0)) {
        window->activateWindow();
        return;
    }
    if (!target->managed) {
        focusWithoutWindowManager(*target);
        return;
    }
    // The toolkit asks with the time of the last event it saw, which may be later than the
    // user's input (a property the window manager changed meanwhile): the program asks itself.
    requestActivation(*target, xcb_timestamp_t(userTime));
}

void activateInFront(QWidget* window) {
    if (!window) return;
    window = window->window();
    const std::optional<ActivationTarget> target = activationTarget(window);
    const xcb_timestamp_t now = target && target->managed ? serverTimeNow() : XCB_CURRENT_TIME;
    if (!target || (target->managed && now == XCB_CURRENT_TIME)) {
        window->activateWindow();
        return;
    }
    if (!target->managed) {
        focusWithoutWindowManager(*target);
        return;
    }
    // A window manager that names the window active already may do nothing on the request while
    // the keyboard is elsewhere (a program moved it past the window manager): the program moves
    // it back itself, where the window manager has it.
    if (activeWindowHint(target->connection, target->root) == target->window &&
        !inProgram(target->connection, inputFocus(target->connection), {target->window})) {
        xcb_set_input_focus(target->connection, XCB_INPUT_FOCUS_PARENT, target->window, now);
        xcb_flush(target->connection);
        return;
    }
    requestActivation(*target, now);
}

namespace {

// A text property of a window (WM_CLASS: instance and class, each ended by a zero byte).
std::string textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, XCB_ATOM_STRING, 0, 256), nullptr);
    std::string text;
    if (reply && reply->format == 8)
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    std::size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return text;
}

// Whether the window manager keeps the window above the others (_NET_WM_STATE_ABOVE).
bool keptAbove(xcb_connection_t* c, xcb_window_t window) {
    return listHoldsAtom(c, window, internAtom(c, "_NET_WM_STATE"), internAtom(c, "_NET_WM_STATE_ABOVE"), 64);
}

// The windows a list on the root names (_NET_CLIENT_LIST: those the window manager keeps, oldest
// first; _NET_CLIENT_LIST_STACKING: as it stacks them, lowest first); none without a window manager
// that keeps the list.
std::vector<xcb_window_t> windowList(xcb_connection_t* c, xcb_window_t root, const char* list) {
    std::vector<xcb_window_t> windows;
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, root, internAtom(c, list), XCB_ATOM_WINDOW, 0, 4096), nullptr);
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WINDOW) {
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        windows.assign(ids, ids + xcb_get_property_value_length(reply) / int(sizeof(xcb_window_t)));
    }
    std::free(reply);
    return windows;
}

std::vector<xcb_window_t> managedWindows(xcb_connection_t* c, xcb_window_t root) {
    return windowList(c, root, "_NET_CLIENT_LIST");
}

bool isSplashScreen(xcb_connection_t* c, xcb_window_t window) {
    return listHoldsAtom(c, window, internAtom(c, "_NET_WM_WINDOW_TYPE"), internAtom(c, "_NET_WM_WINDOW_TYPE_SPLASH"), 16);
}

// A single 32-bit value of a window's property; none when the window does not have it.
std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type) {
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, property, type, 0, 1), nullptr);
    std::optional<std::uint32_t> value;
    if (reply && reply->format == 32 && reply->type == type && xcb_get_property_value_length(reply) >= 4)
        value = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    std::free(reply);
    return value;
}

// The time of the user's last click or key in `window` by the window's own word (_NET_WM_USER_TIME,
// on the window its _NET_WM_USER_TIME_WINDOW names, else on itself); none when it does not say.
std::optional<xcb_timestamp_t> userTime(xcb_connection_t* c, xcb_window_t window) {
    const std::optional<std::uint32_t> holder =
        cardinalProperty(c, window, internAtom(c, "_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW);
    return cardinalProperty(c, holder && *holder != XCB_NONE ? *holder : window, internAtom(c, "_NET_WM_USER_TIME"),
                            XCB_ATOM_CARDINAL);
}

// Whether the X server's time `a` is later than `b` (the times wrap around).
bool later(xcb_timestamp_t a, xcb_timestamp_t b) { return std::int32_t(a - b) > 0; }

std::vector<xcb_window_t> stackedWindows(xcb_connection_t* c, xcb_window_t root) {
    return windowList(c, root, "_NET_CLIENT_LIST_STACKING");
}

// The process that shows the window, by the window's own word (_NET_WM_PID); none when it does not
// say.
std::optional<std::uint32_t> processOf(xcb_connection_t* c, xcb_window_t window) {
    return cardinalProperty(c, window, internAtom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
}

// The window `window` stands on (WM_TRANSIENT_FOR), XCB_NONE for none.
xcb_window_t transientFor(xcb_connection_t* c, xcb_window_t window) {
    return cardinalProperty(c, window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW).value_or(XCB_NONE);
}

// The window `window` is in that the root holds as its child: the window manager's frame around a
// client's window, or the window itself without one; XCB_NONE for none.
xcb_window_t topLevelOf(xcb_connection_t* c, xcb_window_t root, xcb_window_t window) {
    for (int depth = 0; window != XCB_NONE && window != root && depth < 32; ++depth) {
        const xcb_window_t parent = parentOf(c, window);
        if (parent == root) return window;
        window = parent;
    }
    return XCB_NONE;
}

// Whether a window of another copy (one of class `ours`) kept above the other windows stands
// higher than `mine`: another copy's question in front of it, or the window that one stands on.
bool anotherCopysAbove(xcb_connection_t* c, xcb_window_t root, const std::vector<xcb_window_t>& own, xcb_window_t mine,
                       const std::string& ours) {
    const std::vector<xcb_window_t> stacking = stackedWindows(c, root);
    for (auto window = stacking.rbegin(); window != stacking.rend(); ++window) {
        if (*window == mine) break;
        if (!inProgram(c, *window, own) && keptAbove(c, *window) && textProperty(c, *window, XCB_ATOM_WM_CLASS) == ours)
            return true;
    }
    return false;
}

}  // namespace

struct WindowsSince::Watch {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_window_t clock = XCB_NONE;  // an input-only window of the watch's own, to read the time
    xcb_atom_t list = XCB_ATOM_NONE;
    xcb_atom_t active = XCB_ATOM_NONE;
    std::uint8_t inputExtension = 0;  // the X Input extension's major opcode; 0 without it
    xcb_timestamp_t moment = 0;
    bool activeChanged = false;
    std::function<void()> onActiveChange;
    std::vector<xcb_window_t> before;                    // listed at the moment, and still
    std::vector<std::uint32_t> starting;                 // processes with a splash screen then
    std::vector<std::pair<xcb_window_t, xcb_timestamp_t>> came;  // listed since, with the time
    std::vector<xcb_window_t> fromTaskBar;                       // the user's, from a task bar
    std::vector<xcb_timestamp_t> inputs;  // the times of the user's presses of a key or button
    // The top-level windows (frames) the user pressed a button in, with the time.
    std::vector<std::pair<xcb_window_t, xcb_timestamp_t>> clicks;
    std::unique_ptr<QSocketNotifier> notifier;

    // The list as it is now, after a change of it at `time` (none: before the moment).
    void listChanged(std::optional<xcb_timestamp_t> time) {
        const std::vector<xcb_window_t> now = managedWindows(c, root);
        auto listed = [&](xcb_window_t window) { return std::find(now.begin(), now.end(), window) != now.end(); };
        std::erase_if(before, [&](xcb_window_t window) { return !listed(window); });
        std::erase_if(came, [&](const auto& entry) { return !listed(entry.first); });
        for (const xcb_window_t window : now) {
            if (isListed(window)) continue;
            // A window found on reading the list came at the earliest change not yet read.
            if (time) {
                came.emplace_back(window, *time);
            } else {
                before.push_back(window);
                if (const std::optional<std::uint32_t> pid = processOf(c, window); pid && isSplashScreen(c, window))
                    starting.push_back(*pid);
            }
        }
    }

    bool isListed(xcb_window_t window) const {
        return std::find(before.begin(), before.end(), window) != before.end() ||
               std::find_if(came.begin(), came.end(), [&](const auto& entry) { return entry.first == window; }) !=
                   came.end();
    }

    // The user's key or button press at `time` (button: which one, 0 for a key). The window a
    // button goes to is the one under the pointer: read at once, before a person's hand moves on.
    void userPressed(xcb_timestamp_t time, std::uint32_t button) {
        inputs.push_back(time);
        if (inputs.size() > 256) inputs.erase(inputs.begin());
        if (button == 0 || button > 3) return;  // a wheel turns no window to the front
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(c, xcb_query_pointer(c, root), nullptr);
        if (pointer && pointer->same_screen && pointer->child != XCB_NONE) clicks.emplace_back(pointer->child, time);
        std::free(pointer);
        if (clicks.size() > 256) clicks.erase(clicks.begin());
    }

    // Takes in what the window system told since the last look.
    void read() {
        if (!c || xcb_connection_has_error(c)) return;
        while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                if (notice->window == root && notice->atom == list)
                    listChanged(moment == 0 ? std::nullopt : std::optional<xcb_timestamp_t>(notice->time));
                else if (notice->window == root && notice->atom == active)
                    activeChanged = true;
                else if (notice->window == clock && moment == 0)
                    moment = notice->time;
            }
            if (type == XCB_CLIENT_MESSAGE && moment != 0) {
                // Requests to the window manager are sent to the root window, for any client that
                // watches its structure to see. One from a task bar or pager is the user's.
                const auto* request = reinterpret_cast<const xcb_client_message_event_t*>(event);
                if (request->type == active && request->format == 32 && request->data.data32[0] == 2)
                    fromTaskBar.push_back(request->window);
            }
            if (type == XCB_GE_GENERIC && moment != 0 && inputExtension != 0) {
                // The X Input extension tells of every press of the user's keys and buttons,
                // whichever window it goes to, with the time the window that gets it sees.
                const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                if (raw->extension == inputExtension && later(raw->time + 1, moment)) {
                    if (raw->event_type == XCB_INPUT_RAW_BUTTON_PRESS)
                        userPressed(raw->time, raw->detail);
                    else if (raw->event_type == XCB_INPUT_RAW_KEY_PRESS)
                        userPressed(raw->time, 0);
                }
            }
            std::free(event);
        }
    }

    // Takes in everything the window system did until now: what the replies read next tell is
    // no newer than the user's presses taken in.
    void catchUp() {
        if (!c || xcb_connection_has_error(c)) return;
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        read();
    }

    // Asks the X server to tell the watch of the user's presses; false without the extension.
    bool watchUserInput() {
        const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_input_id);
        if (!extension || !extension->present) return false;
        xcb_input_xi_query_version_reply_t* version =
            xcb_input_xi_query_version_reply(c, xcb_input_xi_query_version(c, 2, 2), nullptr);
        const bool raw = version && (version->major_version > 2 ||
                                     (version->major_version == 2 && version->minor_version >= 1));
        std::free(version);
        // Raw events reach the root window from 2.0 on, but only outside grabs before 2.1 (a
        // window manager grabs the button it activates a window with).
        if (!raw) return false;
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS};
        xcb_input_xi_select_events(c, root, 1, &mask.head);
        inputExtension = extension->major_opcode;
        return true;
    }
};

WindowsSince::WindowsSince() {
    xcb_connection_t* toolkit = xcbConnection();
    if (!toolkit) return;
    auto watch = std::make_unique<Watch>();
    watch->c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(watch->c)) {
        xcb_disconnect(watch->c);
        return;
    }
    xcb_connection_t* c = watch->c;
    watch->root = rootWindow(toolkit, ownWindows());
    watch->list = internAtom(c, "_NET_CLIENT_LIST");
    watch->active = internAtom(c, "_NET_ACTIVE_WINDOW");
    watch->watchUserInput();
    // The changes of the list from here on come as events, in the X server's order: those before
    // the moment's own change are the windows there as it came.
    const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
    const uint32_t rootEvents = XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, watch->root, XCB_CW_EVENT_MASK, &rootEvents);
    watch->listChanged(std::nullopt);
    watch->clock = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, watch->clock, watch->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
    xcb_change_property(c, XCB_PROP_MODE_APPEND, watch->clock, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(c);
    while (watch->moment == 0 && !xcb_connection_has_error(c)) {
        xcb_generic_event_t* event = xcb_wait_for_event(c);
        if (!event) break;
        const auto* notice = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY) {
            if (notice->window == watch->clock)
                watch->moment = notice->time;
            else if (notice->window == watch->root && notice->atom == watch->list)
                watch->listChanged(std::nullopt);
        }
        std::free(event);
    }
    if (watch->moment == 0) {
        xcb_disconnect(c);
        return;
    }
    Watch* reader = watch.get();
    watch->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    QObject::connect(watch->notifier.get(), &QSocketNotifier::activated, [reader] {
        reader->read();
        if (!reader->activeChanged || !reader->onActiveChange) return;
        reader->activeChanged = false;
        // Not from inside a look at the windows, which reads the connection too.
        QTimer::singleShot(0, reader->notifier.get(), reader->onActiveChange);
    });
    mWatch = std::move(watch);
}

WindowsSince::~WindowsSince() {
    if (!mWatch) return;
    mWatch->notifier.reset();
    xcb_disconnect(mWatch->c);
}

unsigned long WindowsSince::moment() const { return mWatch ? mWatch->moment : 0; }

bool WindowsSince::listedBefore(unsigned long window) {
    if (!mWatch) return false;
    mWatch->read();
    return std::find(mWatch->before.begin(), mWatch->before.end(), xcb_window_t(window)) != mWatch->before.end();
}

bool WindowsSince::startingAtMoment(unsigned long window) {
    if (!mWatch) return false;
    const std::optional<std::uint32_t> pid = processOf(mWatch->c, xcb_window_t(window));
    return pid && std::find(mWatch->starting.begin(), mWatch->starting.end(), *pid) != mWatch->starting.end();
}

std::optional<unsigned long> WindowsSince::cameAt(unsigned long window) {
    if (!mWatch) return std::nullopt;
    mWatch->read();
    for (const auto& [came, time] : mWatch->came)
        if (came == xcb_window_t(window)) return time;
    return std::nullopt;
}

bool WindowsSince::turnedTo(unsigned long window) {
    if (!mWatch) return false;
    Watch& watch = *mWatch;
    // The user time is read first: the presses taken in after it are all those it can name.
    const std::optional<xcb_timestamp_t> input = userTime(watch.c, xcb_window_t(window));
    watch.catchUp();
    const std::optional<unsigned long> came = cameAt(window);
    const xcb_timestamp_t from = came ? xcb_timestamp_t(*came) : watch.moment;
    // Without word of the user's presses, any later input the window names is taken for the user's.
    if (watch.inputExtension == 0) return input && later(*input, from);
    if (input && later(*input + 1, from) &&
        std::find(watch.inputs.begin(), watch.inputs.end(), *input) != watch.inputs.end())
        return true;
    const xcb_window_t frame = topLevelOf(watch.c, watch.root, xcb_window_t(window));
    return frame != XCB_NONE && std::any_of(watch.clicks.begin(), watch.clicks.end(), [&](const auto& click) {
               return click.first == frame && later(click.second + 1, from);
           });
}

bool WindowsSince::tookItItself(unsigned long window) {
    if (!mWatch || mWatch->inputExtension == 0) return false;
    Watch& watch = *mWatch;
    const std::optional<xcb_timestamp_t> input = userTime(watch.c, xcb_window_t(window));
    watch.catchUp();
    return input && later(*input, watch.moment) &&
           std::find(watch.inputs.begin(), watch.inputs.end(), *input) == watch.inputs.end();
}

unsigned long WindowsSince::keyboardWindow() {
    if (!mWatch) return 0;
    Watch& watch = *mWatch;
    const std::optional<xcb_window_t> active = activeWindowHint(watch.c, watch.root);
    const xcb_window_t focus = inputFocus(watch.c);
    watch.read();
    if (!active) return 0;
    // A program may move the keyboard itself, past the window manager, into one of the windows
    // the window manager keeps (Qt does, for a window whose transient had the keyboard).
    for (xcb_window_t at = focus; at != XCB_NONE && at != XCB_INPUT_FOCUS_POINTER_ROOT && at != watch.root;
         at = parentOf(watch.c, at))
        if (watch.isListed(at)) return at;
    return *active;
}

bool WindowsSince::askedFromTaskBar(unsigned long window) {
    if (!mWatch) return false;
    mWatch->read();
    return std::find(mWatch->fromTaskBar.begin(), mWatch->fromTaskBar.end(), xcb_window_t(window)) !=
           mWatch->fromTaskBar.end();
}

void WindowsSince::onActiveChange(std::function<void()> changed) {
    if (mWatch) mWatch->onActiveChange = std::move(changed);
}

ActiveBeside activeBesideQuestion(WindowsSince& since, const QWidget* question) {
    xcb_connection_t* c = xcbConnection();
    if (!c) return ActiveBeside::Nobody;
    const std::vector<xcb_window_t> own = ownWindows();
    if (own.empty()) return ActiveBeside::Nobody;
    const xcb_window_t root = rootWindow(c, own);
    const std::optional<xcb_window_t> active =
        since.moment() != 0 ? std::optional<xcb_window_t>(since.keyboardWindow()) : activeWindowHint(c, root);
    if (!active || *active == XCB_NONE) return ActiveBeside::Nobody;
    if (inProgram(c, *active, own)) return ActiveBeside::Program;
    // A window gone from the screen that the window manager still names for a moment (another
    // copy's question just answered, metacity) is nobody's: it has no class to tell whose it was.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, *active), nullptr);
    const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    if (!shown) return ActiveBeside::Nobody;
    // The program's windows all have the program's class (the question's own is read: another
    // of the program's windows may be going). A window gone before its class was read is
    // nobody's.
    const QWindow* handle = question ? question->window()->windowHandle() : nullptr;
    const xcb_window_t mine = handle && handle->handle() ? xcb_window_t(handle->winId()) : xcb_window_t(XCB_NONE);
    const std::string ours = textProperty(c, mine != XCB_NONE ? mine : own.front(), XCB_ATOM_WM_CLASS);
    const std::string itsClass = textProperty(c, *active, XCB_ATOM_WM_CLASS);
    if (ours.empty() || itsClass.empty()) return ActiveBeside::Nobody;
    if (itsClass != ours) return ActiveBeside::Elsewhere;
    // Another copy's question in front, or the window it stands on.
    if (keptAbove(c, *active)) return ActiveBeside::Nobody;
    // A window there as the question showed is the user's, and so is one that stands on it; but
    // not one whose program gave it the keyboard since, or a splash screen: a copy starting,
    // which puts its own windows in front on the way, and so is a window of a copy that showed
    // its splash screen then.
    xcb_window_t at = isSplashScreen(c, *active) || since.startingAtMoment(*active) || since.tookItItself(*active)
                          ? XCB_NONE
                          : *active;
    for (int depth = 0; at != XCB_NONE && at != root && depth < 8; ++depth, at = transientFor(c, at))
        if (since.listedBefore(at)) return ActiveBeside::UsersCopy;
    // One not seen to come is left alone: nothing tells whose it is.
    const std::optional<unsigned long> came =
        since.listedBefore(*active) ? std::optional<unsigned long>(since.moment()) : since.cameAt(*active);
    if (!came) return ActiveBeside::UsersCopy;
    // A click in it since it came, or a key typed into it: the user turned to it.
    if (since.turnedTo(*active) || since.askedFromTaskBar(*active)) return ActiveBeside::UsersCopy;
    // Of several questions in front, the highest takes the keyboard back: the one the user sees.
    return anotherCopysAbove(c, root, own, mine, ours) ? ActiveBeside::Nobody : ActiveBeside::NewCopy;
}

bool anotherCopyAsksAbove(const QWidget* question) {
    xcb_connection_t* c = xcbConnection();
    const QWindow* handle = question ? question->window()->windowHandle() : nullptr;
    if (!c || !handle || !handle->handle()) return false;
    const std::vector<xcb_window_t> own = ownWindows();
    const xcb_window_t mine = xcb_window_t(handle->winId());
    const std::string ours = textProperty(c, mine, XCB_ATOM_WM_CLASS);
    return !ours.empty() && anotherCopysAbove(c, rootWindow(c, own), own, mine, ours);
}

bool anotherCopyAsksInFront() {
    xcb_connection_t* c = xcbConnection();
    if (!c) return false;
    const std::vector<xcb_window_t> own = ownWindows();
    if (own.empty()) return false;
    const std::string ours = textProperty(c, own.front(), XCB_ATOM_WM_CLASS);
    if (ours.empty()) return false;
    for (const xcb_window_t window : managedWindows(c, rootWindow(c, own))) {
        if (inProgram(c, window, own) || !keptAbove(c, window) || textProperty(c, window, XCB_ATOM_WM_CLASS) != ours)
            continue;
        xcb_get_window_attributes_reply_t* attributes =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
        const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (shown) return true;
    }
    return false;
}

bool windowManagerRuns() {
    xcb_connection_t* c = xcbConnection();
    return c && windowManagerSupports(c, rootWindow(c, ownWindows()), internAtom(c, "_NET_ACTIVE_WINDOW"));
}

unsigned long windowManagersActiveWindow() {
    xcb_connection_t* c = xcbConnection();
    if (!c) return 0;
    return activeWindowHint(c, rootWindow(c, ownWindows())).value_or(XCB_NONE);
}

bool autoAnswerEnabled() {
    return std::getenv("ZONELS_AUTO_ANSWER") != nullptr;
}

std::string autoAnswer() {
    std::string a = envOr("ZONELS_AUTO_ANSWER", "");
    for (auto& c : a) c = char(std::tolower((unsigned char)c));
    if (a == "yes" || a == "no" || a == "cancel") return a;
    return {};
}

bool fileAnswerEnabled() {
    return std::getenv("ZONELS_FILE_ANSWER") != nullptr;
}

std::string fileAnswers() {
    return envOr("ZONELS_FILE_ANSWER", "");
}

}  // namespace Platform
