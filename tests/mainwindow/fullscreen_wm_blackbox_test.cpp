// Full screen under a real window manager (openbox, and xfwm4 in a D-Bus session of its own), the
// program driven from outside with xdotool on an X server of its own: the window stays full screen
// while windows of its own open and close (the colour dialog closed by OK, Cancel, Escape and its
// close box; Preferences by OK; Adjust Colors by Cancel; the About screen by Escape; the tips by
// Hide; a menu; the question before a new document), and leaves full screen once the user goes to
// an empty workspace, where nobody is in front, and once another program (xmessage) comes to the
// front.
#include "mainwindow/BlackBoxRig.h"

#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using blackbox::kTimeout;
using blackbox::waitFor;
using blackbox::windowIds;

class FullScreenUnderAWindowManager : public blackbox::Rig, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        blackbox::Rig::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // Questions open as the user meets them.
        env.erase("ZONELS_AUTO_ANSWER");
        withoutStartupTips();
        wm = std::make_unique<blackbox::WindowManager>(GetParam(), env);
        ASSERT_TRUE(wm->ready()) << GetParam() << " did not start";
    }
    void TearDown() override {
        if (HasFailure()) {
            const std::string text = log();
            std::printf("The program's log, to its end:\n%s\n", text.substr(text.size() > 6000 ? text.size() - 6000 : 0).c_str());
        }
        wm.reset();
    }

    bool fullScreen(unsigned long id) {
        return xprop({"-id", std::to_string(id), "_NET_WM_STATE"}).find("_NET_WM_STATE_FULLSCREEN") != std::string::npos;
    }
    unsigned long focused() {
        const std::string out = xdo({"getwindowfocus"}).out;
        return out.empty() ? 0 : std::stoul(out);
    }
    bool keyboardWithMain() { return active() == mainId && focused() == mainId; }
    // The window manager's stacking order, bottom first.
    std::vector<unsigned long> stacking() { return windowIds(xprop({"-root", "_NET_CLIENT_LIST_STACKING"})); }
    bool viewable(unsigned long id) {
        return zt::runProcess("/usr/bin/xwininfo", {"-id", std::to_string(id)}, {{"DISPLAY", display.name()}}, 30000)
                   .out.find("Map State: IsViewable") != std::string::npos;
    }
    // The windows on the screen, menus included.
    std::set<unsigned long> visibleWindows() {
        std::set<unsigned long> ids;
        std::istringstream out(xdo({"search", "--onlyvisible", "--name", ".*"}).out);
        for (unsigned long id = 0; out >> id;) ids.insert(id);
        return ids;
    }
    // A window of the program that came onto the screen since `before` (a menu); 0 while none.
    unsigned long newWindow(const std::set<unsigned long>& before) {
        for (unsigned long id : visibleWindows())
            if (!before.count(id)) return id;
        return 0;
    }
    std::string where() {
        std::ostringstream out;
        out << std::hex << "main 0x" << mainId << ", active 0x" << active() << ", focus 0x" << focused() << ", state "
            << xprop({"-id", std::to_string(mainId), "_NET_WM_STATE"});
        return out.str();
    }
    void click(QPoint at) {
        // xdotool's --sync waits for a move, 15 s long when the pointer is already there.
        const std::string location = xdo({"getmouselocation", "--shell"}).out;
        if (location.find("X=" + std::to_string(at.x()) + "\nY=" + std::to_string(at.y()) + "\n") == std::string::npos)
            EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())}).exitCode, 0);
        EXPECT_EQ(xdo({"click", "1"}).exitCode, 0);
    }
    // A click on the main window's menu bar opens the File menu; `keys` walk the menus from there.
    void fileMenu(const std::vector<std::string>& keys) {
        const std::set<unsigned long> before = visibleWindows();
        click(clientRect(mainId).topLeft() + QPoint(20, 10));
        EXPECT_TRUE(waitFor([&] { return newWindow(before) != 0; })) << "the File menu did not open";
        std::vector<std::string> args{"key", "--delay", "120"};
        args.insert(args.end(), keys.begin(), keys.end());
        EXPECT_EQ(xdo(args).exitCode, 0);
    }

    std::unique_ptr<blackbox::WindowManager> wm;
    unsigned long mainId = 0;
};

