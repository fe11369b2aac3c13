#pragma once
// The one main window of a window test program: made once, before any test runs, and deleted
// after the last (so LeakSanitizer sees a clean exit).
#include "core/render_fixture.h"
#include "foundation/UtilVersion.h"
#include "mainwindow/BlackBoxRig.h"
#include "mainwindow/GLWidget.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/ROWindow.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMimeData>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QUrl>
#include <QWindow>
#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace wt {

inline MainWindow*& window() {
    static MainWindow* made = nullptr;
    return made;
}

struct WindowCleanup : testing::Environment {
    void TearDown() override {
        MainWindow::setClock({});
        GLWidget::setInput(nullptr);
        delete window();
        window() = nullptr;
    }
};
inline testing::Environment* const gCleanup = testing::AddGlobalTestEnvironment(new WindowCleanup);

// Handles events until done() holds; false when ms passed first. The time limit only ends a
// failure: a test waits for what it needs, never for a time. It is generous, since a loaded
// machine (a CI runner with every test program side by side) can take seconds to show a window.
inline bool waitFor(const std::function<bool()>& done, int ms = 30000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return done();
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Lets the events already posted run, and the ones they post in turn, without waiting for any
// time to pass: for a check that something did not happen once what is queued has run.
inline void runPostedEvents() {
    for (int round = 0; round < 3; ++round) QApplication::processEvents();
}

// The pause a person leaves between two keys, with the program handling its events meanwhile.
// A pace of typing, not a wait: nothing is waited for in it.
inline void typingPause(int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        QApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// True when every shown widget of the window has placed what it holds: a box, grid or form
// layout that waits to place its widgets again has no geometry until it has done so.
inline bool laidOut(QWidget* top) {
    const auto placed = [](const QWidget* w) {
        const QLayout* layout = w->layout();
        const bool standard = qobject_cast<const QBoxLayout*>(layout) || qobject_cast<const QGridLayout*>(layout) ||
                              qobject_cast<const QFormLayout*>(layout);
        return !standard || !layout->isEnabled() || w->size().isEmpty() || layout->geometry().isValid();
    };
    if (!placed(top)) return false;
    for (const QWidget* w : top->findChildren<QWidget*>())
        if (w->isVisible() && !placed(w)) return false;
    return true;
}

// The window is on the screen and has placed all its controls.
inline bool shownWhole(QWidget* top) {
    return top->isVisible() && top->windowHandle() && top->windowHandle()->isExposed() && laidOut(top);
}

// Shows the floating panel on the page of that tab and waits until the page is on the screen;
// false when it did not come.
inline bool showPanelPage(int tab) {
    MainWindow* w = window();
    w->mFloater->show();
    w->mFloaterTabs->setCurrentIndex(tab);
    return waitFor([w] {
        const QWindow* shown = w->mFloater->windowHandle();
        return shown && shown->isExposed() && w->mFloaterTabs->currentWidget()->isVisible();
    });
}

// A property of a shown window as the X server holds it for the window manager, in xprop's
// words ("_NET_WM_NAME(UTF8_STRING) = \"Zonels\""); empty when xprop could not tell.
inline std::string xprop(const QWidget* top, const char* property) {
    const zt::ProcessResult r = zt::runProcess(
        "/usr/bin/xprop", {"-id", std::to_string(top->window()->winId()), property}, {}, 30000);
    return r.exitCode == 0 ? r.out : std::string();
}

// Where a spin box's up or down button (QStyle::SC_SpinBoxUp, SC_SpinBoxDown) is, in its own
// coordinates.
inline QRect spinButtonRect(QAbstractSpinBox* box, QStyle::SubControl button) {
    QStyleOptionSpinBox option;
    option.initFrom(box);
    option.subControls = button;
    option.buttonSymbols = box->buttonSymbols();
    option.frame = box->hasFrame();
    option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
    return box->style()->subControlRect(QStyle::CC_SpinBox, &option, button, box);
}

// What a window manager sends for a click on a window's close box: WM_DELETE_WINDOW, through the
// X server. Returns false when there is no X connection.
inline bool clickCloseBox(const QWidget* top) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11 ? x11->connection() : nullptr;
    if (!c) return false;
    auto atom = [c](const char* name) {
        xcb_intern_atom_reply_t* reply =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return a;
    };
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(top->window()->winId());
    message.type = atom("WM_PROTOCOLS");
    message.data.data32[0] = atom("WM_DELETE_WINDOW");
    message.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(c, 0, message.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(c);
    return true;
}

// Brings a window of the program to the front, as a user's click on it does, and waits until it
// has the keyboard. On a display of its own (showWindowAlone) nothing else takes the front.
// The window is asked even when the program still counts it active: with no window manager, a
// popup or dialog that closed leaves the keyboard with no window, and the program hears of it
// only later (it then counts itself inactive and closes any popup open by then; see openPopup).
inline bool activate(QWidget* top, int ms = 30000) {
    top = top->window();
    top->activateWindow();
    return waitFor([&] {
        return QApplication::activeWindow() == top && QGuiApplication::focusWindow() == top->windowHandle();
    }, ms);
}

// Drops down a combo box's list (`popup`, the window showing it), as a click on the box does, and
// waits until it is on the screen and holds the keyboard. With no window manager, the keyboard a
// closed dialog or popup held goes to no window; the program hears of that loss late on a busy
// machine, counts itself inactive then and closes any popup open by then. A user clicks the box
// again; so does this, a bounded number of times, but only for a list that closed while the
// program had lost the front. A list that closed for any other reason, or that shows without the
// keyboard, fails at once, and the message says which. Once the list holds the keyboard, no such
// loss is pending.
inline ::testing::AssertionResult openPopup(QComboBox* box, QWidget* popup) {
    const auto open = [popup] {
        return shownWhole(popup) && QGuiApplication::focusWindow() == popup->windowHandle();
    };
    // Whether the program still had the front when the list was hidden.
    struct HideWatch : QObject {
        bool hidden = false;
        bool frontLost = false;
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::Hide) {
                hidden = true;
                frontLost = QGuiApplication::applicationState() != Qt::ApplicationActive ||
                            !QGuiApplication::focusWindow();
            }
            return false;
        }
    };
    const auto where = [] {
        const QWindow* focus = QGuiApplication::focusWindow();
        return focus ? "the window \"" + focus->title().toStdString() + "\" (" + focus->objectName().toStdString() + ")"
                     : std::string("no window of the program");
    };
    constexpr int kAttempts = 3;
    for (int attempt = 1; attempt <= kAttempts; ++attempt) {
        if (!activate(box)) return ::testing::AssertionFailure() << "the box's window did not get the keyboard";
        HideWatch watch;
        popup->installEventFilter(&watch);
        box->showPopup();
        waitFor([&] { return open() || watch.hidden; });
        popup->removeEventFilter(&watch);
        if (open()) return ::testing::AssertionSuccess();
        if (!watch.hidden && !popup->isVisible()) return ::testing::AssertionFailure() << "the list did not show";
        if (!watch.hidden)
            return ::testing::AssertionFailure() << "the list is shown but the keyboard is with " << where();
        if (!watch.frontLost)
            return ::testing::AssertionFailure() << "the list closed while the program kept the front";
    }
    return ::testing::AssertionFailure() << "the program lost the front each time the list opened (" << kAttempts
                                         << " times)";
}

