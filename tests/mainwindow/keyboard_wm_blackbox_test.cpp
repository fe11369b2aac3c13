// Another program's window that opens after the user closed a window of the program, or while a
// picture is being exported, keeps the keyboard: the real program under a real window manager
// (openbox, xfwm4, metacity) on an X server of its own, driven from outside with xdotool, and a
// real second program (xmessage) that the window manager puts in front. A key typed into it
// reaches it, not the program's canvas. And an alert closed by the user gives the keyboard back to
// the window of the program it came from (the feedback form), not to the canvas. A question that
// another copy asks at its start leaves the keyboard to a copy that was up, once the user clicks
// into it (though that copy takes the click in only a moment later), also when that copy was
// still starting as the question opened. Questions that several
// copies ask at their start are answered one by one with Return, each in front with the keyboard
// in its turn. And the work of a run that died, loaded at the start by Return, leaves the keyboard
// with the main window: the splash screen the question stood on does not come back.
#include "mainwindow/BlackBoxRig.h"

#include <QImage>
#include <QPoint>
#include <QRect>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <xcb/xcb.h>

namespace {

using blackbox::kTimeout;
using blackbox::waitFor;

class AnotherProgramAfterAClosing : public blackbox::Rig, public ::testing::WithParamInterface<std::string> {
protected:
    void SetUp() override {
        blackbox::Rig::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // Alerts open for real (the quit, by a signal, asks nothing); the file dialogs open the
        // sample, then name the export.
        env.erase("ZONELS_AUTO_ANSWER");
        env["ZONELS_FILE_ANSWER"] = sample + "\n" + root.path() + "/exported.png";
        withoutStartupTips();
        wm = std::make_unique<blackbox::WindowManager>(GetParam(), env);
        ASSERT_TRUE(wm->ready()) << wm->problem();
    }
    void TearDown() override { wm.reset(); }

    void click(QPoint at) {
        // xdotool's --sync waits for a move, 15 s long when the pointer is already there.
        const std::string location = xdo({"getmouselocation", "--shell"}).out;
        if (location.find("X=" + std::to_string(at.x()) + "\nY=" + std::to_string(at.y()) + "\n") == std::string::npos)
            EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(at.x()), std::to_string(at.y())}).exitCode, 0);
        EXPECT_EQ(xdo({"click", "1"}).exitCode, 0);
    }
    // The dialog titled `title` once it is in front and the program has seen it take the keyboard;
    // 0 when it did not come.
    unsigned long dialogInFront(const std::string& title, std::size_t mark) {
        const unsigned long id = visibleWindow(title);
        if (id == 0) return 0;
        const bool inFront = waitFor([&] {
            return log().find("The keyboard went to \"" + title + "\"", mark) != std::string::npos && active() == id;
        });
        EXPECT_TRUE(inFront) << title << " did not take the keyboard";
        return inFront ? id : 0;
    }

    // `delay` seconds after `closing` (the user's closing of the window titled `closed` of the
    // program, or OK that starts an export and closes it), another program opens a window, which
    // the window manager puts in front. The window closed first: a closing that missed fails the
    // round before the other program comes. Once the program has seen the keyboard go and a
    // person has read the window, the user types x (which swaps the program's colours) and Return
    // (which answers the window, ending the other program): both reach it. Returns the length the
    // program's log had once the other program was in front. With `slowWindowManager` the window
    // manager, as on a loaded machine, handles the other program's new window only once the
    // program has ended a tile of its export since the window came, and so after any request the
    // program made then.
    std::size_t anotherProgramOpensAfter(const std::vector<std::string>& closing, const std::string& delay,
                                         const std::string& closed, bool slowWindowManager = false) {
        const std::size_t mark = log().size();
        // The closing and the other program's delay are the scenario's pace, not a wait.
        std::vector<std::string> paced = closing;
        paced.insert(paced.end(), {"sleep", delay});
        EXPECT_EQ(xdo(paced).exitCode, 0);
        const bool gone = waitFor([&] {
            return xdo({"search", "--onlyvisible", "--name", "^" + closed + "$"}).exitCode != 0;
        });
        EXPECT_TRUE(gone) << closed << " did not close";
        if (!gone) return log().size();
        if (slowWindowManager) EXPECT_TRUE(wm->pause()) << "the window manager could not be stopped while idle";
        zt::ChildProcess message("/usr/bin/xmessage",
                                 {"-title", "Message", "-default", "okay", "-geometry", "300x100+60+700", "Another program"},
                                 {{"DISPLAY", display.name()}});
        if (slowWindowManager) {
            // Once the window exists (and has asked to be mapped), the next tile ends.
            EXPECT_TRUE(waitFor([&] { return xdo({"search", "--name", "^Message$"}).exitCode == 0; }))
                << "xmessage made no window";
            const std::size_t since = log().size();
            EXPECT_TRUE(waitFor([&] {
                const std::string text = log();
                return text.find("Render frame took", since) != std::string::npos ||
                       text.find("Export finished!", since) != std::string::npos;
            })) << "the export ended no tile";
            wm->resume();
        }
        const unsigned long messageId = visibleWindow("Message");
        EXPECT_NE(messageId, 0u) << "xmessage did not show";
        EXPECT_TRUE(waitFor([&] { return active() == messageId; })) << "the window manager did not put xmessage in front";
        const std::size_t inFront = log().size();
        EXPECT_TRUE(waitFor([&] { return log().find("The keyboard went to another program", mark) != std::string::npos; }))
            << "the program did not hear that the keyboard went";
        // A person reads the new window before typing into it.
        EXPECT_EQ(xdo({"sleep", "0.4", "key", "--delay", "100", "x", "Return"}).exitCode, 0);
        const zt::ProcessResult answered = message.wait(15000);
        EXPECT_FALSE(answered.timedOut) << "Return did not reach the other program; the program's log:\n"
                                        << log().substr(mark);
        EXPECT_EQ(answered.exitCode, 0);
        return inFront;
    }

    const std::string sample = std::string(ZONELS_SOURCE_DIR) + "/resources/Samples/Glowing Lines.znl";
    std::unique_ptr<blackbox::WindowManager> wm;
};

