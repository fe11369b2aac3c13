// What a start does about samples and updates, decided by the stored preferences and the answer
// to the update question. Each start is a child process with a home of its own, running a copy of
// the program whose settings name a local folder as the update server, so nothing reaches the
// network.
#include "mainwindow/ProgramCopy.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <csignal>

#include <filesystem>
#include <map>
#include <ostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

const char* const kQuestion =
    "ALERT: Zonels can automatically (and silently) check for updates when it starts up.  We don't collect any "
    "information from you, but it will help you get the latest new features and bug fixes.  Click yes if you're "
    "okay with that.";
const char* const kTurnedOff =
    "ALERT: You have turned off automatic update checking.  You can turn it back on or check for updates manually "
    "in the Preferences window.";
const char* const kReply = zt::kVersionReply;

using zt::ProgramCopy;

ProgramCopy& programCopy() {
    static ProgramCopy copy;
    return copy;
}

// Runs a start until its update check is decided (the question asked and answered, once the
// window is on the screen), and with `download` until the reply came, then ends it as a quit
// (SIGTERM); returns its log.
std::string runUntilChecked(const std::string& program, const std::map<std::string, std::string>& env,
                            const std::string& root, bool download) {
    const std::string logFile = root + "/state/Zonels/zonels-log.txt";
    zt::ChildProcess child(program, {}, env);
    EXPECT_TRUE(zt::waitForFileContaining(logFile, "Update check: ", 90000)) << zt::readFile(logFile);
    if (download) {
        EXPECT_TRUE(zt::waitForFileContaining(logFile, "Data download returned!", 90000)) << zt::readFile(logFile);
    }
    child.kill(SIGTERM);
    const zt::ProcessResult r = child.wait(90000);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return zt::readFile(logFile);
}

struct Start {
    const char* name;
    const char* prefs;   // the preferences file's lines; null for a first launch
    const char* answer;  // ZONELS_AUTO_ANSWER
    bool picker;
    bool question;
    bool turnedOff;
    const char* stored;  // CheckForUpdates in the preferences afterwards
    bool download;
};

void PrintTo(const Start& s, std::ostream* os) { *os << s.name; }

const Start kStarts[] = {
    {"first_launch", nullptr, "yes", true, false, false, "true", false},
    {"second_launch_no", "LaunchCount=1\nLastVersion=10200\nCheckForUpdates=true\n", "no", false, true, true,
     "false", false},
    {"second_launch_yes", "LaunchCount=1\nLastVersion=10200\nCheckForUpdates=true\n", "yes", false, true, false,
     "true", true},
    {"second_launch_checks_off", "LaunchCount=1\nLastVersion=10200\nCheckForUpdates=false\n", "yes", false, false,
     false, "false", false},
    {"later_launch_checks", "LaunchCount=2\nLastVersion=10200\nCheckForUpdates=true\n", "no", false, false, false,
     "true", true},
    {"later_launch_checks_off", "LaunchCount=2\nLastVersion=10200\nCheckForUpdates=false\n", "no", false, false,
     false, "false", false},
};

class UpdatePrompt : public ::testing::TestWithParam<Start> {};

TEST_P(UpdatePrompt, AsksOnceAndChecksOnlyWhenAllowed) {
    const Start& s = GetParam();
    ProgramCopy& copy = programCopy();
    zt::TempDir root;
    auto env = zt::isolatedEnvironment(root.path());
    env["ZONELS_AUTO_ANSWER"] = s.answer;
    const std::string conf = root.path() + "/config/Zonels/Zonels.conf";
    if (s.prefs) {
        fs::create_directories(root.path() + "/config/Zonels");
        zt::writeFile(conf, std::string("[General]\n") + s.prefs);
    }
    const std::string log = runUntilChecked(copy.program, env, root.path(), s.download);
    ASSERT_NE(log.find("Startup profile:"), std::string::npos) << log;

    EXPECT_EQ(log.find("Showing the sample picker") != std::string::npos, s.picker) << log;
    const std::size_t question = log.find(kQuestion);
    EXPECT_EQ(question != std::string::npos, s.question) << log;
    EXPECT_EQ(log.find(kTurnedOff) != std::string::npos, s.turnedOff) << log;
    const std::size_t download = log.find("Data download returned!");
    EXPECT_EQ(download != std::string::npos, s.download) << log;
    if (s.download) {
        EXPECT_NE(log.find(std::string("Download data string;  ") + kReply), std::string::npos) << log;
    }
    if (s.question && download != std::string::npos) {
        EXPECT_LT(question, download);
    }
    EXPECT_NE(zt::readFile(conf).find(std::string("CheckForUpdates=") + s.stored), std::string::npos)
        << zt::readFile(conf);
}

INSTANTIATE_TEST_SUITE_P(Starts, UpdatePrompt, ::testing::ValuesIn(kStarts),
                         [](const ::testing::TestParamInfo<Start>& info) { return std::string(info.param.name); });

// A failed download says nothing at start-up.
TEST(UpdatePromptFailure, AMissingVersionDocumentIsSilent) {
    ProgramCopy copy;
    fs::remove(copy.server + "/version.znv");
    zt::TempDir root;
    auto env = zt::isolatedEnvironment(root.path());
    env["ZONELS_AUTO_ANSWER"] = "yes";
    fs::create_directories(root.path() + "/config/Zonels");
    zt::writeFile(root.path() + "/config/Zonels/Zonels.conf",
                  "[General]\nLaunchCount=2\nLastVersion=10200\nCheckForUpdates=true\n");
    const std::string log = runUntilChecked(copy.program, env, root.path(), true);
    EXPECT_NE(log.find("Data download returned!"), std::string::npos) << log;
    EXPECT_EQ(log.find("ALERT: "), std::string::npos) << log;
}

}  // namespace