// Points this program at an X server of its own, which lives as long as the process: the
// keyboard focus belongs to the whole display, and test programs side by side on one display
// take it from each other. False when the server did not start.
inline bool useOwnDisplay() {
    static blackbox::OwnDisplay display;
    if (display.name().empty()) return false;
    setenv("DISPLAY", display.name().c_str(), 1);
    return true;
}

// The preferences of a returning user of this version who turned the start-up tips and the
// update check off: neither the tips window nor the sample picker comes up to take the front.
inline void returningUser() {
    rt::environment();
    const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zonels";
    std::filesystem::create_directories(config);
    zt::writeFile(config + "/Zonels.conf", "[General]\nLaunchCount=3\nLastVersion=" +
                                               std::to_string(Util::getVersionCombined()) +
                                               "\nShowTipsAtStartup=false\nCheckForUpdates=false\n");
}

// Makes the one window and shows it, then waits for its canvas. Questions answer themselves and
// file dialogs answer Cancel until a test gives answers. False when there is no application, and
// a failure of the running test (or suite set-up) when the canvas got no GL context.
inline bool showWindow() {
    if (window()) return true;
    rt::environment();
    std::string why;
    if (!zt::application(&why)) return false;
    setenv("ZONELS_AUTO_ANSWER", "1", 1);
    unsetenv("ZONELS_FILE_ANSWER");
    window() = new MainWindow(nullptr);
    window()->show();
    if (!waitFor([] { return window()->getGLWidget()->isValid(); })) {
        ADD_FAILURE() << "the window's canvas got no GL context";
        return false;
    }
    return true;
}

