// The real program driven from outside on an X server of its own (focus and input of tests that
// run side by side must not cross): start-up output and log, a drag that marks the document
// modified, the Help and File menus through the keyboard, Ctrl+Q, and a start without the
// resource folder. xdotool finds the window, focuses it, sends input and reads the title.
#include "mainwindow/BlackBoxRig.h"

#include <QColor>
#include <QImage>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include <csignal>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using blackbox::kTimeout;

class BlackBox : public blackbox::Rig {
protected:
    // The visible windows on the display, all of them the program's.
    int visibleWindows() {
        const std::string out = xdo({"search", "--onlyvisible", "--name", ".*"}).out;
        return int(std::count(out.begin(), out.end(), '\n'));
    }

    // Opens the menu bar's first menu with a click, waits for its popup, then types the keys.
    void menu(const std::string& id, const std::vector<std::string>& keys) {
        const int before = visibleWindows();
        EXPECT_EQ(xdo({"mousemove", "--window", id, "20", "10", "click", "1"}).exitCode, 0);
        EXPECT_TRUE(blackbox::waitFor([&] { return visibleWindows() > before; })) << "the File menu did not open";
        std::vector<std::string> args = {"key", "--delay", "80"};
        args.insert(args.end(), keys.begin(), keys.end());
        EXPECT_EQ(xdo(args).exitCode, 0);
    }

};

TEST_F(BlackBox, StartsUntitledMarksAnEditAndQuitsWithCtrlQ) {
    // The edit is discarded at the save question.
    env["ZONELS_AUTO_ANSWER"] = "no";
    std::unique_ptr<zt::ChildProcess> child;
    const std::string id = start(child);

    // The window fits on the screen; here no window manager maximises it, so this is also the
    // size a restore gives.
    const std::string geometry = xdo({"getwindowgeometry", id}).out;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(geometry, m, std::regex("Position: (\\d+),(\\d+).*\n.*Geometry: (\\d+)x(\\d+)")))
        << geometry;
    EXPECT_LE(std::stoi(m[1]) + std::stoi(m[3]), 1280) << geometry;
    EXPECT_LE(std::stoi(m[2]) + std::stoi(m[4]), 1024) << geometry;

    // A drag across the canvas, below the tips window, paints, and the title shows the mark.
    EXPECT_EQ(xdo({"mousemove", "--window", id, "150", "750", "mousedown", "1", "mousemove", "--window", id, "270",
                   "810", "sleep", "0.3", "mouseup", "1"})
                  .exitCode,
              0);
    EXPECT_EQ(xdo({"search", "--sync", "--name", "^Zonels - Untitled\\*$"}, kTimeout).exitCode, 0);
    EXPECT_EQ(xdo({"getwindowname", id}).out, "Zonels - Untitled*\n");

    EXPECT_EQ(xdo({"windowfocus", "--sync", id}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
    const zt::ProcessResult r = child->wait(kTimeout);
    EXPECT_EQ(r.exitCode, 0) << r.err;

    EXPECT_NE(r.out.find("screen size:  1280.00, 1024.00"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("window too big!"), std::string::npos);
    const std::string text = log();
    EXPECT_NE(text.find("Zonels was compiled with QT Version " QT_VERSION_STR ", and is running with QT Version "),
              std::string::npos);
    std::size_t at = 0;
    for (const char* key : {"G", "O", "C", "I", "Shift+G", "B", "L", "M", "Z"}) {
        const std::size_t next = text.find(std::string("setting tool to ") + key + "\n", at);
        EXPECT_NE(next, std::string::npos) << key;
        if (next != std::string::npos) at = next + 1;
    }
    EXPECT_NE(text.find("Startup profile:"), std::string::npos);
    EXPECT_NE(text.find("ALERT: Save changes to Untitled.znl?"), std::string::npos);
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_EQ(line.find(" WARN]"), std::string::npos) << line;
        EXPECT_EQ(line.find(" ERROR]"), std::string::npos) << line;
    }
}

// The paint opacity set with the key 5 (50 %) is stored as the byte nearest to it and comes back so.
TEST_F(BlackBox, OpacityComesBackAfterARestart) {
    // Without start-up tips: on a busy machine they can show after the window has the keyboard
    // and take the key.
    withoutStartupTips();
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        std::unique_ptr<zt::ChildProcess> child;
        const std::string id = start(child);
        EXPECT_EQ(xdo({"windowfocus", "--sync", id}).exitCode, 0);
        if (run == 0) {
            EXPECT_EQ(xdo({"key", "5"}).exitCode, 0);
        }
        EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
        const zt::ProcessResult r = child->wait(kTimeout);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string text = zt::readFile(conf());
        const std::size_t at = text.find("ForegroundColor=");
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.substr(at + 16 + 6, 2), "80") << text.substr(at, 24);
    }
}

