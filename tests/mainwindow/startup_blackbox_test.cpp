// The windows of a start as the user meets them, the real program on an X server of its own
// driven with xdotool: on a first start the tips wait for the modal sample picker and come when
// the user closes it; on a second start the update question, a real message box titled with the
// program's name, comes over the shown main window, and the check follows the answer; an install
// whose background picture is damaged tells so over the shown window and goes on without it.
// Copies started together after a crash, under a window manager: the recovery question one of
// them asks stands in front of the others' windows and has the keyboard.
#include "mainwindow/BlackBoxRig.h"
#include "mainwindow/ProgramCopy.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include <csignal>

namespace {

namespace fs = std::filesystem;
using blackbox::kTimeout;

class StartupBlackBox : public blackbox::Rig {
protected:
    void preferences(const std::string& lines) {
        fs::create_directories(root.path() + "/config/Zonels");
        zt::writeFile(root.path() + "/config/Zonels/Zonels.conf", "[General]\n" + lines);
    }
    // The id of the visible window with exactly this name, or empty when there is none.
    std::string visible(const std::string& name, bool wait) {
        std::vector<std::string> args = {"search", "--onlyvisible", "--name", "^" + name + "$"};
        if (wait) args.insert(args.begin() + 1, "--sync");
        const zt::ProcessResult r = xdo(args, wait ? kTimeout : 30000);
        return r.exitCode == 0 ? r.out.substr(0, r.out.find('\n')) : std::string();
    }
    void quit(const std::string& id, std::unique_ptr<zt::ChildProcess>& child) {
        EXPECT_EQ(xdo({"windowfocus", "--sync", id}).exitCode, 0);
        EXPECT_EQ(xdo({"key", "ctrl+q"}).exitCode, 0);
        const zt::ProcessResult r = child->wait(kTimeout);
        EXPECT_EQ(r.exitCode, 0) << "signal " << r.signal << "\n" << r.err;
    }
};

TEST_F(StartupBlackBox, FirstStartShowsTheTipsWhenTheSamplePickerCloses) {
    fs::remove(root.path() + "/config/Zonels/Zonels.conf");  // a first start
    std::unique_ptr<zt::ChildProcess> child;
    const std::string id = start(child, ZONELS_EXECUTABLE, true);
    ASSERT_FALSE(id.empty());

    const std::string picker = visible("Sample Zonels Files", true);
    ASSERT_FALSE(picker.empty()) << "no sample picker on a first start";
    // The tips are due half a second into the event loop; they wait for the picker.
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "The tips wait for the sample picker", kTimeout))
        << log();
    EXPECT_TRUE(visible("Zonels Tips", false).empty()) << "the tips opened under the modal picker";

    // The user closes the picker with Escape; the tips come, in front.
    EXPECT_EQ(xdo({"windowfocus", "--sync", picker}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "Escape"}).exitCode, 0);
    const std::string tips = visible("Zonels Tips", true);
    EXPECT_FALSE(tips.empty()) << log();
    EXPECT_TRUE(visible("Sample Zonels Files", false).empty());
    const std::string text = log();
    EXPECT_LT(text.find("The tips wait for the sample picker"), text.find("First tip for this version:"));

    quit(id, child);
}

using zt::ProgramCopy;

TEST_F(StartupBlackBox, SecondStartAsksAboutUpdatesOverTheShownWindow) {
    ProgramCopy copy;
    preferences("LaunchCount=1\nLastVersion=10200\nCheckForUpdates=true\nShowTipsAtStartup=false\n");
    env.erase("ZONELS_AUTO_ANSWER");  // the question opens for real
    std::unique_ptr<zt::ChildProcess> child;
    const std::string id = start(child, copy.program, true);
    ASSERT_FALSE(id.empty());

    // The question, titled with the program's name, while the main window is on the screen.
    const std::string question = visible("Zonels", true);
    ASSERT_FALSE(question.empty()) << log();
    EXPECT_EQ(visible("Zonels - Untitled", false), id) << "the question came before the window";
    EXPECT_EQ(log().find("Data download returned!"), std::string::npos) << "checked before the answer";

    // Yes (the default button): the check runs and the answer is kept.
    EXPECT_EQ(xdo({"windowfocus", "--sync", question}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "Return"}).exitCode, 0);
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Data download returned!", kTimeout)) << log();
    EXPECT_TRUE(visible("Zonels", false).empty());

    quit(id, child);
    EXPECT_NE(zt::readFile(root.path() + "/config/Zonels/Zonels.conf").find("CheckForUpdates=true"),
              std::string::npos);
}