TEST_P(FullScreenUnderAWindowManager, StaysThroughTheProgramsOwnWindowsAndEndsForAnotherProgram) {
    std::unique_ptr<zt::ChildProcess> child;
    // Activated as from the task bar.
    mainId = std::stoul(start(child, ZONELS_EXECUTABLE, true));
    ASSERT_NE(mainId, 0u);
    EXPECT_EQ(xdo({"windowactivate", std::to_string(mainId)}).exitCode, 0);
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Hiding main GSS!", kTimeout));
    ASSERT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();

    // A click on the canvas paints a cell (the document has a change to ask about); Tab over the
    // canvas: full screen.
    click(QPoint(700, 500));
    EXPECT_EQ(xdo({"key", "Tab"}).exitCode, 0);
    ASSERT_TRUE(waitFor([&] { return fullScreen(mainId); })) << "Tab did not enter full screen; " << where();
    ASSERT_TRUE(waitFor([&] { return clientRect(mainId) == QRect(0, 0, 1280, 1024); })) << "not the whole screen";

    // A window of the program: how it opens, how it is found once shown, and how it closes.
    struct Round {
        std::string name;
        std::function<void()> open;
        std::function<unsigned long()> shown;
        std::function<void(unsigned long)> close;
    };
    const auto titled = [&](const std::string& title) {
        return [this, title] {
            const unsigned long id = visibleWindow(title);
            return id != 0 && waitFor([&] { return active() == id; }) ? id : 0ul;
        };
    };
    const auto aboutScreen = [&] {
        unsigned long about = 0;
        waitFor([&] {
            for (unsigned long id : stacking())
                if (xprop({"-id", std::to_string(id), "_NET_WM_WINDOW_TYPE"}).find("_NET_WM_WINDOW_TYPE_SPLASH") !=
                        std::string::npos &&
                    viewable(id))
                    about = id;
            return about != 0;
        });
        return about;
    };
    const auto key = [&](const char* name) {
        return [this, name](unsigned long) { EXPECT_EQ(xdo({"sleep", "0.3", "key", name}).exitCode, 0); };
    };
    const auto clickCloseBox = [&](unsigned long id) { click(closeBox(id)); };
    // A click on the push button `pick` takes from the window's row of buttons (left to right)
    // and its default button.
    using Pick = std::function<QRect(const std::vector<QRect>& row, const QRect& theDefault)>;
    const auto clickButton = [&](Pick pick) {
        return [this, pick](unsigned long id) {
            QRect theDefault;
            const std::vector<QRect> row = buttonRow(id, &theDefault);
            ASSERT_FALSE(row.empty()) << "the window shows no row of buttons";
            click(pick(row, theDefault).center());
        };
    };
    // The colour dialog's buttons: OK, then Cancel.
    const Pick colourOk = [](const std::vector<QRect>& row, const QRect&) { return row.front(); };
    const Pick colourCancel = [](const std::vector<QRect>& row, const QRect&) {
        EXPECT_EQ(row.size(), 2u) << "the colour dialog does not show its two buttons";
        return row.back();
    };
    const Pick byDefault = [](const std::vector<QRect>&, const QRect& theDefault) { return theDefault; };
    const Pick notTheDefault = [](const std::vector<QRect>& row, const QRect& theDefault) {
        EXPECT_EQ(row.size(), 2u) << "the dialog does not show two buttons";
        return row.front() == theDefault ? row.back() : row.front();
    };
    const auto colourDialog = [&] { click(clientRect(mainId).topLeft() + blackbox::kForegroundSwatch); };
    const std::vector<Round> rounds{
        {"the colour dialog closed by OK", colourDialog, titled("Select Color"), clickButton(colourOk)},
        {"the colour dialog closed by Cancel", colourDialog, titled("Select Color"), clickButton(colourCancel)},
        {"the colour dialog closed by Escape", colourDialog, titled("Select Color"), key("Escape")},
        {"the colour dialog closed by its close box", colourDialog, titled("Select Color"), clickCloseBox},
        {"Preferences closed by OK", [&] { fileMenu({"Up", "Up", "Up", "Return"}); }, titled("Preferences"),
         clickButton(byDefault)},
        {"Adjust Colors closed by Cancel", [&] { fileMenu({"Right", "Up", "Up", "Return"}); }, titled("Adjustments"),
         clickButton(notTheDefault)},
        {"the About screen closed by Escape", [&] { click(clientRect(mainId).topLeft() + QPoint(16, 40)); }, aboutScreen,
         key("Escape")},
        {"the tips closed by Hide", [&] { fileMenu({"Left", "Return"}); }, titled("Zonels Tips"), clickButton(byDefault)},
        {"the question before a new document closed by Escape", [&] { EXPECT_EQ(xdo({"key", "ctrl+n"}).exitCode, 0); },
         titled("Zonels"), key("Escape")},
    };
    std::size_t inFullScreen = log().size();
    // After a round that ended full screen, Tab enters it again for the next.
    const auto fullScreenAgain = [&] {
        EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();
        EXPECT_EQ(xdo({"key", "Tab"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] { return fullScreen(mainId); })) << "Tab did not enter full screen; " << where();
        EXPECT_TRUE(waitFor([&] { return clientRect(mainId) == QRect(0, 0, 1280, 1024); })) << "not the whole screen";
        inFullScreen = log().size();
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.name);
        round.open();
        const unsigned long id = round.shown();
        ASSERT_NE(id, 0u) << "the window did not come to the front; " << where();
        EXPECT_TRUE(fullScreen(mainId)) << "full screen ended as the window opened; " << where();
        round.close(id);
        ASSERT_TRUE(waitFor([&] { return !viewable(id); })) << "the window did not close";
        EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); })) << "the keyboard did not come back; " << where();
        const bool stayed = fullScreen(mainId) && log().find("Lost focus!", inFullScreen) == std::string::npos;
        EXPECT_TRUE(fullScreen(mainId)) << "full screen ended as the window closed; " << where();
        EXPECT_EQ(log().find("Lost focus!", inFullScreen), std::string::npos) << "the program counted itself left";
        if (!stayed) fullScreenAgain();
    }

    // The user goes to an empty workspace: nobody is in front there, and the window leaves full
    // screen. Back on its workspace, Tab enters full screen again.
    {
        SCOPED_TRACE("an empty workspace");
        EXPECT_EQ(xdo({"set_desktop", "1"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] { return !fullScreen(mainId); })) << "full screen did not end; " << where();
        EXPECT_NE(log().find("Lost focus!", inFullScreen), std::string::npos);
        EXPECT_EQ(xdo({"set_desktop", "0"}).exitCode, 0);
        fullScreenAgain();
    }

    // A menu opened and closed by Escape.
    {
        SCOPED_TRACE("the File menu closed by Escape");
        const std::set<unsigned long> before = visibleWindows();
        click(clientRect(mainId).topLeft() + QPoint(20, 10));
        unsigned long menu = 0;
        EXPECT_TRUE(waitFor([&] { return (menu = newWindow(before)) != 0; })) << "the File menu did not open";
        EXPECT_EQ(xdo({"sleep", "0.3", "key", "Escape"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] { return !viewable(menu); })) << "Escape did not close the menu";
        EXPECT_TRUE(waitFor([&] { return keyboardWithMain(); })) << where();
    }
    EXPECT_TRUE(fullScreen(mainId)) << where();
    EXPECT_EQ(log().find("Lost focus!", inFullScreen), std::string::npos) << "the program counted itself left";

    // Another program comes to the front, as from the task bar: the window leaves full screen.
    zt::ChildProcess message("/usr/bin/xmessage", {"-title", "Message", "-geometry", "300x100+60+700", "Another program"},
                             {{"DISPLAY", display.name()}});
    const unsigned long messageId = visibleWindow("Message");
    ASSERT_NE(messageId, 0u) << "xmessage did not show";
    EXPECT_EQ(xdo({"windowactivate", std::to_string(messageId)}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return active() == messageId; })) << where();
    EXPECT_TRUE(waitFor([&] { return !fullScreen(mainId); })) << "full screen did not end; " << where();
    EXPECT_NE(log().find("Lost focus!", inFullScreen), std::string::npos);
    message.kill(SIGTERM);
    message.wait(kTimeout);

    // The painted cell would be met by the save question: a quit signal ends the program.
    child->kill(SIGTERM);
    EXPECT_EQ(child->wait(kTimeout).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, FullScreenUnderAWindowManager, ::testing::Values("openbox", "xfwm4"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