TEST_F(BlackBox, HelpAddressesAndCloseWindowThroughTheMenus) {
    std::unique_ptr<zt::ChildProcess> child;
    const std::string id = start(child);
    // File, then three menus to the right: Help, its first entry active.
    menu(id, {"Right", "Right", "Right", "Down", "Return"});  // Zonels Support Website
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "OPEN URL: https://zonels.example.org/support/",
                                          kTimeout));
    menu(id, {"Right", "Right", "Right", "Down", "Down", "Return"});  // Oakrim Studios Website
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "OPEN URL: https://oakrim.example.org/", kTimeout));
    menu(id, {"Right", "Right", "Right", "Down", "Down", "Down", "Return"});  // Reveal Log File
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "OPEN URL: file://" + state(""), kTimeout));
    menu(id, {"Up", "Return"});  // Close Window, the File menu's last entry
    const zt::ProcessResult r = child->wait(kTimeout);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(log().find("Close window!"), std::string::npos);
}

TEST_F(BlackBox, WithoutItsResourcesTheProgramSaysWhereItLookedAndLeavesTheAutosave) {
    const std::string folder = root.path() + "/empty";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(ZONELS_EXECUTABLE, folder + "/zonels");
    std::filesystem::create_directories(state(""));
    zt::writeFile(state("Zonels.autosave"), "not really a document");

    const zt::ProcessResult r =
        zt::runProcess("/bin/sh", {"-c", "cd \"$1\" && exec ./zonels", "sh", folder}, env, kTimeout);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string text = log();
    EXPECT_NE(text.find("ALERT: Zonels couldn't load some required files!  Working directory is " + folder + "\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("auto-saved data"), std::string::npos);
    EXPECT_EQ(zt::readFile(state("Zonels.autosave")), "not really a document");
}

// The colours of the painted cells of a document file the program wrote: header "ZONELS!",
// version, width and height, then one 12-byte record per cell, its colour first, alpha at +3.
std::vector<std::string> paintedColours(const std::string& path) {
    const std::string bytes = zt::readFile(path);
    std::vector<std::string> painted;
    if (bytes.size() < 16 || bytes.compare(0, 7, "ZONELS!") != 0) return painted;
    std::int32_t width = 0, height = 0;
    std::memcpy(&width, bytes.data() + 8, 4);
    std::memcpy(&height, bytes.data() + 12, 4);
    const std::size_t cells = std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0));
    if (bytes.size() < 16 + cells * 12) return painted;
    for (std::size_t i = 0; i < cells; ++i)
        if (bytes[16 + i * 12 + 3] != 0) painted.push_back(bytes.substr(16 + i * 12, 4));
    return painted;
}

// A quit signal while a dialog previews into the document: the autosave holds every edit made
// before the dialog opened and none of its preview; the program ends without a crash, and the
// next start offers the work whole.
struct PreviewDialog {
    const char* name;
    const char* title;                   // the dialog's window
    std::vector<std::string> menuKeys;   // in the File menu, to the dialog's entry
    std::string shortcut;                // else the dialog's shortcut
    std::vector<std::string> preview;    // keys that change the preview
    const char* previewed;               // the log's line for a preview
};

class QuitSignalUnderADialog : public BlackBox, public ::testing::WithParamInterface<int> {};

