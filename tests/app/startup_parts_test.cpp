// The small classes beside main: slider style, exception guard, native key filter and the
// Qt message handler.
#include "foundation/Loggin.h"
#include "app/Startup.h"
#include "foundation/Platform.h"
#include "mainwindow/BlackBoxRig.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFileOpenEvent>
#include <QGuiApplication>
#include <QWindow>
#include <QStyleFactory>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>


namespace {

// An X server of the test program's own, with a window manager: the keyboard belongs to the
// whole display. Both start before the application connects, as they do for the program.
blackbox::OwnDisplay& display() {
    static blackbox::OwnDisplay own;
    return own;
}

blackbox::WindowManager& windowManager() {
    static zt::TempDir root;
    static blackbox::WindowManager wm("openbox", [] {
        std::map<std::string, std::string> env = zt::isolatedEnvironment(root.path());
        env["DISPLAY"] = display().name();
        return env;
    }());
    return wm;
}

ZonApp& app() {
    static int argc = 1;
    static char name[] = "startup_parts_test";
    static char* argv[] = {name, nullptr};
    static ZonApp* application = [] {
        if (!display().name().empty()) {
            setenv("DISPLAY", display().name().c_str(), 1);
            windowManager().ready();
        }
        return new ZonApp(argc, argv);
    }();
    return *application;
}

class Thrower : public QObject {
public:
    bool event(QEvent*) override { throw std::runtime_error("boom"); }
};

TEST(StartupParts, SliderClicksJumpToThePosition) {
    app();
    SliderStyle style(QStyleFactory::create("Fusion"));
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_AbsoluteSetButtons), int(Qt::LeftButton));
    std::unique_ptr<QStyle> plain(QStyleFactory::create("Fusion"));
    EXPECT_EQ(style.styleHint(QStyle::SH_Slider_PageSetButtons), plain->styleHint(QStyle::SH_Slider_PageSetButtons));
}

TEST(StartupParts, ExceptionInAnEventIsLoggedAndTheEventUnhandled) {
    ZonApp& application = app();
    Thrower thrower;
    QEvent event(QEvent::User);
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(application.notify(&thrower, &event));
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(Loggin::instance().sessionLog.find("ERROR]  Caught an exception of some sort!\n"), std::string::npos);
}

TEST(StartupParts, NativeKeyPressesPassThrough) {
    NativeKeyFilter filter;
    unsigned char keyPress[32] = {2};
    qintptr result = 0;
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", keyPress, &result));
    EXPECT_FALSE(filter.nativeEventFilter("xcb_generic_event_t", nullptr, &result));
}

TEST(StartupParts, QtMessagesGoToTheLogUnlessAboutParsing) {
    app();
    ::testing::internal::CaptureStdout();
    myMessageOutput(QtWarningMsg, QMessageLogContext(), "could not parse the thing");
    myMessageOutput(QtWarningMsg, QMessageLogContext(), "a plain warning");
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("QT:  could not parse the thing\n"), std::string::npos);
    const std::string& log = Loggin::instance().sessionLog;
    EXPECT_EQ(log.find("parse the thing"), std::string::npos);
    EXPECT_NE(log.find("WARN]  QT message:  a plain warning\n"), std::string::npos);
}

TEST(StartupParts, OpenEventsAreRecordedNotConsumed) {
    app();
    OpenDemon demon;
    QFileOpenEvent event(QString("/tmp/some file.znl"));
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(demon.eventFilter(nullptr, &event));
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(fileToOpen, "/tmp/some file.znl");
    fileToOpen.clear();
}

// The document named on the command line is the first argument that is no option, whatever it
// names or whether anything has that name: opening it tells the user what is wrong with it.
TEST(StartupParts, TheFirstArgumentThatIsNoOptionIsTheDocument) {
    struct Case {
        std::vector<std::string> arguments;
        std::string document;
    };
    for (const Case& c : {Case{{"zonels", "--localResources", "art/../gone.znl", "/tmp/doc.znl"}, "/start/gone.znl"},
                          Case{{"zonels", "/tmp/a b.znl"}, "/tmp/a b.znl"},
                          Case{{"zonels", "--localResources"}, ""}, Case{{"zonels"}, ""}}) {
        std::vector<std::string> texts = c.arguments;
        std::vector<char*> argv;
        for (std::string& text : texts) argv.push_back(text.data());
        EXPECT_EQ(documentArgument(int(argv.size()), argv.data(), "/start"), c.document) << c.arguments.back();
    }
}