TEST_P(AnotherProgramAfterAClosing, KeepsTheKeyboard) {
    std::unique_ptr<zt::ChildProcess> child;
    // Activated as from the task bar: metacity refuses a plain focus change.
    const unsigned long mainId = std::stoul(start(child, ZONELS_EXECUTABLE, true));
    ASSERT_NE(mainId, 0u);
    EXPECT_EQ(xdo({"windowactivate", std::to_string(mainId)}).exitCode, 0);
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Hiding main GSS!", kTimeout));
    ASSERT_TRUE(waitFor([&] { return active() == mainId; }));
    // The sample's picture takes a while to export.
    EXPECT_EQ(xdo({"key", "ctrl+o"}).exitCode, 0);
    ASSERT_NE(visibleWindow("Zonels - Glowing Lines"), 0u) << "the sample did not open; the program's log:\n" << log();
    ASSERT_TRUE(waitFor([&] { return active() == mainId; }));
    const QPoint client = clientRect(mainId).topLeft();

    // The colour dialog from the foreground swatch, closed each way the user closes it, and the
    // other program's window 0.2 to 1.3 s later.
    struct Round {
        const char* closing;
        const char* delay;
    };
    for (const Round& round : {Round{"Escape", "0.2"}, Round{"OK", "0.5"}, Round{"the close box", "0.9"}, Round{"Cancel", "1.3"}}) {
        SCOPED_TRACE(std::string("the colour dialog closed by ") + round.closing + ", xmessage " + round.delay + " s later");
        const std::size_t mark = log().size();
        click(client + blackbox::kForegroundSwatch);
        const unsigned long dialog = dialogInFront("Select Color", mark);
        ASSERT_NE(dialog, 0u) << "the swatch did not open the colour dialog";
        const std::string closing = round.closing;
        QPoint button = closeBox(dialog);
        if (closing == "OK" || closing == "Cancel") {
            // The dialog's buttons: OK, then Cancel.
            const std::vector<QRect> row = buttonRow(dialog);
            ASSERT_EQ(row.size(), 2u) << "the colour dialog does not show its two buttons";
            button = (closing == "OK" ? row.front() : row.back()).center();
        }
        // At a person's pace: a moment passes before the key or the click.
        if (closing == "Escape")
            anotherProgramOpensAfter({"sleep", "0.5", "key", "Escape"}, round.delay, "Select Color");
        else
            anotherProgramOpensAfter({"mousemove", "--sync", std::to_string(button.x()), std::to_string(button.y()),
                                      "sleep", "0.5", "click", "1"},
                                     round.delay, "Select Color");
        // OK keeps the colour; every other closing rejects the dialog.
        EXPECT_EQ(log().find("Color Rejected!", mark) == std::string::npos, closing == "OK")
            << "the dialog was not closed by " << closing;
        if (HasFatalFailure()) break;
    }

    // A modal dialog: Preferences, the File menu's last entry but two, closed with Escape.
    {
        SCOPED_TRACE("Preferences closed by Escape, xmessage 0.5 s later");
        const std::size_t mark = log().size();
        click(client + QPoint(20, 10));
        EXPECT_EQ(xdo({"key", "--delay", "120", "Up", "Up", "Up", "Return"}).exitCode, 0);
        ASSERT_NE(dialogInFront("Preferences", mark), 0u) << "the File menu did not open Preferences";
        anotherProgramOpensAfter({"sleep", "0.5", "key", "Escape"}, "0.5", "Preferences");
    }

    // A PNG export: OK in the Export dialog; the other program's window opens while the tiles
    // render, and keeps the keyboard through the export, though the window manager, slowed down,
    // puts it in front only after the program asked where the keyboard was.
    {
        SCOPED_TRACE("OK in the Export dialog, xmessage 0.2 s later");
        EXPECT_EQ(xdo({"windowactivate", std::to_string(mainId)}).exitCode, 0);
        ASSERT_TRUE(waitFor([&] { return active() == mainId; }));
        const std::size_t mark = log().size();
        EXPECT_EQ(xdo({"key", "ctrl+e"}).exitCode, 0);
        const unsigned long exportDialog = dialogInFront("Export", mark);
        ASSERT_NE(exportDialog, 0u) << "Ctrl+E did not open the Export dialog";
        // The dialog's buttons: OK, then Cancel.
        const std::vector<QRect> row = buttonRow(exportDialog);
        ASSERT_EQ(row.size(), 2u) << "the Export dialog does not show its two buttons";
        const QPoint ok = row.front().center();
        const std::size_t inFront = anotherProgramOpensAfter(
            {"mousemove", "--sync", std::to_string(ok.x()), std::to_string(ok.y()), "sleep", "0.5", "click", "1"}, "0.2",
            "Export", true);
        EXPECT_NE(log().find("export...accepted!", mark), std::string::npos) << "OK did not start the export";
        EXPECT_TRUE(waitFor([&] { return log().find("Export finished!", mark) != std::string::npos; }));
        EXPECT_GT(log().find("Export finished!", mark), inFront) << "the export ended before the other program came";
    }

    // The feedback form's Send with no description: the alert that asks for one, closed by
    // Return, gives the keyboard back to the form. What the user types next ("x1hi", which on the
    // canvas would swap its colours, set the opacity and change the tool) goes into the form's
    // description.
    {
        SCOPED_TRACE("the feedback form's alert closed by Return");
        EXPECT_EQ(xdo({"windowactivate", std::to_string(mainId)}).exitCode, 0);
        ASSERT_TRUE(waitFor([&] { return active() == mainId; }));
        std::size_t mark = log().size();
        // Help > Send Feedback/Bug Report, the menu's last entry but one.
        click(client + QPoint(160, 10));
        EXPECT_EQ(xdo({"key", "--delay", "120", "Up", "Up", "Return"}).exitCode, 0);
        const unsigned long form = dialogInFront("Zonels Feedback", mark);
        ASSERT_NE(form, 0u) << "the Help menu did not open the feedback form";
        const QRect inside = clientRect(form);
        // The description is the form's large white box; Send Feedback the upper of its two
        // buttons, at its bottom right.
        QRect description, send;
        ASSERT_TRUE(waitFor([&] {
            const QImage shown = blackbox::grabScreen(display.name(), inside);
            const std::vector<QRect> white = blackbox::filledBoxes(shown, qRgb(255, 255, 255), 0, QSize(200, 100));
            std::vector<QRect> buttons = blackbox::filledBoxes(shown, qRgb(0xf3, 0xf3, 0xf3), 3, QSize(60, 14));
            if (white.empty() || buttons.size() < 2) return false;
            std::sort(buttons.begin(), buttons.end(), [](const QRect& a, const QRect& b) { return a.top() < b.top(); });
            description = white.front().translated(inside.topLeft());
            send = buttons[buttons.size() - 2].translated(inside.topLeft());
            return true;
        })) << "the form does not show its description and buttons";
        const QRect swatch(client + blackbox::kForegroundSwatch - QPoint(8, 8), QSize(16, 16));
        const QRect opacityBox(client + QPoint(474, 30), QSize(36, 16));
        const QImage swatchBefore = blackbox::grabScreen(display.name(), swatch);
        const QImage opacityBefore = blackbox::grabScreen(display.name(), opacityBox);
        const QImage descriptionBefore = blackbox::grabScreen(display.name(), description);
        mark = log().size();
        click(send.center());
        const unsigned long alert = dialogInFront("Zonels", mark);
        ASSERT_NE(alert, 0u) << "Send with no description raised no alert";
        // A person reads the alert, answers it, and types on once it has gone.
        EXPECT_EQ(xdo({"sleep", "0.5", "key", "Return"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] { return xdo({"search", "--onlyvisible", "--name", "^Zonels$"}).exitCode != 0; }))
            << "Return did not close the alert";
        EXPECT_EQ(xdo({"sleep", "1", "type", "--delay", "150", "x1hi"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] { return blackbox::grabScreen(display.name(), description) != descriptionBefore; }))
            << "the keys did not reach the form's description";
        EXPECT_EQ(active(), form) << "the form is not the active window";
        EXPECT_EQ(blackbox::grabScreen(display.name(), swatch), swatchBefore) << "x swapped the canvas's colours";
        EXPECT_EQ(blackbox::grabScreen(display.name(), opacityBox), opacityBefore) << "1 set the brush's opacity";
    }

    if (HasFailure()) {
        const std::string text = log();
        std::printf("The program's log, to its end:\n%s\n", text.substr(text.size() > 4000 ? text.size() - 4000 : 0).c_str());
    }
    child->kill(SIGTERM);
    EXPECT_EQ(child->wait(kTimeout).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, AnotherProgramAfterAClosing, ::testing::Values("openbox", "xfwm4", "metacity"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// A copy of the program is up when a second copy starts and asks, in front, whether to load the
// work of a run that died; or the first copy is still on its splash screen then (a slow start),
// and comes up while the question is open: its window leaves the keyboard to the question. The
// user clicks into the first copy's canvas while that copy is busy for a moment, and the click
// paints a cell there once it is free: what the user types next reaches that copy, and the
// question waits, unanswered, for the user to come back to it.
struct CopyBeside {
    const char* windowManager;
    bool heldOnItsSplash;  // the first copy comes up only once the question is open
};

void PrintTo(const CopyBeside& row, std::ostream* out) {
    *out << row.windowManager << (row.heldOnItsSplash ? ", the first copy on its splash screen" : ", the first copy up");
}

class QuestionBesideACopy : public blackbox::Rig, public ::testing::WithParamInterface<CopyBeside> {};

TEST_P(QuestionBesideACopy, LeavesTheKeyboardToTheCopyTheUserClicks) {
    withoutStartupTips();
    blackbox::WindowManager wm(GetParam().windowManager, env);
    ASSERT_TRUE(wm.ready()) << wm.problem();
    std::unique_ptr<zt::ChildProcess> first, second;
    const bool held = GetParam().heldOnItsSplash;
    unsigned long firstId = 0;
    if (!held) {
        // Activated as from the task bar: metacity refuses a plain focus change.
        firstId = std::stoul(start(first, ZONELS_EXECUTABLE, true));
        EXPECT_EQ(xdo({"windowactivate", std::to_string(firstId)}).exitCode, 0);
        ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Logger:  Startup complete", kTimeout)) << log();
        ASSERT_TRUE(waitFor([&] { return active() == firstId; }));
    } else {
        first = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
        // Its splash screen shows, and there the start stays for now.
        ASSERT_TRUE(waitFor([&] {
            return xdo({"search", "--onlyvisible", "--pid", std::to_string(first->pid())}).exitCode == 0;
        })) << "the first copy showed no window";
        ASSERT_EQ(kill(first->pid(), SIGSTOP), 0);
    }

    leaveDeadRun("2/");
    ASSERT_FALSE(HasFatalFailure());
    env.erase("ZONELS_AUTO_ANSWER");  // the question opens for real
    second = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
    const std::string secondsLog = state("2/zonels-log.txt");
    const unsigned long question = visibleWindow("Zonels");
    ASSERT_NE(question, 0u) << zt::readFile(secondsLog);
    ASSERT_TRUE(waitFor([&] { return active() == question; })) << "the question did not take the keyboard";

    if (held) {
        ASSERT_EQ(kill(first->pid(), SIGCONT), 0);
        const zt::ProcessResult found = xdo({"search", "--sync", "--onlyvisible", "--name", "^Zonels - Untitled$"}, kTimeout);
        ASSERT_EQ(found.exitCode, 0) << "the first copy's window did not show";
        firstId = std::stoul(found.out.substr(0, found.out.find('\n')));
        ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Hiding main GSS!", kTimeout)) << log();
        ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Logger:  Startup complete", kTimeout)) << log();
        EXPECT_TRUE(waitFor([&] { return active() == question; }))
            << "the question does not have the keyboard once the first copy came up: " << std::hex << active();
    }

    // A cell of the first copy's document at the bottom left, away from the second copy's splash
    // screen and question in the middle of the screen and from the floating panel at the right.
    const QRect inside = clientRect(firstId);
    const QPoint canvas = inside.topLeft() + QPoint(200, inside.height() - 150);
    const QRect cell(canvas - QPoint(15, 15), QSize(30, 30));
    const QRect swatch(inside.topLeft() + blackbox::kForegroundSwatch - QPoint(8, 8), QSize(16, 16));
    auto shown = [&](const QRect& area) { return blackbox::grabScreen(display.name(), area); };
    const QImage cellBefore = shown(cell), swatchBefore = shown(swatch);
    // The first copy is busy as the user clicks: the window manager activates it at once, and the
    // copy takes the click in once it is free again, a moment later (the scenario's pace).
    ASSERT_EQ(kill(first->pid(), SIGSTOP), 0);
    EXPECT_EQ(xdo({"mousemove", "--sync", std::to_string(canvas.x()), std::to_string(canvas.y()), "click", "1"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return active() == firstId; })) << "the click did not activate the first copy";
    EXPECT_EQ(xdo({"sleep", "0.8"}).exitCode, 0);
    ASSERT_EQ(kill(first->pid(), SIGCONT), 0);
    EXPECT_TRUE(waitFor([&] { return shown(cell) != cellBefore; })) << "the click did not paint";
    EXPECT_TRUE(waitFor([&] { return active() == firstId; })) << "the question took the keyboard from the copy clicked";

    // A person looks at the cell painted, then swaps the colours (x) and presses Return.
    EXPECT_EQ(xdo({"sleep", "1", "key", "--delay", "100", "x", "Return"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return shown(swatch) != swatchBefore; })) << "x did not reach the copy clicked";
    EXPECT_EQ(active(), firstId) << "the question took the keyboard back";
    EXPECT_EQ(xdo({"search", "--onlyvisible", "--name", "^Zonels$"}).exitCode, 0) << "the question was answered";
    EXPECT_EQ(zt::readFile(secondsLog).find("reading " + state("2/Zonels.autosave")), std::string::npos)
        << "Return answered the question: the second copy loaded the work";
    second->kill(SIGKILL);
    first->kill(SIGKILL);
}

std::string copyBesideName(const ::testing::TestParamInfo<CopyBeside>& info) {
    return std::string(info.param.windowManager) + (info.param.heldOnItsSplash ? "_FirstCopyOnItsSplash" : "");
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, QuestionBesideACopy,
                         ::testing::Values(CopyBeside{"openbox", false}, CopyBeside{"metacity", false},
                                           CopyBeside{"openbox", true}, CopyBeside{"xfwm4", true},
                                           CopyBeside{"metacity", true}),
                         copyBesideName);

// A copy asks, in front, whether to load the work of a run that died, and a second copy comes up
// beside it. The window manager hands the second copy's window the keyboard for a moment (as
// xfwm4 does when another window closes) while that copy is busy, and the question takes it back.
// The second copy hears of the keyboard once it is free, after the question took it back: the
// keyboard stays with the question, and the Return the user types answers it. xfwm4 takes a
// program's raise of its window for a request to activate it, which the other window managers
// do not.
class QuestionInFront : public blackbox::Rig {};

TEST_F(QuestionInFront, KeepsTheKeyboardFromACopyThatHearsOfItLate) {
    withoutStartupTips();
    blackbox::WindowManager wm("xfwm4", env);
    ASSERT_TRUE(wm.ready()) << wm.problem();
    leaveDeadRun("");
    ASSERT_FALSE(HasFatalFailure());
    env.erase("ZONELS_AUTO_ANSWER");  // the question opens for real
    auto asking = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
    const unsigned long question = visibleWindow("Zonels");
    ASSERT_NE(question, 0u) << log();
    ASSERT_TRUE(waitFor([&] { return active() == question; })) << "the question did not take the keyboard";
    auto other = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
    const std::string othersLog = state("2/zonels-log.txt");
    ASSERT_TRUE(zt::waitForFileContaining(othersLog, "Logger:  Startup complete", kTimeout)) << zt::readFile(othersLog);
    const zt::ProcessResult found = xdo({"search", "--sync", "--onlyvisible", "--name", "^Zonels - Untitled$"}, kTimeout);
    ASSERT_EQ(found.exitCode, 0) << "the second copy's window did not show";
    const unsigned long otherId = std::stoul(found.out.substr(0, found.out.find('\n')));
    ASSERT_TRUE(waitFor([&] { return active() == question; })) << "the second copy kept the keyboard";

    const std::string away = "The keyboard went to another program";
    const int awayBefore = zt::countOf(zt::readFile(othersLog), away);
    ASSERT_EQ(kill(other->pid(), SIGSTOP), 0);
    EXPECT_EQ(xdo({"windowfocus", std::to_string(otherId)}).exitCode, 0);
    ASSERT_TRUE(blackbox::windowManagerCaughtUp(display.name())) << "xfwm4 did not answer";
    ASSERT_TRUE(waitFor([&] { return active() == question; })) << "the question did not take the keyboard back";
    // The question's copy is busy in turn: nothing would take the keyboard back now.
    ASSERT_EQ(kill(asking->pid(), SIGSTOP), 0);
    ASSERT_EQ(kill(other->pid(), SIGCONT), 0);
    EXPECT_TRUE(waitFor([&] { return zt::countOf(zt::readFile(othersLog), away) > awayBefore; }))
        << "the second copy did not hear that the keyboard went and came back: " << zt::readFile(othersLog);
    EXPECT_TRUE(blackbox::windowManagerCaughtUp(display.name())) << "xfwm4 did not answer";
    EXPECT_EQ(active(), question) << "the second copy took the keyboard from the question: " << std::hex << active();
    ASSERT_EQ(kill(asking->pid(), SIGCONT), 0);

    EXPECT_EQ(xdo({"sleep", "0.5", "key", "Return"}).exitCode, 0);
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "reading " + state("Zonels.autosave"), kTimeout))
        << "Return did not answer the question: " << log();
    asking->kill(SIGKILL);
    other->kill(SIGKILL);
}

// Four copies start together after three runs died; three of them ask, in front, whether to load
// the work their run left. The user answers each question with Return as it comes: each Return
// answers one question, the next question in front has the keyboard before the next Return, and
// at the end the window that has the keyboard is in front of the others (x, typed next, swaps the
// colours the user sees).
class CopiesOnScreen : public blackbox::Rig {
protected:
    // The shown windows whose title matches `title`.
    std::vector<unsigned long> shown(const std::string& title) {
        std::vector<unsigned long> ids;
        std::istringstream found(xdo({"search", "--onlyvisible", "--name", title}).out);
        for (std::string line; std::getline(found, line);)
            if (!line.empty()) ids.push_back(std::stoul(line));
        return ids;
    }
    // Of `among`, the one the window manager stacks highest; 0 when it stacks none of them.
    unsigned long topmost(const std::vector<unsigned long>& among) {
        const std::vector<unsigned long> stacking = blackbox::windowIds(xprop({"-root", "_NET_CLIENT_LIST_STACKING"}));
        for (auto at = stacking.rbegin(); at != stacking.rend(); ++at)
            if (std::find(among.begin(), among.end(), *at) != among.end()) return *at;
        return 0;
    }
};

class QuestionsOfSeveralCopies : public CopiesOnScreen, public ::testing::WithParamInterface<std::string> {};

TEST_P(QuestionsOfSeveralCopies, AreAnsweredOneByOneInFront) {
    withoutStartupTips();
    env.erase("ZONELS_AUTO_ANSWER");  // the questions open for real
    const std::vector<std::string> folders{"", "2/", "3/", "4/"};
    for (std::size_t i = 0; i + 1 < folders.size(); ++i) leaveDeadRun(folders[i]);
    ASSERT_FALSE(HasFatalFailure());
    blackbox::WindowManager wm(GetParam(), env);
    ASSERT_TRUE(wm.ready()) << wm.problem();
    std::vector<std::unique_ptr<zt::ChildProcess>> copies;
    for (std::size_t i = 0; i < folders.size(); ++i)
        copies.push_back(std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env));
    auto logs = [&] {
        std::string all;
        for (const std::string& folder : folders) all += "--- " + folder + "\n" + zt::readFile(state(folder + "zonels-log.txt"));
        return all;
    };
    auto loaded = [&] {
        int count = 0;
        for (const std::string& folder : folders)
            if (zt::readFile(state(folder + "zonels-log.txt")).find("reading " + state(folder + "Zonels.autosave")) !=
                std::string::npos)
                ++count;
        return count;
    };
    ASSERT_TRUE(waitFor([&] { return shown("^Zonels$").size() == 3; })) << "three questions did not show: " << logs();

    for (int answered = 0; answered < 3; ++answered) {
        std::vector<unsigned long> questions = shown("^Zonels$");
        ASSERT_EQ(questions.size(), std::size_t(3 - answered)) << logs();
        unsigned long inFront = 0;
        const bool taken = waitFor([&] {
            inFront = active();
            return std::find(questions.begin(), questions.end(), inFront) != questions.end() &&
                   topmost(questions) == inFront;
        });
        ASSERT_TRUE(taken) << logs() << "after " << answered << " answers the question in front does not have the keyboard; active "
                           << std::hex << active() << ", in front " << topmost(questions);
        // A person reads the question, then answers it.
        EXPECT_EQ(xdo({"sleep", "0.5", "key", "Return"}).exitCode, 0);
        EXPECT_TRUE(waitFor([&] {
            const std::vector<unsigned long> left = shown("^Zonels$");
            return std::find(left.begin(), left.end(), inFront) == left.end();
        }, 30000)) << "Return did not answer the question that had the keyboard: " << logs();
        EXPECT_TRUE(waitFor([&] { return loaded() == answered + 1; })) << logs();
        EXPECT_EQ(shown("^Zonels$").size(), std::size_t(2 - answered)) << "one Return answered two questions";
    }

    EXPECT_TRUE(waitFor([&] {
        for (const std::string& folder : folders)
            if (zt::readFile(state(folder + "zonels-log.txt")).find("Logger:  Startup complete") == std::string::npos)
                return false;
        return true;
    })) << logs();
    ASSERT_TRUE(waitFor([&] { return shown("^Zonels - ").size() == folders.size(); })) << "the main windows did not show";
    // The main windows all fill the screen: the swatch on the screen is the front window's.
    unsigned long keyboard = 0;
    EXPECT_TRUE(waitFor([&] {
        keyboard = active();
        return keyboard != 0 && topmost(shown("^Zonels - ")) == keyboard;
    })) << logs() << "the window with the keyboard (" << std::hex << active() << ") is not the main window in front ("
        << topmost(shown("^Zonels - ")) << ")";
    const QRect swatch(clientRect(keyboard).topLeft() + blackbox::kForegroundSwatch - QPoint(8, 8), QSize(16, 16));
    const QImage swatchBefore = blackbox::grabScreen(display.name(), swatch);
    EXPECT_EQ(xdo({"sleep", "0.5", "key", "x"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return blackbox::grabScreen(display.name(), swatch) != swatchBefore; }))
        << "x did not swap the colours shown; the active window: " << std::hex << active();
    EXPECT_EQ(active(), keyboard);
    for (auto& copy : copies) copy->kill(SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, QuestionsOfSeveralCopies, ::testing::Values("openbox", "xfwm4", "metacity"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

// Two copies ask at once. A request of the copy whose question does not have the keyboard, read
// late by a busy window manager, raises that question over the one the user is about to answer
// (xfwm4 raises a window on a request too old to hand it the keyboard; here a raise under openbox
// stands for it): the question that has the keyboard comes back in front, and the Return the user
// types answers the question the user sees.
class TwoQuestions : public CopiesOnScreen {};

TEST_F(TwoQuestions, TheOneWithTheKeyboardComesBackInFront) {
    withoutStartupTips();
    env.erase("ZONELS_AUTO_ANSWER");  // the questions open for real
    leaveDeadRun("");
    leaveDeadRun("2/");
    ASSERT_FALSE(HasFatalFailure());
    blackbox::WindowManager wm("openbox", env);
    ASSERT_TRUE(wm.ready()) << wm.problem();
    auto first = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
    auto second = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
    auto logs = [&] { return zt::readFile(state("zonels-log.txt")) + "--- 2/\n" + zt::readFile(state("2/zonels-log.txt")); };
    std::vector<unsigned long> questions;
    ASSERT_TRUE(waitFor([&] { return (questions = shown("^Zonels$")).size() == 2; })) << logs();
    unsigned long answering = 0;
    auto inFrontWithTheKeyboard = [&] {
        answering = active();
        return std::find(questions.begin(), questions.end(), answering) != questions.end() &&
               topmost(questions) == answering;
    };
    ASSERT_TRUE(waitFor(inFrontWithTheKeyboard)) << "no question in front has the keyboard: " << logs();
    const unsigned long other = answering == questions[0] ? questions[1] : questions[0];
    // The raise comes while the copy answering is busy, and stays until that copy is free again.
    const zt::ProcessResult owner = xdo({"getwindowpid", std::to_string(answering)});
    ASSERT_EQ(owner.exitCode, 0) << owner.err;
    const pid_t answeringCopy = pid_t(std::stol(owner.out));
    ASSERT_EQ(kill(answeringCopy, SIGSTOP), 0);
    EXPECT_EQ(xdo({"windowraise", std::to_string(other)}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return topmost(questions) == other; })) << "the raise did not take";
    ASSERT_EQ(kill(answeringCopy, SIGCONT), 0);
    EXPECT_TRUE(waitFor(inFrontWithTheKeyboard)) << "the question with the keyboard (" << std::hex << active()
                                                 << ") stays under the other one";
    EXPECT_EQ(xdo({"sleep", "0.5", "key", "Return"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] {
        const std::vector<unsigned long> left = shown("^Zonels$");
        return left.size() == 1 && left.front() == other;
    })) << "Return did not answer the question in front: " << logs();
    first->kill(SIGKILL);
    second->kill(SIGKILL);
}

// The windows shown on the screen from the moment the object is made: the top-level windows
// mapped, and those a window manager put into a frame of its own, which it does when a program
// asks it to show one. The X server tells a connection of its own of each, however short the
// window shows.
class ShownWindows {
public:
    explicit ShownWindows(const std::string& display) : mConnection(xcb_connect(display.c_str(), nullptr)) {
        if (xcb_connection_has_error(mConnection)) return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(mConnection, root, XCB_CW_EVENT_MASK, &mask);
        roundTrip();
    }
    ~ShownWindows() { xcb_disconnect(mConnection); }
    ShownWindows(const ShownWindows&) = delete;
    ShownWindows& operator=(const ShownWindows&) = delete;
    // The windows shown until now; empty when the X server did not answer.
    std::set<unsigned long> shown() {
        if (xcb_connection_has_error(mConnection)) return {};
        // Every event the server sent before this reply is in once it comes.
        roundTrip();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(mConnection)).data->root;
        while (xcb_generic_event_t* event = xcb_poll_for_event(mConnection)) {
            const int type = event->response_type & 0x7f;
            if (type == XCB_MAP_NOTIFY) {
                mShown.insert(reinterpret_cast<xcb_map_notify_event_t*>(event)->window);
            } else if (type == XCB_REPARENT_NOTIFY) {
                const auto* moved = reinterpret_cast<xcb_reparent_notify_event_t*>(event);
                if (moved->parent != root) mShown.insert(moved->window);
            }
            std::free(event);
        }
        return mShown;
    }

private:
    void roundTrip() { std::free(xcb_get_input_focus_reply(mConnection, xcb_get_input_focus(mConnection), nullptr)); }

    xcb_connection_t* mConnection;
    std::set<unsigned long> mShown;
};

// A copy started after a crash asks, over its splash screen, whether to load the work of the run
// that died; the user answers Yes with Return. The work loads, the splash screen goes and stays
// gone: the main window is the active one, and x, typed next, reaches its canvas (under xfwm4 a
// splash screen shown again took the keyboard over the main window, and when it went the keyboard
// fell to the floating panel, where keys did nothing).
class RecoveredAtTheStart : public blackbox::Rig, public ::testing::WithParamInterface<std::string> {};

TEST_P(RecoveredAtTheStart, LeavesTheKeyboardWithTheMainWindow) {
    withoutStartupTips();
    env.erase("ZONELS_AUTO_ANSWER");  // the question opens for real
    leaveDeadRun("");
    ASSERT_FALSE(HasFatalFailure());
    blackbox::WindowManager wm(GetParam(), env);
    ASSERT_TRUE(wm.ready()) << wm.problem();
    zt::ChildProcess copy(ZONELS_EXECUTABLE, {}, env);
    const unsigned long question = visibleWindow("Zonels");
    ASSERT_NE(question, 0u) << log();
    ASSERT_TRUE(waitFor([&] { return active() == question; })) << "the question did not take the keyboard";
    // The question stands on the splash screen.
    const std::vector<unsigned long> owner = blackbox::windowIds(xprop({"-id", std::to_string(question), "WM_TRANSIENT_FOR"}));
    ASSERT_EQ(owner.size(), 1u) << "the question stands on no window";
    ASSERT_NE(xprop({"-id", std::to_string(owner.front()), "_NET_WM_WINDOW_TYPE"}).find("_NET_WM_WINDOW_TYPE_SPLASH"),
              std::string::npos)
        << "the question does not stand on the splash screen";
    ShownWindows shownSince(display.name());

    // A person reads the question, then answers it.
    EXPECT_EQ(xdo({"sleep", "0.5", "key", "Return"}).exitCode, 0);
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "reading " + state("Zonels.autosave"), kTimeout))
        << "Return did not load the work: " << log();
    const zt::ProcessResult found = xdo({"search", "--sync", "--onlyvisible", "--name", "^Zonels - "}, kTimeout);
    ASSERT_EQ(found.exitCode, 0) << "the main window did not show";
    const unsigned long mainId = std::stoul(found.out.substr(0, found.out.find('\n')));
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Logger:  Startup complete", kTimeout)) << log();
    EXPECT_TRUE(waitFor([&] { return active() == mainId; }))
        << "the main window is not the active one: " << std::hex << active();

    const QRect swatch(clientRect(mainId).topLeft() + blackbox::kForegroundSwatch - QPoint(8, 8), QSize(16, 16));
    const QImage swatchBefore = blackbox::grabScreen(display.name(), swatch);
    EXPECT_EQ(xdo({"sleep", "0.5", "key", "x"}).exitCode, 0);
    EXPECT_TRUE(waitFor([&] { return blackbox::grabScreen(display.name(), swatch) != swatchBefore; }))
        << "x did not reach the canvas; the active window: " << std::hex << active();
    EXPECT_EQ(active(), mainId);
    for (const unsigned long shown : shownSince.shown())
        EXPECT_EQ(xprop({"-id", std::to_string(shown), "_NET_WM_WINDOW_TYPE"}).find("_NET_WM_WINDOW_TYPE_SPLASH"),
                  std::string::npos)
            << "the splash screen showed again after the answer: " << std::hex << shown;
    copy.kill(SIGKILL);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, RecoveredAtTheStart, ::testing::Values("xfwm4"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