TEST_P(QuitSignalUnderADialog, KeepsTheEditsOfBeforeAndNotThePreview) {
    const PreviewDialog dialogs[] = {
        // Edit's last entry but one; then the brightness slider all the way up.
        {"Adjust Colors", "^Adjustments$", {"Right", "Up", "Up", "Return"}, "", {"Tab", "Tab", "Tab", "Tab", "End"},
         "Adjusting colors:"},
        // The dialog paints its first preview of the picture as it opens.
        {"Import", "^Image Import$", {}, "ctrl+alt+i", {}, "importing to size"},
    };
    const PreviewDialog& dialog = dialogs[GetParam()];
    SCOPED_TRACE(dialog.name);
    withoutStartupTips();
    QImage picture(20, 20, QImage::Format_ARGB32);
    picture.fill(QColor(10, 200, 30));
    const std::string png = root.path() + "/picture.png";
    ASSERT_TRUE(picture.save(QString::fromStdString(png)));
    env["ZONELS_FILE_ANSWER"] = png;
    env["ZONELS_FIRST_AUTOSAVE_AFTER_MS"] = "1000";
    const std::string autosave = state("Zonels.autosave");

    std::unique_ptr<zt::ChildProcess> child;
    const std::string id = start(child);
    std::smatch m;
    const std::string geometry = xdo({"getwindowgeometry", id}).out;
    ASSERT_TRUE(std::regex_search(geometry, m, std::regex("Geometry: (\\d+)x(\\d+)"))) << geometry;
    const int x = std::stoi(m[1]) / 2, y = std::stoi(m[2]) / 2;
    auto click = [&](int dx) {
        EXPECT_EQ(xdo({"mousemove", "--window", id, std::to_string(x + dx), std::to_string(y), "click", "1"}).exitCode, 0);
    };
    // The first stroke reaches the autosave by the program's timer (due a second after the start
    // here), which then waits 30 seconds ...
    click(-40);
    ASSERT_TRUE(blackbox::waitFor([&] { return paintedColours(autosave).size() == 1; })) << log();
    const std::string stroke = paintedColours(autosave).front();
    // ... so the second one is in no autosave yet when the dialog opens.
    click(40);
    ASSERT_TRUE(blackbox::waitFor([&] {
        const std::string text = log();
        return text.find("start stroke") != text.rfind("start stroke");
    })) << log();
    if (dialog.menuKeys.empty())
        EXPECT_EQ(xdo({"key", dialog.shortcut}).exitCode, 0);
    else
        menu(id, dialog.menuKeys);
    const zt::ProcessResult shown = xdo({"search", "--sync", "--onlyvisible", "--name", dialog.title}, kTimeout);
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    if (!dialog.preview.empty()) {
        // Shown is not yet in front: on a busy machine keys typed before the dialog takes the
        // keyboard go to the canvas, and nothing is previewed.
        const std::string dialogId = shown.out.substr(0, shown.out.find('\n'));
        ASSERT_TRUE(blackbox::waitFor([&] {
            const std::string focus = xdo({"getwindowfocus"}).out;
            return focus.substr(0, focus.find('\n')) == dialogId;
        })) << "the dialog did not take the keyboard";
        std::vector<std::string> keys = {"key", "--delay", "80"};
        keys.insert(keys.end(), dialog.preview.begin(), dialog.preview.end());
        EXPECT_EQ(xdo(keys).exitCode, 0);
    }
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), dialog.previewed, kTimeout)) << log();
    child->kill(SIGTERM);
    const zt::ProcessResult r = child->wait(kTimeout);
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(log().find("Couldn't write the autosave file"), std::string::npos) << log();
    EXPECT_EQ(paintedColours(autosave), std::vector<std::string>(2, stroke)) << "both strokes, in their own colour";

    // The next start offers it; the quit's save question keeps what was offered in a file.
    env["ZONELS_AUTO_ANSWER"] = "yes";
    env["ZONELS_FILE_ANSWER"] = root.path() + "/restored.znl";
    child = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
    const zt::ProcessResult found = xdo({"search", "--sync", "--name", "^Zonels - Untitled\\*$"}, kTimeout);
    ASSERT_EQ(found.exitCode, 0) << "the recovered work is an unsaved document";
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Logger:  Startup complete", kTimeout));
    EXPECT_NE(log().find("ALERT: Zonels found auto-saved data from last time!"), std::string::npos) << log();
    EXPECT_EQ(xdo({"windowfocus", "--sync", found.out.substr(0, found.out.find('\n'))}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
    EXPECT_EQ(child->wait(kTimeout).exitCode, 0);
    EXPECT_EQ(paintedColours(root.path() + "/restored.znl"), std::vector<std::string>(2, stroke));
}

INSTANTIATE_TEST_SUITE_P(Dialogs, QuitSignalUnderADialog, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == 0 ? "AdjustColors" : "Import");
                         });

