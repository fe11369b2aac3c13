// What a start shows besides the window, decided by the stored preferences: the tips window half
// a second into the event loop only with ShowTipsAtStartup (once the sample picker closes, when it
// is open), and the sample picker on a first launch or after an older version, not on a second
// launch of the same one. Each start is a child process with a home of its own.
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <string>

namespace {

struct Choice {
    const char* name;
    const char* prefs;  // the preferences file's lines; null for a first launch
    bool tips;          // the tips are due
    bool samples;       // the picker opens; then the due tips wait for it to close (never, here)
};

const Choice kChoices[] = {
    {"first_launch", nullptr, true, true},
    {"second_launch_tips_off", "LaunchCount=3\nLastVersion=10200\nShowTipsAtStartup=false\nCheckForUpdates=false\n", false, false},
    {"second_launch_tips_on", "LaunchCount=3\nLastVersion=10200\nShowTipsAtStartup=true\nCheckForUpdates=false\n", true, false},
    {"after_an_older_version", "LaunchCount=3\nLastVersion=10100\nShowTipsAtStartup=false\nCheckForUpdates=false\n", true, true},
};

// Test names and messages show the case's name.
void PrintTo(const Choice& c, std::ostream* os) { *os << c.name; }

class StartupChoices : public ::testing::TestWithParam<Choice> {};

TEST_P(StartupChoices, TipsAndSamplePicker) {
    const Choice& c = GetParam();
    zt::TempDir root;
    auto env = zt::isolatedEnvironment(root.path());
    env["ZONELS_AUTO_ANSWER"] = "1";
    env["ZONELS_QUIT_AFTER_MS"] = "2000";
    if (c.prefs) {
        std::filesystem::create_directories(root.path() + "/config/Zonels");
        zt::writeFile(root.path() + "/config/Zonels/Zonels.conf", std::string("[General]\n") + c.prefs);
    }
    const zt::ProcessResult r = zt::runProcess(ZONELS_EXECUTABLE, {}, env, 90000);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string log = zt::readFile(root.path() + "/state/Zonels/zonels-log.txt");
    const std::size_t loop = log.find("exec...");
    ASSERT_NE(loop, std::string::npos);
    const std::size_t tips = log.find("First tip for this version:");
    const std::size_t waiting = log.find("The tips wait for the sample picker");
    EXPECT_EQ(tips != std::string::npos, c.tips && !c.samples) << c.name;
    EXPECT_EQ(waiting != std::string::npos, c.tips && c.samples) << c.name;
    // Due from the event loop, not during construction.
    if (c.tips) {
        EXPECT_GT(std::min(tips, waiting), loop) << c.name;
    }
    const std::size_t samples = log.find("Showing the sample picker");
    EXPECT_EQ(samples != std::string::npos, c.samples) << c.name;
    if (samples != std::string::npos) {
        EXPECT_LT(samples, loop) << c.name;
    }
}

INSTANTIATE_TEST_SUITE_P(Launches, StartupChoices, ::testing::ValuesIn(kChoices),
                         [](const ::testing::TestParamInfo<Choice>& info) { return std::string(info.param.name); });

}  // namespace