// The canvas's GL start-up loads the background picture; cut short, it is refused with the alert
// that names it. The alert opens once the window is up, is answered by a key, and the program
// goes on with its main window.
TEST_F(StartupBlackBox, ADamagedBackgroundPictureIsToldOverTheShownWindow) {
    ProgramCopy copy;
    const std::string picture = zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/resources/ui/background.png");
    ASSERT_GT(picture.size(), 100u);
    copy.replaceResource("ui/background.png", picture.substr(0, picture.size() / 2));
    withoutStartupTips();
    env.erase("ZONELS_AUTO_ANSWER");  // the alert opens for real
    auto child = std::make_unique<zt::ChildProcess>(copy.program, std::vector<std::string>{}, env);

    const std::string alert = visible("Zonels made a booboo!", true);
    ASSERT_FALSE(alert.empty()) << log();
    const std::string id = visible("Zonels - Untitled", false);
    EXPECT_FALSE(id.empty()) << "the alert came before the window";
    EXPECT_NE(log().find("Couldn't load image resources/ui/background.png"), std::string::npos) << log();

    // Return answers it (OK); the program goes on, its window the only one left.
    EXPECT_EQ(xdo({"windowfocus", "--sync", alert}).exitCode, 0);
    EXPECT_EQ(xdo({"key", "Return"}).exitCode, 0);
    ASSERT_TRUE(blackbox::waitFor([&] { return visible("Zonels made a booboo!", false).empty(); })) << log();
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Logger:  Startup complete", kTimeout)) << log();
    const std::string after = visible("Zonels - Untitled", true);
    ASSERT_FALSE(after.empty()) << "the program ended";
    EXPECT_EQ(after, id);
    EXPECT_EQ(zt::countOf(log(), "Couldn't load image resources/ui/background.png"), 1) << log();

    quit(id, child);
}

// Four copies started at the same moment after a crash, under a window manager: the one that
// takes the dead run's folder asks whether to load its work, over its splash screen and kept in
// front of the windows the other copies open meanwhile, each of which takes the keyboard as it
// comes. The question drawn in front has the keyboard once they are all up: Return, typed to
// whatever has it, answers it (Yes, the default) and that copy loads the work.
TEST_F(StartupBlackBox, TheRecoveryQuestionInFrontOfCopiesStartedTogetherHasTheKeyboard) {
    withoutStartupTips();
    env.erase("ZONELS_AUTO_ANSWER");  // the question opens for real
    leaveDeadRun("");
    ASSERT_FALSE(HasFatalFailure());
    blackbox::WindowManager wm("openbox", env);
    ASSERT_TRUE(wm.ready()) << wm.problem();
    constexpr int kCopies = 4;
    std::vector<std::unique_ptr<zt::ChildProcess>> copies;
    for (int n = 0; n < kCopies; ++n)
        copies.push_back(std::make_unique<zt::ChildProcess>(ZONELS_EXECUTABLE, std::vector<std::string>{}, env));

    // The question, titled with the program's name; every other copy all the way up, its splash
    // screen gone.
    const unsigned long question = visibleWindow("Zonels");
    ASSERT_NE(question, 0u) << log();
    auto started = [&](const std::string& folder) {
        const std::string text = zt::readFile(state(folder + "zonels-log.txt"));
        return text.find("Hiding main GSS!") != std::string::npos &&
               text.find("Logger:  Startup complete") != std::string::npos;
    };
    ASSERT_TRUE(blackbox::waitFor([&] { return started("2/") && started("3/") && started("4/"); }))
        << "the other copies did not start";
    EXPECT_FALSE(started("")) << "the copy that asks started on";
    ASSERT_TRUE(blackbox::waitFor([&] { return active() == question; }))
        << "the question in front does not have the keyboard: " << std::hex << active();

    EXPECT_EQ(xdo({"key", "Return"}).exitCode, 0);
    EXPECT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "reading " + state("Zonels.autosave"), kTimeout))
        << log();
    for (const std::string folder : {"2/", "3/", "4/"})
        EXPECT_EQ(zt::readFile(state(folder + "zonels-log.txt")).find("Zonels.autosave"), std::string::npos) << folder;
    for (auto& copy : copies) copy->kill(SIGKILL);
}

}  // namespace
