#include "foundation/Loggin.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <regex>

namespace {

struct LoggerFixture : ::testing::Test {
    zt::TempDir dir;
    std::string folder() const { return dir.path() + "/"; }
    std::string log() const { return zt::readFile(folder() + "zonels-log.txt"); }
    std::string lock() const { return zt::readFile(folder() + "zonels-lockfile"); }
    std::string crashLog() const { return zt::readFile(folder() + "zonels-crash-log.txt"); }
};

TEST_F(LoggerFixture, FlagsChooseLabelAndEcho) {
    struct Case {
        int flags;
        const char* label;  // nullptr: nothing written
        bool echoed;
    };
    const Case cases[] = {
        {LogLevel::Info | LogLevel::Warn, "WARN", true},
        {LogLevel::Echo, "INFO", true},
        {LogLevel::Info, "INFO", false},
        {LogLevel::Warn | LogLevel::Error, "ERROR", true},
        {LogLevel::Off | LogLevel::Error, nullptr, false},
        {0, "INFO", false},
    };
    for (const Case& c : cases) {
        zt::TempDir own;
        std::string logText, out;
        {
            Loggin logger(own.path() + "/");
            ::testing::internal::CaptureStdout();
            logger(c.flags, "message %d\n", 42);
            out = ::testing::internal::GetCapturedStdout();
            if (c.label) {
                EXPECT_EQ(logger.sessionLog, zt::readFile(own.file("zonels-log.txt"))) << c.flags;
            }
        }
        logText = zt::readFile(own.file("zonels-log.txt"));
        SCOPED_TRACE(c.flags);
        if (!c.label) {
            EXPECT_EQ(logText, "");
            EXPECT_EQ(out, "");
            continue;
        }
        std::regex line(std::string("^\\[[0-9]+\\.[0-9]{4} +") + c.label + "\\]  message 42\n$");
        EXPECT_TRUE(std::regex_match(logText, line)) << logText;
        EXPECT_EQ(out, c.echoed ? "message 42\n" : "");
    }
}

TEST(LoggerPrefix, LabelIsRightAlignedInTenCharacters) {
    EXPECT_EQ(Loggin::linePrefix(2.5f, "INFO"), "[2.5000       INFO]  ");
    EXPECT_EQ(Loggin::linePrefix(12.25f, "ERROR"), "[12.2500      ERROR]  ");
}

TEST_F(LoggerFixture, LongMessageIsCut) {
    std::string big(20000, 'x');
    {
        Loggin logger(folder());
        logger(LogLevel::Info, "%s", big.c_str());
    }
    std::string text = log();
    size_t prefixEnd = text.find("]  ") + 3;
    EXPECT_EQ(text.size() - prefixEnd, 16383u);
}

TEST_F(LoggerFixture, LockFileNoticeAndStartupMark) {
    Loggin logger(folder());
    EXPECT_EQ(lock().size(), 92u);
    EXPECT_EQ(lock(), Loggin::kLockNotice);
    ::testing::internal::CaptureStdout();
    logger.startupComplete();
    logger.startupComplete();
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(lock().size(), 110u);
    EXPECT_TRUE(logger.startupDone);
}

TEST_F(LoggerFixture, FirstStartHasNoCrashLog) {
    Loggin logger(folder());
    EXPECT_FALSE(logger.lockExisted);
    EXPECT_FALSE(logger.crashedInStartup);
    EXPECT_FALSE(logger.findInCrashLog(""));
    EXPECT_FALSE(zt::fileExists(folder() + "zonels-crash-log.txt"));
}

TEST_F(LoggerFixture, RunKilledDuringStartupLeavesCrashLog) {
    const std::string previous = "[0.1000       INFO]  shader enable 1\n[0.2000       INFO]  last words\n";
    zt::writeFile(folder() + "zonels-log.txt", previous);
    zt::writeFile(folder() + "zonels-lockfile", Loggin::kLockNotice);
    ::testing::internal::CaptureStdout();
    Loggin logger(folder());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(logger.lockExisted);
    EXPECT_TRUE(logger.crashedInStartup);
    EXPECT_EQ(crashLog(), previous);
    EXPECT_TRUE(logger.findInCrashLog("shader enable 1"));
    EXPECT_FALSE(logger.findInCrashLog("nothing like this"));
    EXPECT_NE(out.find("Lockfile detected at "), std::string::npos);
    EXPECT_EQ(out.find("We crashed, but after startup"), std::string::npos);
    EXPECT_EQ(log(), "");  // this run's log starts empty
}

TEST_F(LoggerFixture, RunKilledAfterStartup) {
    zt::writeFile(folder() + "zonels-log.txt", "old\n");
    zt::writeFile(folder() + "zonels-lockfile", std::string(Loggin::kLockNotice) + "\nstartup complete\n");
    ::testing::internal::CaptureStdout();
    Loggin logger(folder());
    std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_TRUE(logger.lockExisted);
    EXPECT_FALSE(logger.crashedInStartup);
    EXPECT_NE(out.find("We crashed, but after startup"), std::string::npos);
    EXPECT_EQ(crashLog(), "old\n");
}

TEST_F(LoggerFixture, NormalQuitRemovesLockAndKeepsOlderCrashLog) {
    zt::writeFile(folder() + "zonels-crash-log.txt", "older crash\n");
    {
        Loggin logger(folder());
        logger(LogLevel::Info, "hello\n");
    }
    EXPECT_FALSE(zt::fileExists(folder() + "zonels-lockfile"));
    {
        Loggin next(folder());
        EXPECT_FALSE(next.lockExisted);
        EXPECT_NE(next.previousLog.find("hello"), std::string::npos);
    }
    EXPECT_EQ(crashLog(), "older crash\n");
}

TEST(LoggerFolder, MissingFolderIsCreatedWithParents) {
    zt::TempDir dir;
    const std::string nested = dir.path() + "/a/b/c/";
    {
        Loggin logger(nested);
        logger(LogLevel::Info, "x\n");
    }
    EXPECT_EQ(zt::readFile(nested + "zonels-log.txt").empty(), false);
}

}  // namespace
