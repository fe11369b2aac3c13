// Start-up and exit of the real program, each in a child process with its own home and XDG
// folders. The tests run under Xvfb (scripts/test).
#include "foundation/Loggin.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <csignal>
#include <regex>
#include <sstream>

namespace {

const int kRunTimeout = 60000;

struct StartupFixture : ::testing::Test {
    zt::TempDir root;
    std::map<std::string, std::string> env = zt::isolatedEnvironment(root.path());
    std::string state(const std::string& name) const { return root.path() + "/state/Zonels/" + name; }

    std::map<std::string, std::string> quittingEnv(int ms = 300) const {
        auto e = env;
        e["ZONELS_QUIT_AFTER_MS"] = std::to_string(ms);
        e["ZONELS_AUTO_ANSWER"] = "1";
        return e;
    }
};

TEST_F(StartupFixture, NormalRunLogsAndExitsCleanly) {
    zt::ProcessResult r = zt::runProcess(ZONELS_EXECUTABLE, {"--localResources"}, quittingEnv(), kRunTimeout);
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string log = zt::readFile(state("zonels-log.txt"));
    // Every log call starts a line with the time and label. A few messages carry line ends of
    // their own (the document layout check); their later lines follow a prefixed line.
    std::istringstream lines(log);
    std::string line;
    std::regex pattern("^\\[[0-9]+\\.[0-9]{4} +(INFO|WARN|ERROR)\\]  .*");
    int count = 0;
    bool first = true;
    while (std::getline(lines, line)) {
        const bool prefixed = std::regex_match(line, pattern);
        if (first) {
            EXPECT_TRUE(prefixed) << line;
        }
        if (!prefixed) {
            EXPECT_EQ(line.find('['), std::string::npos) << line;
        }
        count += prefixed;
        first = false;
    }
    EXPECT_GT(count, 5);
    EXPECT_NE(log.find("arg 1:  --localResources"), std::string::npos);
    EXPECT_NE(log.find("resources is at " ZONELS_BINARY_DIR "/"), std::string::npos) << log;
    EXPECT_NE(log.find("exec..."), std::string::npos);
    EXPECT_EQ(log.find("wasn't found"), std::string::npos) << log;
    EXPECT_FALSE(zt::fileExists(state("zonels-lockfile")));
    EXPECT_FALSE(zt::fileExists(state("zonels-crash-log.txt")));
    EXPECT_NE(r.out.find("launching..."), std::string::npos);
}

TEST_F(StartupFixture, KilledRunIsDetectedAtTheNextStart) {
    std::string killedLog;
    {
        zt::ChildProcess first(ZONELS_EXECUTABLE, {}, env);
        ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "exec...", kRunTimeout));
        EXPECT_EQ(zt::readFile(state("zonels-lockfile")).rfind(Loggin::kLockNotice, 0), 0u);
        first.kill(SIGKILL);
        first.wait(kRunTimeout);
        killedLog = zt::readFile(state("zonels-log.txt"));
    }
    ASSERT_FALSE(killedLog.empty());
    zt::ProcessResult second = zt::runProcess(ZONELS_EXECUTABLE, {}, quittingEnv(), kRunTimeout);
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_NE(second.out.find("Lockfile detected at "), std::string::npos);
    EXPECT_EQ(zt::readFile(state("zonels-crash-log.txt")), killedLog);

    zt::ProcessResult third = zt::runProcess(ZONELS_EXECUTABLE, {}, quittingEnv(), kRunTimeout);
    EXPECT_EQ(third.exitCode, 0);
    EXPECT_EQ(third.out.find("Lockfile detected at "), std::string::npos);
    EXPECT_EQ(zt::readFile(state("zonels-crash-log.txt")), killedLog);
}

TEST_F(StartupFixture, SecondInstanceKeepsToItsOwnFolder) {
    zt::ChildProcess first(ZONELS_EXECUTABLE, {}, env);
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "exec...", kRunTimeout));
    const std::string firstLog = zt::readFile(state("zonels-log.txt"));

    zt::ProcessResult second = zt::runProcess(ZONELS_EXECUTABLE, {}, quittingEnv(), kRunTimeout);
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    EXPECT_EQ(second.out.find("Lockfile detected at "), std::string::npos);
    EXPECT_FALSE(zt::fileExists(state("zonels-crash-log.txt")));
    // The first run's lock file is untouched: the notice, perhaps with its start-up mark.
    EXPECT_EQ(zt::readFile(state("zonels-lockfile")).rfind(Loggin::kLockNotice, 0), 0u);
    EXPECT_EQ(zt::readFile(state("zonels-log.txt")).substr(0, firstLog.size()), firstLog);
    EXPECT_NE(zt::readFile(state("2/zonels-log.txt")).find("exec..."), std::string::npos);
    first.kill(SIGKILL);
    first.wait(kRunTimeout);
}

TEST_F(StartupFixture, DocumentOnTheCommandLineIsOpened) {
    zt::writeFile(root.path() + "/home/doc.znl", "x");
    zt::ProcessResult r = zt::runProcess(ZONELS_EXECUTABLE, {"--localResources", root.path() + "/home/doc.znl"},
                                         quittingEnv(), kRunTimeout);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_NE(zt::readFile(state("zonels-log.txt")).find("openFile " + root.path() + "/home/doc.znl"),
              std::string::npos);
}

}  // namespace