// Two copies: the second is killed with its work autosaved in its own folder, the first quits
// normally; the next start, alone, offers the second copy's work and, once loaded, it is the
// document, and the normal quit leaves that folder's autosave behind no more.
TEST_F(BlackBox, AKilledCopysWorkIsOfferedAtTheNextStart) {
    withoutStartupTips();
    std::unique_ptr<zt::ChildProcess> first, second;
    const std::string firstId = start(first);
    auto secondsEnv = env;
    secondsEnv["ZONELS_FIRST_AUTOSAVE_AFTER_MS"] = "1000";
    second = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, secondsEnv);
    ASSERT_TRUE(zt::waitForFileContaining(state("2/zonels-log.txt"), "Logger:  Startup complete", kTimeout));
    // Only the second copy's window: xdotool's search takes any of its conditions by default.
    const zt::ProcessResult found = xdo(
        {"search", "--all", "--sync", "--onlyvisible", "--pid", std::to_string(second->pid()), "--name", "^Zonels - "});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    const std::string secondId = found.out.substr(0, found.out.find('\n'));
    EXPECT_EQ(xdo({"windowfocus", "--sync", secondId}).exitCode, 0);
    EXPECT_EQ(xdo({"mousemove", "--window", secondId, "400", "500", "click", "1"}).exitCode, 0);
    const std::string secondsAutosave = state("2/Zonels.autosave");
    ASSERT_TRUE(blackbox::waitFor([&] { return paintedColours(secondsAutosave).size() == 1; }));
    second->kill(SIGKILL);
    second->wait(kTimeout);
    EXPECT_EQ(xdo({"windowfocus", "--sync", firstId}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
    EXPECT_EQ(first->wait(kTimeout).exitCode, 0);

    env["ZONELS_AUTO_ANSWER"] = "yes";
    env["ZONELS_FILE_ANSWER"] = root.path() + "/restored.znl";
    std::unique_ptr<zt::ChildProcess> third =
        std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
    const zt::ProcessResult restored = xdo({"search", "--sync", "--name", "^Zonels - Untitled\\*$"}, kTimeout);
    ASSERT_EQ(restored.exitCode, 0) << "the other copy's work is an unsaved document";
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Logger:  Startup complete", kTimeout));
    const std::string text = log();
    EXPECT_NE(text.find("ALERT: Zonels found auto-saved data from another copy of Zonels, last saved "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("ALERT: Zonels found auto-saved data from last time!"), std::string::npos);
    EXPECT_EQ(xdo({"windowfocus", "--sync", restored.out.substr(0, restored.out.find('\n'))}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
    EXPECT_EQ(third->wait(kTimeout).exitCode, 0);
    EXPECT_EQ(paintedColours(root.path() + "/restored.znl").size(), 1u);
    EXPECT_FALSE(zt::fileExists(secondsAutosave));
}

// The state folder removed under a running copy: the copy makes it again, with its lock files, at
// its next autosave, and holds it. A copy started afterwards takes a folder of its own, and its
// quit leaves the first copy's autosave in place.
TEST_F(BlackBox, AStateFolderRemovedUnderACopyIsMadeAgainAndKeptFromTheNextCopy) {
    withoutStartupTips();
    env["ZONELS_AUTO_ANSWER"] = "no";
    env["ZONELS_FIRST_AUTOSAVE_AFTER_MS"] = "1000";
    std::unique_ptr<zt::ChildProcess> first, second;
    const std::string firstId = start(first);
    std::filesystem::remove_all(state(""));
    EXPECT_EQ(xdo({"mousemove", "--window", firstId, "400", "500", "click", "1"}).exitCode, 0);
    const std::string autosave = state("Zonels.autosave");
    ASSERT_TRUE(blackbox::waitFor([&] { return paintedColours(autosave).size() == 1; })) << log();
    EXPECT_TRUE(zt::fileExists(state("zonels.lock")));
    EXPECT_TRUE(zt::fileExists(state("zonels-lockfile")));

    second = std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env);
    ASSERT_TRUE(zt::waitForFileContaining(state("2/zonels-log.txt"), "Logger:  Startup complete", kTimeout));
    const zt::ProcessResult found = xdo(
        {"search", "--all", "--sync", "--onlyvisible", "--pid", std::to_string(second->pid()), "--name", "^Zonels - "});
    ASSERT_EQ(found.exitCode, 0) << found.err;
    EXPECT_EQ(xdo({"windowfocus", "--sync", found.out.substr(0, found.out.find('\n'))}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
    EXPECT_EQ(second->wait(kTimeout).exitCode, 0);
    EXPECT_EQ(paintedColours(autosave).size(), 1u) << "the first copy's autosave";
    EXPECT_TRUE(zt::fileExists(state("zonels.lock"))) << "the first copy's lock";

    // The first copy's own quit (its edit discarded) deletes it.
    EXPECT_EQ(xdo({"windowfocus", "--sync", firstId}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
    EXPECT_EQ(first->wait(kTimeout).exitCode, 0);
    EXPECT_FALSE(zt::fileExists(autosave));
}

}  // namespace