// For tests that read the active window or type keys: the one window shown for a returning user
// (no start-up windows to take the front) on an X server of its own, and filtering the whole
// application's events as the program's main has it do. False when the server did not start or
// the window did not show.
inline bool showWindowAlone() {
    if (window()) return true;
    if (!useOwnDisplay()) return false;
    returningUser();
    const bool shown = showWindow();
    if (window()) qApp->installEventFilter(window());
    return shown;
}

// A left-button drag on the main window's canvas between two points of it, through six moves
// with the button held.
inline void dragOnCanvas(QPoint from, QPoint to, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QWidget* canvas = window()->getGLWidget();
    QTest::mouseMove(canvas, from);
    QTest::mousePress(canvas, Qt::LeftButton, modifiers, from);
    for (int i = 1; i <= 6; ++i) QTest::mouseMove(canvas, from + (to - from) * i / 6);
    QTest::mouseRelease(canvas, Qt::LeftButton, modifiers, to);
}

// Whether the widget takes a drag of `data`.
inline bool dragAccepted(QWidget* target, QMimeData* data) {
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    return enter.isAccepted();
}

// A drop goes to the widget only when it took the drag, as in a real drag; false when it did not.
inline bool drop(QWidget* target, QMimeData* data) {
    if (!dragAccepted(target, data)) return false;
    QDropEvent event(QPointF(5, 5), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
    return true;
}

// A drop of one local file on the widget; false when it did not take the drag.
inline bool dropFile(QWidget* target, const std::string& path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    return drop(target, &data);
}

// The widget a drag over the point `at` of the window `top` goes to, found as Qt finds it for a
// drag from the window system: the widget under the point, else the nearest of its parents that
// takes drops; null when none in the window does.
inline QWidget* dropTargetAt(QWidget* top, QPoint at) {
    QWidget* widget = top->childAt(at);
    if (!widget) widget = top;
    while (widget && !widget->isWindow() && !widget->acceptDrops()) widget = widget->parentWidget();
    return widget && widget->acceptDrops() ? widget : nullptr;
}

// What the source of a drag of `data` to the point `at` of the window `top` learns, the drag
// delivered as the window system delivers it (an entry and a move there, then, when the target
// took the move, the drop): whether the target took the drag, and whether it took the drop.
struct DragOutcome {
    bool dragTaken = false;
    bool dropTaken = false;
};
inline DragOutcome dragAndDropAt(QWidget* top, QPoint at, QMimeData* data) {
    DragOutcome outcome;
    QWidget* target = dropTargetAt(top, at);
    if (!target) return outcome;
    const QPoint local = target->mapFrom(top, at);
    QDragEnterEvent enter(local, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(target, &enter);
    // A move follows the entry at once and starts with the entry's answer.
    QDragMoveEvent move(local, Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(enter.dropAction());
    move.setAccepted(enter.isAccepted());
    QApplication::sendEvent(target, &move);
    outcome.dragTaken = move.isAccepted() && move.dropAction() != Qt::IgnoreAction;
    if (!outcome.dragTaken) {
        QDragLeaveEvent leave;
        QApplication::sendEvent(target, &leave);
        return outcome;
    }
    QDropEvent drop(QPointF(local), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
    drop.setAccepted(false);
    QApplication::sendEvent(target, &drop);
    outcome.dropTaken = drop.isAccepted() && drop.dropAction() != Qt::IgnoreAction;
    return outcome;
}

}  // namespace wt