// The toolkit takes its own request to activate a window for the window manager's answer. The
// splash screen's request, read back only after the keyboard went to the main window (or once the
// splash screen had gone), made the toolkit name the splash screen as the window with the
// keyboard, while the window system had it on the main window, which the window manager left it
// on: the main window's shortcuts went nowhere until the next click. A real Ctrl+O must reach the
// main window's shortcut.
TEST(StartupParts, TheSplashScreenGoneLeavesTheKeyboardToTheWindowThatHasIt) {
    app();
    ASSERT_FALSE(display().name().empty()) << "Xvfb did not start";
    ASSERT_TRUE(windowManager().ready()) << windowManager().problem();

    QWidget main;
    main.setWindowTitle("Main");
    main.resize(400, 300);
    int opened = 0;
    auto* open = new QAction(&main);
    open->setShortcut(QKeySequence("Ctrl+O"));
    QObject::connect(open, &QAction::triggered, [&] { ++opened; });
    main.addAction(open);
    const auto exposed = [](QWidget& window) {
        return blackbox::waitFor([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 20000);
    };
    main.show();
    ASSERT_TRUE(exposed(main)) << "the main window did not show";
    const auto mainHasTheKeyboard = [&] {
        return QGuiApplication::focusWindow() == main.windowHandle() && Platform::windowWithKeyboard() == main.windowHandle();
    };

    // The splash screen's request, as the toolkit sends it: to the root, where the window manager
    // takes it, and the toolkit hears it too. The window manager, stopped as on a busy machine,
    // answers only once the splash screen has gone.
    const auto requestFor = [](QWidget& splash) {
        xcb_connection_t* c = xcb_connect(nullptr, nullptr);
        ASSERT_EQ(xcb_connection_has_error(c), 0);
        const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(c, 0, 18, "_NET_ACTIVE_WINDOW");
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, cookie, nullptr);
        ASSERT_NE(atom, nullptr);
        xcb_client_message_event_t event;
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = xcb_window_t(splash.winId());
        event.type = atom->atom;
        event.data.data32[0] = 1;
        std::free(atom);
        const xcb_window_t rootWindow = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
        xcb_send_event(c, 0, rootWindow, XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&event));
        // Sent before the connection closes: the server may drop what a closed connection left.
        std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        xcb_disconnect(c);
    };

    for (const bool readBackBeforeHiding : {true, false}) {
        SCOPED_TRACE(readBackBeforeHiding ? "the request read back while the splash screen showed"
                                          : "the request read back after it had gone");
        SplashScreen splash;
        splash.show();
        ASSERT_TRUE(exposed(splash)) << "the splash screen did not show";
        main.activateWindow();
        ASSERT_TRUE(blackbox::waitFor(mainHasTheKeyboard, 20000)) << "the main window did not get the keyboard";

        bool named = false;
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &splash, [&](QWindow* focus) {
            if (focus && focus == splash.windowHandle()) named = true;
        });
        // Ctrl+O typed at once: nothing of the program runs between the hiding or the request
        // read back and the key.
        const auto typeCtrlO = [] {
            EXPECT_EQ(zt::runProcess("/usr/bin/xdotool", {"key", "ctrl+o"}, {{"DISPLAY", display().name()}}).exitCode, 0);
        };
        const int before = opened;
        ASSERT_TRUE(windowManager().pause()) << "the window manager could not be stopped while idle";
        if (readBackBeforeHiding) {
            requestFor(splash);
            ASSERT_TRUE(blackbox::waitFor([&] { return named; }, 20000)) << "the toolkit did not name the splash screen";
            splash.hide();
            typeCtrlO();
        } else {
            splash.hide();
            requestFor(splash);
            typeCtrlO();
            ASSERT_TRUE(blackbox::waitFor([&] { return named; }, 20000)) << "the toolkit did not name the splash screen";
        }
        EXPECT_TRUE(blackbox::waitFor([&] { return opened == before + 1; }, 20000)) << "Ctrl+O did not reach the main window";
        const bool settled = blackbox::waitFor(mainHasTheKeyboard, 20000);
        windowManager().resume();
        EXPECT_TRUE(settled) << "the toolkit names "
                             << (QGuiApplication::focusWindow()
                                     ? "\"" + QGuiApplication::focusWindow()->title().toStdString() + "\""
                                     : std::string("no window"));
        QObject::disconnect(qGuiApp, &QGuiApplication::focusWindowChanged, &splash, nullptr);
    }
}

}  // namespace
