#include "foundation/Loggin.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <QProcess>
#include <QString>
#include <QtGlobal>

#include <chrono>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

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

// The in-memory copy keeps the newest whole lines within its cap and says once, at its start,
// how much is gone; the file keeps every line.
TEST_F(LoggerFixture, SessionLogKeepsTheNewestLinesWithinItsCap) {
    constexpr std::size_t kLimit = 4096;
    struct Case {
        const char* name;
        std::size_t fileBytes;      // log until the file holds at least this much
        std::size_t messageLength;  // line end included
        bool lineEnds;              // false: only every third message ends its line
        bool lastLineKept;
    };
    const Case cases[] = {
        {"under the cap", kLimit - 300, 100, true, true},
        {"just over the cap", kLimit + 1, 100, true, true},
        {"many times over the cap", 80 * kLimit, 61, true, true},
        {"one line longer than the cap", 1, 5000, true, false},
        {"messages without line ends", 4 * kLimit, 33, false, true},
    };
    const std::regex note("^\\[[0-9]+\\.[0-9]{4} +INFO\\]  Logger:  the oldest ([0-9]+) bytes \\(([0-9]+) lines\\) of this "
                          "run's log are dropped here\n");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zt::TempDir own;
        Loggin logger(own.path() + "/");
        logger.setSessionLogLimit(kLimit);
        std::string last;
        for (int n = 0; n == 0 || std::filesystem::file_size(own.file("zonels-log.txt")) < c.fileBytes; ++n) {
            std::string message(c.messageLength - 1, char('a' + n % 26));
            if (c.lineEnds || n % 3 == 2) message += "\n";
            logger(LogLevel::Info, "%s", message.c_str());
            ASSERT_LE(logger.sessionLog.size(), kLimit) << n;
            last = message;
        }
        if (last.back() != '\n') {
            logger(LogLevel::Info, "\n");
            last = "\n";
        }
        const std::string file = zt::readFile(own.file("zonels-log.txt"));
        const std::string& memory = logger.sessionLog;
        if (file.size() <= kLimit) {
            EXPECT_EQ(memory, file);
            continue;
        }
        std::smatch m;
        ASSERT_TRUE(std::regex_search(memory, m, note)) << memory.substr(0, 300);
        const std::size_t droppedBytes = std::stoul(m[1]);
        const std::size_t droppedLines = std::stoul(m[2]);
        const std::string kept = memory.substr(m[0].length());
        EXPECT_EQ(kept.find("Logger:  the oldest"), std::string::npos);  // one note, however often it dropped
        ASSERT_LE(droppedBytes, file.size());
        EXPECT_EQ(file.substr(droppedBytes), kept);
        EXPECT_EQ(file[droppedBytes - 1], '\n');  // whole lines only
        EXPECT_EQ(droppedLines, std::size_t(std::count(file.begin(), file.begin() + std::ptrdiff_t(droppedBytes), '\n')));
        EXPECT_EQ(kept.size() >= last.size() && kept.compare(kept.size() - last.size(), last.size(), last) == 0,
                  c.lastLineKept);
        // Later lines follow the note as usual.
        logger(LogLevel::Info, "after\n");
        EXPECT_EQ(memory.substr(memory.size() - 6), "after\n");
    }
}

// The default cap: eight megabytes of lines stay, the oldest go.
TEST_F(LoggerFixture, SessionLogCapIsEightMegabytes) {
    Loggin logger(folder());
    const std::string message(1000, 'x');
    for (int n = 0; n < 10 * 1024; ++n) logger(LogLevel::Info, "%s\n", message.c_str());
    EXPECT_LE(logger.sessionLog.size(), std::size_t(8) << 20);
    EXPECT_GE(logger.sessionLog.size(), std::size_t(6) << 20);
    EXPECT_EQ(logger.sessionLog.find("Logger:  the oldest"), logger.sessionLog.find("]  ") + 3);
    EXPECT_GT(log().size(), std::size_t(9) << 20);  // the file keeps everything
}

// Memory-only: nothing reaches the file or standard output, warnings included; the in-memory
// copy still gets every line, and clearing it forgets earlier drops.
TEST_F(LoggerFixture, MemoryOnlyWritesNeitherFileNorStandardOutput) {
    Loggin logger(folder());
    logger(LogLevel::Info, "before\n");
    logger.setMemoryOnly(true);
    ::testing::internal::CaptureStdout();
    logger(LogLevel::Warn, "warned\n");
    logger(LogLevel::Echo, "echoed\n");
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "");
    EXPECT_EQ(log().find("warned"), std::string::npos);
    EXPECT_NE(logger.sessionLog.find("WARN]  warned\n"), std::string::npos);
    EXPECT_NE(logger.sessionLog.find("INFO]  echoed\n"), std::string::npos);

    logger.setSessionLogLimit(1000);
    for (int n = 0; n < 50; ++n) logger(LogLevel::Info, "%s\n", std::string(40, 'y').c_str());
    ASSERT_NE(logger.sessionLog.find("Logger:  the oldest"), std::string::npos);
    logger.clearSessionLog();
    EXPECT_EQ(logger.sessionLog, "");
    for (int n = 0; n < 30; ++n) logger(LogLevel::Info, "%s\n", std::string(40, 'z').c_str());
    // The totals start again from nothing: only lines logged since the clear count.
    std::smatch m;
    ASSERT_TRUE(std::regex_search(logger.sessionLog, m, std::regex("the oldest ([0-9]+) bytes")));
    EXPECT_LT(std::stoul(m[1]), 30u * 62u);

    logger.setMemoryOnly(false);
    logger(LogLevel::Info, "after\n");
    EXPECT_NE(log().find("after"), std::string::npos);
}

// A log folder that cannot be made (a file stands where it should be, as good as a read-only
// state folder): standard output says so once, not at every line; the lines still reach the
// in-memory copy and the echo.
TEST(LoggerFolder, NoLogFileIsSaidOnce) {
    zt::TempDir dir;
    zt::writeFile(dir.file("state"), "a file, not a folder");
    ::testing::internal::CaptureStdout();
    {
        Loggin logger(dir.file("state") + "/Zonels/");
        for (int n = 0; n < 50; ++n) logger(LogLevel::Info, "line %d\n", n);
        logger(LogLevel::Warn, "warned\n");
        EXPECT_NE(logger.sessionLog.find("line 49\n"), std::string::npos);
    }
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(zt::countOf(out, "no log file"), 1) << out;
    EXPECT_NE(out.find("warned\n"), std::string::npos) << out;
}

// Runs body in a child process whose state folder is dir/Zonels/; the child's exit status, or -1
// when it did not exit.
int inChild(const std::string& dir, const std::function<int()>& body) {
    std::fflush(stdout);
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        const int status = body();
        std::fflush(stdout);
        std::_Exit(status);
    }
    int status = 0;
    if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// A full state disk at the start of a run after a crash (no file may grow, so no lock can be
// written): the run keeps to the first folder and makes no other instance folders, and the
// crashed run's log becomes the crash log (a rename needs no room). The process logger is run in
// a child of its own, which takes its folder from XDG_STATE_HOME once.
TEST(LoggerFolder, AFullDiskAtStartMakesNoFoldersAndKeepsTheCrashedRunsLog) {
    zt::TempDir dir;
    const std::string base = dir.path() + "/Zonels/";
    std::filesystem::create_directories(base);
    zt::writeFile(base + "zonels-crash-log.txt", "older crash\n");
    zt::writeFile(base + "zonels-log.txt", "the run that died\n");
    zt::writeFile(base + "zonels-lockfile", Loggin::kLockNotice);
    const int status = inChild(dir.path(), [&] {
        zt::FileSizeLimit full(0);
        if (!full.set()) return 2;
        Loggin& logger = Loggin::instance();
        logger(LogLevel::Info, "a line\n");
        return Loggin::logDirectory() == base ? 0 : 1;
    });
    ASSERT_NE(status, 2) << "no file size limit could be set";
    EXPECT_EQ(status, 0) << "the run did not keep to " << base;
    std::vector<std::string> folders;
    for (const auto& entry : std::filesystem::directory_iterator(base))
        if (entry.is_directory()) folders.push_back(entry.path().filename().string());
    EXPECT_TRUE(folders.empty()) << folders.size() << " folders made, the first " << folders.front();
    EXPECT_EQ(zt::readFile(base + "zonels-crash-log.txt"), "the run that died\n");
}

// The instance lock of a copy that is gone, found on a full disk, where QLockFile cannot replace
// it: the folder is this run's, with its crash log. One a running copy holds sends the run on to
// the next folder, full disk or not.
TEST(LoggerFolder, AFullDiskAfterACrashUsesTheDeadCopysFolder) {
    struct Case {
        const char* name;
        bool ownerRuns;
        const char* expected;  // the folder under Zonels/
    };
    for (const Case c : {Case{"the copy was killed", false, ""}, Case{"the copy runs", true, "2/"}}) {
        SCOPED_TRACE(c.name);
        zt::TempDir dir;
        const std::string base = dir.path() + "/Zonels/";
        std::filesystem::create_directories(base);
        zt::writeFile(base + "zonels-log.txt", "the copy's log\n");
        zt::writeFile(base + "zonels-lockfile", Loggin::kLockNotice);

        // The copy takes the folder's lock; it ends at once, or when told through the pipe.
        int ready[2], release[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(release), 0);
        std::fflush(stdout);
        const pid_t copy = fork();
        ASSERT_GE(copy, 0);
        if (copy == 0) {
            setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
            const bool first = Loggin::logDirectory() == base;
            if (!c.ownerRuns) std::_Exit(first ? 0 : 1);  // as killed: the lock stays behind
            char byte = first ? 'y' : 'n';
            if (write(ready[1], &byte, 1) != 1 || read(release[0], &byte, 1) != 1) std::_Exit(1);
            std::_Exit(0);
        }
        int status = 0;
        if (!c.ownerRuns) {
            ASSERT_EQ(waitpid(copy, &status, 0), copy);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the copy did not take " << base;
        } else {
            char byte = 0;
            ASSERT_EQ(read(ready[0], &byte, 1), 1);
            ASSERT_EQ(byte, 'y') << "the copy did not take " << base;
        }
        ASSERT_TRUE(zt::fileExists(base + "zonels.lock"));

        const std::string folderFile = dir.file("folder");
        const int run = inChild(dir.path(), [&] {
            std::string folder;
            {
                zt::FileSizeLimit full(0);
                if (!full.set()) return 2;
                folder = Loggin::logDirectory();
                Loggin::instance()(LogLevel::Info, "a line\n");
            }
            zt::writeFile(folderFile, folder);
            return 0;
        });
        if (c.ownerRuns) {
            char byte = 'q';
            EXPECT_EQ(write(release[1], &byte, 1), 1);
            EXPECT_EQ(waitpid(copy, &status, 0), copy);
        }
        for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
        ASSERT_NE(run, 2) << "no file size limit could be set";
        ASSERT_EQ(run, 0);
        EXPECT_EQ(zt::readFile(folderFile), base + c.expected);
        if (!c.ownerRuns) EXPECT_EQ(zt::readFile(base + "zonels-crash-log.txt"), "the copy's log\n");
    }
}

// A copy of the program in a child process, with its state folder at dir/Zonels/. Once `go`
// has a byte for it (when given), it runs body, hands body's answer to said(), and runs on until
// end(). Copies are released by a byte each, not by closing a pipe, because every later copy
// inherits the pipes of the earlier ones.
class Copy {
public:
    Copy(const std::string& dir, const std::function<std::string()>& body, int go = -1) {
        if (pipe(mSaid) != 0 || pipe(mHold) != 0) return;
        std::fflush(stdout);
        mPid = fork();
        if (mPid != 0) return;
        setenv("XDG_STATE_HOME", dir.c_str(), 1);
        char byte = 0;
        if (go >= 0 && read(go, &byte, 1) != 1) std::_Exit(1);
        const std::string answer = body() + "\n";
        std::fflush(stdout);
        if (write(mSaid[1], answer.data(), answer.size()) != ssize_t(answer.size())) std::_Exit(1);
        std::_Exit(read(mHold[0], &byte, 1) == 1 ? 0 : 1);
    }
    ~Copy() {
        end();
        for (int fd : {mSaid[0], mSaid[1], mHold[0], mHold[1]})
            if (fd >= 0) close(fd);
    }
    Copy(const Copy&) = delete;
    Copy& operator=(const Copy&) = delete;

    // Body's answer, empty when the copy ended without one.
    std::string said() {
        std::string line;
        char c = 0;
        while (mPid > 0 && read(mSaid[0], &c, 1) == 1 && c != '\n') line += c;
        return line;
    }
    // Ends the copy; its exit status, or -1.
    int end() {
        if (mPid <= 0) return -1;
        const char byte = 'q';
        const bool told = write(mHold[1], &byte, 1) == 1;
        int status = 0;
        const bool ended = waitpid(mPid, &status, 0) == mPid;
        mPid = -1;
        return told && ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    pid_t mPid = -1;
    int mSaid[2] = {-1, -1};
    int mHold[2] = {-1, -1};
};

// The file size limit 0 while it lives, when `full`: no file may grow, as on a full disk.
struct FullDisk {
    explicit FullDisk(bool full) {
        if (full) limit.emplace(0);
    }
    bool failed() const { return limit && !limit->set(); }
    std::optional<zt::FileSizeLimit> limit;
};

// The folder a copy starts in, on a full disk or not; "no limit" when no limit could be set.
std::string startIn(bool full) {
    FullDisk disk(full);
    return disk.failed() ? "no limit" : Loggin::logDirectory();
}

// Two copies at once, each on a full disk or not, after a run that quit normally: the second
// never takes the folder of the first, even where the first could write no lock (no room), and
// its quit removes its own lock file, not the first copy's. The first copy's log stays its log.
TEST(LoggerFolder, ASecondCopyNeverTakesTheFolderOfARunningOne) {
    struct Case {
        bool firstFull, secondFull;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, true}, Case{false, false}}) {
        SCOPED_TRACE(std::string("first ") + (c.firstFull ? "full" : "with room") + ", second " +
                     (c.secondFull ? "full" : "with room"));
        zt::TempDir dir;
        const std::string base = dir.path() + "/Zonels/";
        std::filesystem::create_directories(base);
        zt::writeFile(base + "zonels-log.txt", "the last run's log\n");

        Copy first(dir.path(), [&] {
            FullDisk disk(c.firstFull);
            const std::string folder = Loggin::logDirectory();
            Loggin::instance()(LogLevel::Info, "the first copy\n");
            return disk.failed() ? "no limit" : folder;
        });
        ASSERT_EQ(first.said(), base);
        Copy second(dir.path(), [&] {
            FullDisk disk(c.secondFull);
            std::string folder = Loggin::logDirectory();
            Loggin logger(folder);  // ends as the program's logger does at its quit
            if (logger.lockExisted) folder += " found a lock";
            return disk.failed() ? "no limit" : folder;
        });
        EXPECT_EQ(second.said(), base + "2/");
        EXPECT_EQ(second.end(), 0);

        EXPECT_TRUE(zt::fileExists(base + "zonels-lockfile")) << "the first copy's lock file";
        EXPECT_FALSE(zt::fileExists(base + "zonels-crash-log.txt"));
        EXPECT_TRUE(zt::fileExists(base + "zonels-log.txt"));
        if (!c.firstFull) EXPECT_NE(zt::readFile(base + "zonels-log.txt").find("the first copy"), std::string::npos);
        EXPECT_EQ(first.end(), 0);
    }
}

// Every file of a running copy's folder deleted, its lock files among them: a copy that starts
// then, full disk or not, still finds the folder held and takes one of its own.
TEST(LoggerFolder, AFolderEmptiedUnderARunningCopyStaysItsOwn) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "room");
        zt::TempDir dir;
        const std::string base = dir.path() + "/Zonels/";
        Copy first(dir.path(), [&] { return startIn(full); });
        ASSERT_EQ(first.said(), base);
        int deleted = 0;
        for (const auto& entry : std::filesystem::directory_iterator(base))
            if (entry.is_regular_file()) deleted += std::filesystem::remove(entry.path());
        if (!full) EXPECT_GT(deleted, 0) << "no lock file to delete";
        Copy second(dir.path(), [&] { return startIn(full); });
        EXPECT_EQ(second.said(), base + "2/");
        EXPECT_EQ(second.end(), 0);
        EXPECT_EQ(first.end(), 0);
    }
}

// Copies that start at the same moment after a crash, full disk or not: one of them takes the dead
// copy's folder, every other one a folder of its own.
TEST(LoggerFolder, CopiesStartingTogetherAfterACrashTakeOneFolderEach) {
    for (const bool full : {true, false}) {
        SCOPED_TRACE(full ? "full disk" : "room");
        zt::TempDir dir;
        const std::string base = dir.path() + "/Zonels/";
        {
            Copy dead(dir.path(), [&] {
                const std::string folder = Loggin::logDirectory();
                Loggin::instance()(LogLevel::Info, "the copy that dies\n");
                std::_Exit(folder == base ? 0 : 1);  // as killed: its locks stay behind
                return folder;
            });
            ASSERT_EQ(dead.end(), 0);
        }
        ASSERT_TRUE(zt::fileExists(base + "zonels.lock"));

        int go[2];
        ASSERT_EQ(pipe(go), 0);
        constexpr int kCopies = 4;
        std::vector<std::unique_ptr<Copy>> copies;
        for (int n = 0; n < kCopies; ++n)
            copies.push_back(std::make_unique<Copy>(dir.path(), [&] { return startIn(full); }, go[0]));
        ASSERT_EQ(write(go[1], "gogo", kCopies), kCopies);
        std::vector<std::string> folders;
        for (auto& copy : copies) folders.push_back(copy->said());
        for (auto& copy : copies) EXPECT_EQ(copy->end(), 0);
        close(go[0]);
        close(go[1]);
        ASSERT_EQ(std::count(folders.begin(), folders.end(), "no limit"), 0) << "no file size limit could be set";
        EXPECT_EQ(std::set<std::string>(folders.begin(), folders.end()).size(), folders.size())
            << testing::PrintToString(folders);
        EXPECT_EQ(std::count(folders.begin(), folders.end(), base), 1) << testing::PrintToString(folders);
    }
}

// A line written to a pipe, read up to its end.
std::string readLine(int fd) {
    std::string line;
    char c = 0;
    while (read(fd, &c, 1) == 1 && c != '\n') line += c;
    return line;
}

// A running copy's folder removed, and a second copy started before the first looks: the second
// has the folder's path. The first, when it looks again (as before its next autosave), makes a
// folder of its own at the next number, with its lock and the run's log; its quit, whether it
// looked or not, leaves the second copy's lock files alone.
TEST(LoggerFolder, AFolderRemovedUnderACopyIsNeverAnotherCopysAfterwards) {
    for (const bool looks : {true, false}) {
        SCOPED_TRACE(looks ? "the first copy looks before its quit" : "the first copy quits without looking");
        zt::TempDir dir;
        const std::string base = dir.path() + "/Zonels/";
        int ready[2], go[2], said[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        ASSERT_EQ(pipe(said), 0);
        std::fflush(stdout);
        const pid_t first = fork();
        ASSERT_GE(first, 0);
        if (first == 0) {
            setenv("XDG_STATE_HOME", dir.path().c_str(), 1);
            Loggin::instance()(LogLevel::Info, "the first copy\n");
            const std::string took = Loggin::logDirectory() + "\n";
            char byte = 0;
            if (write(ready[1], took.data(), took.size()) != ssize_t(took.size()) || read(go[0], &byte, 1) != 1)
                std::_Exit(1);
            const std::string folder = (looks ? Loggin::keepFolder() : Loggin::logDirectory()) + "\n";
            // Ends as the program's logger does at its quit (the process's other objects are the
            // test's, not the program's, and are left as they are).
            Loggin::instance().~Loggin();
            std::fflush(stdout);
            std::_Exit(write(said[1], folder.data(), folder.size()) == ssize_t(folder.size()) ? 0 : 1);
        }
        ASSERT_EQ(readLine(ready[0]), base);
        std::filesystem::remove_all(base);
        Copy second(dir.path(), [&] {
            Loggin::instance()(LogLevel::Info, "the second copy\n");
            return Loggin::logDirectory();
        });
        ASSERT_EQ(second.said(), base);
        ASSERT_TRUE(zt::fileExists(base + "zonels.lock"));
        ASSERT_TRUE(zt::fileExists(base + "zonels-lockfile"));

        EXPECT_EQ(write(go[1], "g", 1), 1);
        const std::string firstsFolder = readLine(said[0]);
        int status = 0;
        EXPECT_EQ(waitpid(first, &status, 0), first);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        for (int fd : {ready[0], ready[1], go[0], go[1], said[0], said[1]}) close(fd);

        EXPECT_TRUE(zt::fileExists(base + "zonels.lock")) << "the second copy's instance lock";
        EXPECT_TRUE(zt::fileExists(base + "zonels-lockfile")) << "the second copy's crash lock";
        EXPECT_EQ(zt::readFile(base + "zonels-log.txt").find("the first copy"), std::string::npos);
        if (looks) {
            EXPECT_EQ(firstsFolder, base + "2/");
            EXPECT_NE(zt::readFile(base + "2/zonels-log.txt").find("the first copy"), std::string::npos)
                << "the run's log goes on in its new folder";
            EXPECT_FALSE(zt::fileExists(base + "2/zonels-lockfile")) << "removed by the first copy's quit";
            EXPECT_FALSE(zt::fileExists(base + "2/zonels.lock")) << "removed by the first copy's quit";
        } else {
            EXPECT_EQ(firstsFolder, base);
        }
        EXPECT_EQ(second.end(), 0);
    }
}

// Standard output in a pipe: a reader gets every echoed line, while a reader that is gone or one
// that never reads neither ends nor holds the run, and the log file keeps every line. Each case
// runs in a child whose standard output is the pipe; an alarm ends a child its output holds.
TEST(LoggerOutput, AClosedOrFullPipeNeitherEndsNorHoldsTheRun) {
    enum class Reader { Reads, Gone, NeverReads };
    struct Case {
        const char* name;
        Reader reader;
        int lines;  // of some 100 bytes each; more than a pipe holds where nobody reads
    };
    const Case cases[] = {
        {"a reader", Reader::Reads, 100},
        {"the reader is gone", Reader::Gone, 100},
        {"nobody reads", Reader::NeverReads, 2000},
    };
    const std::string padding(80, '.');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zt::TempDir dir;
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        if (c.reader == Reader::Gone) close(out[0]);
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(30);
            if (dup2(out[1], STDOUT_FILENO) < 0) std::_Exit(2);
            Loggin::guardStandardOutputs();
            {
                Loggin logger(dir.path() + "/");
                for (int n = 0; n < c.lines; ++n) logger(LogLevel::Warn, "line %d %s\n", n, padding.c_str());
            }
            std::printf("the end\n");
            std::fflush(stdout);
            std::_Exit(0);
        }
        close(out[1]);
        std::string said;
        if (c.reader == Reader::Reads) {
            char buffer[4096];
            for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) != 0;)
                if (n > 0) said.append(buffer, std::size_t(n));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.reader != Reader::Gone) close(out[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << (WIFSIGNALED(status) ? strsignal(WTERMSIG(status))
                                    : "exit status " + std::to_string(WEXITSTATUS(status)));
        EXPECT_EQ(zt::countOf(zt::readFile(dir.file("zonels-log.txt")), "WARN]  line "), c.lines);
        if (c.reader == Reader::Reads) {
            EXPECT_EQ(zt::countOf(said, padding + "\n"), c.lines) << said;
            EXPECT_NE(said.find("line 99 " + padding + "\ndeleting lock file at "), std::string::npos) << said;
            EXPECT_EQ(said.substr(said.size() - 8), "the end\n") << said;
        }
    }
}

// A closed output fails the write instead of ending the run, while a program the run starts gets
// SIGPIPE as the run was given it: at its default, or ignored where the starter ignores it.
TEST(LoggerOutput, ProgramsTheRunStartsGetSigpipeAsTheRunWasGivenIt) {
    for (const bool ignored : {false, true}) {
        SCOPED_TRACE(ignored ? "ignored by the starter" : "at its default");
        zt::TempDir dir;
        const std::string status = dir.file("status");
        std::fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::signal(SIGPIPE, ignored ? SIG_IGN : SIG_DFL);
            const int out = ::open(status.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (out < 0 || dup2(out, STDOUT_FILENO) < 0) std::_Exit(2);
            Loggin::guardStandardOutputs();
            struct sigaction now {};
            sigaction(SIGPIPE, nullptr, &now);
            if (now.sa_handler == SIG_DFL || (now.sa_handler == SIG_IGN) != ignored) std::_Exit(3);
            execl("/bin/grep", "grep", "^SigIgn:", "/proc/self/status", static_cast<char*>(nullptr));
            std::_Exit(4);
        }
        int end = 0;
        ASSERT_EQ(waitpid(child, &end, 0), child);
        ASSERT_TRUE(WIFEXITED(end) && WEXITSTATUS(end) == 0) << "exit status " << WEXITSTATUS(end);
        const std::string line = zt::readFile(status);
        ASSERT_EQ(line.rfind("SigIgn:", 0), 0u) << line;
        const unsigned long long mask = std::stoull(line.substr(line.find_first_not_of(" \t", 7)), nullptr, 16);
        EXPECT_EQ((mask >> (SIGPIPE - 1)) & 1, ignored ? 1u : 0u) << line;
    }
}

// The ways a run writes to standard error: through `stderr` (Mesa, Xlib), Qt's own messages
// before the program's handler is in place, and straight to fd 2 (the sanitizers, glibc's last
// words). Each writes `lines` lines of some 100 bytes, tagged with its name.
void writeErrorLines(int lines) {
    const std::string padding(80, '.');
    for (int n = 0; n < lines; ++n) {
        std::fprintf(stderr, "stdio %d %s\n", n, padding.c_str());
        qWarning("qt %d %s", n, padding.c_str());
        const std::string line = "direct " + std::to_string(n) + " " + padding + "\n";
        const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
        (void)written;
    }
}

// Fills a pipe to its last byte through a description of the test's own, non-blocking: the run's
// description of the pipe stays as the run was given it, blocking.
void fillPipe(int writeEnd) {
    const int own = ::open(("/proc/self/fd/" + std::to_string(writeEnd)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(own, 0) << std::strerror(errno);
    const std::string block(4096, '#');
    while (::write(own, block.data(), block.size()) > 0) {
    }
    while (::write(own, "#", 1) == 1) {
    }
    EXPECT_EQ(errno, EAGAIN) << std::strerror(errno);
    ::close(own);
}

std::string readToTheEnd(int fd) {
    std::string said;
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n > 0)
            said.append(buffer, std::size_t(n));
        else if (errno != EINTR)
            break;
    }
    return said;
}

// Whether the process waits in a write (for room in a pipe).
bool waitsInWrite(pid_t pid) {
    const std::string call = zt::readFile("/proc/" + std::to_string(pid) + "/syscall");
    return !call.empty() && std::isdigit(static_cast<unsigned char>(call[0])) && std::stol(call) == SYS_write;
}

std::string endOf(int status) {
    return WIFSIGNALED(status) ? strsignal(WTERMSIG(status)) : "exit status " + std::to_string(WEXITSTATUS(status));
}

// Forks a child whose standard error is the pipe `err`, guarded as the program guards it first
// thing; an alarm ends a child its output holds. The description the child was given stays
// blocking (the shell's, shared), or the child ends with status 3. The child returns 0 with both
// ends closed, runs its case and ends with _Exit; the test gets the child's id.
pid_t forkWithGuardedStandardError(const int err[2]) {
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t child = fork();
    if (child != 0) return child;
    alarm(30);
    if (dup2(err[1], STDERR_FILENO) < 0) std::_Exit(2);
    close(err[0]);  // where the test closed it already, nothing has taken its number since
    Loggin::guardStandardOutputs();
    if ((fcntl(err[1], F_GETFL) & O_NONBLOCK) != 0) std::_Exit(3);
    close(err[1]);
    return 0;
}

// Standard error in a pipe: a reader gets every line whole, from every writer, while a reader that
// is gone or one that never reads neither ends nor holds the run. The pipe's description that the
// run was given stays blocking (the shell's, shared): the run writes through one of its own. Each
// case runs in a child whose standard error is the pipe; an alarm ends a child its output holds.
TEST(LoggerOutput, AClosedOrFullStandardErrorNeitherEndsNorHoldsTheRun) {
    enum class Reader { Reads, Gone, NeverReads };
    struct Case {
        const char* name;
        Reader reader;
        int lines;  // per writer; more than a pipe holds where nobody reads
    };
    const Case cases[] = {
        {"a reader", Reader::Reads, 100},
        {"the reader is gone", Reader::Gone, 100},
        {"full, and nobody reads", Reader::NeverReads, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        if (c.reader == Reader::Gone) close(err[0]);
        if (c.reader == Reader::NeverReads) fillPipe(err[1]);
        const pid_t child = forkWithGuardedStandardError(err);
        ASSERT_GE(child, 0);
        if (child == 0) {
            writeErrorLines(c.lines);
            std::_Exit(0);
        }
        close(err[1]);
        const std::string said = c.reader == Reader::Reads ? readToTheEnd(err[0]) : "";
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        if (c.reader != Reader::Gone) close(err[0]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << endOf(status);
        if (c.reader == Reader::Reads) {
            static const std::regex line("(stdio|qt|direct) [0-9]+ \\.{80}");
            std::istringstream lines(said);
            int whole = 0;
            for (std::string text; std::getline(lines, text);) {
                EXPECT_TRUE(std::regex_match(text, line)) << text;
                ++whole;
            }
            EXPECT_EQ(whole, 3 * c.lines) << said;
            for (const char* writer : {"stdio ", "qt ", "direct "})
                EXPECT_NE(said.find(std::string(writer) + std::to_string(c.lines - 1) + " "), std::string::npos) << said;
        }
    }
}

// A program the run starts (Qt starts the URL handler with QProcess::startDetached) gets standard
// error as the run was given it: the same pipe, blocking as its starter chose, while the run's own
// fd 2 takes only what it can at once.
TEST(LoggerOutput, ProgramsTheRunStartsGetStandardErrorAsTheRunWasGivenIt) {
    zt::TempDir dir;
    const std::string flags = dir.file("flags");
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    const pid_t child = forkWithGuardedStandardError(err);
    ASSERT_GE(child, 0);
    if (child == 0) {
        if ((fcntl(STDERR_FILENO, F_GETFL) & O_NONBLOCK) == 0) std::_Exit(3);  // the run's own
        const bool started = QProcess::startDetached(
            "/bin/sh", {"-c", "echo started >&2; exec grep ^flags: /proc/self/fdinfo/2 >\"$0\"", QString::fromStdString(flags)});
        std::_Exit(started ? 0 : 4);
    }
    close(err[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << endOf(status);
    // The started program holds the pipe until it ends.
    EXPECT_EQ(readToTheEnd(err[0]), "started\n");
    close(err[0]);
    ASSERT_TRUE(zt::waitForFileContaining(flags, "\n", 10000)) << zt::readFile(flags);
    const std::string line = zt::readFile(flags);
    ASSERT_EQ(line.rfind("flags:", 0), 0u) << line;
    const unsigned long value = std::stoul(line.substr(line.find_first_not_of(" \t", 6)), nullptr, 8);
    EXPECT_EQ(value & O_NONBLOCK, 0u) << line;
}

#if defined(__SANITIZE_ADDRESS__)
#define ZONELS_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZONELS_TEST_ASAN 1
#endif
#endif

// The sanitizers write their reports to standard error as the run was given it, as slowly as its
// reader reads: a report longer than the pipe holds reaches a reader that comes late whole.
TEST(LoggerOutput, ASanitizerReportReachesALateReaderWhole) {
#ifndef ZONELS_TEST_ASAN
    GTEST_SKIP() << "a build without AddressSanitizer";
#else
    int err[2];
    ASSERT_EQ(pipe(err), 0);
    ASSERT_EQ(fcntl(err[1], F_SETPIPE_SZ, 4096), 4096) << std::strerror(errno);
    const pid_t child = forkWithGuardedStandardError(err);
    ASSERT_GE(child, 0);
    if (child == 0) {
        volatile int past = 8;
        char* bytes = new char[8];
        bytes[past] = 1;  // reported, and the report ends the child
        delete[] bytes;
        std::_Exit(0);
    }
    // Until the child waits to write the rest of its report, or is gone.
    int status = 0;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline && !waitsInWrite(child)) {
        if (waitpid(child, &status, WNOHANG) == child) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    int held = 0;
    EXPECT_EQ(ioctl(err[0], FIONREAD, &held), 0);
    close(err[1]);
    const std::string said = readToTheEnd(err[0]);
    close(err[0]);
    if (!ended) ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "no report";
    EXPECT_GT(said.size(), std::size_t(held)) << "a report the pipe holds whole proves nothing";
    EXPECT_NE(said.find("ERROR: AddressSanitizer: heap-buffer-overflow"), std::string::npos) << said;
    EXPECT_NE(said.find("SUMMARY: AddressSanitizer: heap-buffer-overflow"), std::string::npos) << said;
    EXPECT_NE(said.find("Shadow bytes around the buggy address"), std::string::npos) << said;
#endif
}

// Leaves this process without /proc, as a container or a chroot that has none: its outputs can
// then not be opened anew. False where the system allows no user namespace.
bool loseProc() {
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    const auto put = [](const char* path, const std::string& text) {
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        const bool done = fd >= 0 && ::write(fd, text.data(), text.size()) == ssize_t(text.size());
        if (fd >= 0) ::close(fd);
        return done;
    };
    return put("/proc/self/setgroups", "deny") && put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
           put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1") &&
           mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
           mount("none", "/proc", "tmpfs", 0, nullptr) == 0 && access("/proc/self/fd/1", F_OK) != 0;
}

// Standard output and standard error in a pipe that cannot be opened anew: the description the run
// was given, shared, is never made non-blocking, and yet no write waits. A reader gets the lines
// whole (each takes one of the pipe's 16 buffers until it is read: a few here, read or not). Where
// another writer takes the room a reader made while the run is held up between two steps, and the
// reader then stops for good, no write waits for room the run found a moment before.
TEST(LoggerOutput, AnOutputThatCannotBeOpenedAnewNeverHoldsTheRun) {
    enum class Reader { Reads, NeverReads, StopsWhileAnotherFills };
    struct Case {
        const char* name;
        Reader reader;
        int lines;
    };
    const Case cases[] = {
        {"a reader", Reader::Reads, 6},
        {"full, and nobody reads", Reader::NeverReads, 1000},
        {"another writer fills it, and the reader stops", Reader::StopsWhileAnotherFills, 1000000},
    };
    const std::string padding(80, '.');
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        if (c.reader == Reader::NeverReads) fillPipe(out[1]);
        // One buffer, which a read empties and the other writer fills whole.
        if (c.reader == Reader::StopsWhileAnotherFills)
            ASSERT_EQ(fcntl(out[1], F_SETPIPE_SZ, 4096), 4096) << std::strerror(errno);
        int told[2];  // the child says whether it lost /proc
        ASSERT_EQ(pipe(told), 0);
        int enough[2];  // told to the child: its lines so far are enough
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, enough), 0);
        std::fflush(stdout);
        std::fflush(stderr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            alarm(30);
            close(told[0]);
            const char lost = loseProc() ? 'y' : 'n';
            if (::write(told[1], &lost, 1) != 1 || lost != 'y') std::_Exit(5);
            close(told[1]);
            if (dup2(out[1], STDOUT_FILENO) < 0 || dup2(out[1], STDERR_FILENO) < 0) std::_Exit(2);
            Loggin::guardStandardOutputs();
            if ((fcntl(out[1], F_GETFL) & O_NONBLOCK) != 0) std::_Exit(3);  // the description given
            close(out[1]);
            close(enough[1]);
            char said = 0;
            for (int n = 0; n < c.lines && recv(enough[0], &said, 1, MSG_DONTWAIT) != 1; ++n) {
                std::printf("out %d %s\n", n, padding.c_str());
                std::fprintf(stderr, "err %d %s\n", n, padding.c_str());
            }
            std::fflush(stdout);
            std::_Exit(0);
        }
        close(told[1]);
        close(enough[0]);
        char lost = 0;
        const bool toldUs = read(told[0], &lost, 1) == 1;
        close(told[0]);
        if (!toldUs || lost != 'y') {
            int status = 0;
            waitpid(child, &status, 0);
            close(out[0]);
            close(out[1]);
            close(enough[1]);
            GTEST_SKIP() << "no user namespace to run a child without /proc in";
        }
        std::string said;
        int status = 0;
        bool ended = false;
        if (c.reader == Reader::Reads) {
            close(out[1]);
            said = readToTheEnd(out[0]);
        } else if (c.reader == Reader::StopsWhileAnotherFills) {
            // Rounds of: a read makes room, the run stops wherever it is (as the scheduler may
            // leave it), another writer takes the room meanwhile, and the run goes on. No more
            // reads once the run waits to write.
            char buffer[4096];
            for (int round = 0; round < 2000 && !ended && !waitsInWrite(child); ++round) {
                if (read(out[0], buffer, sizeof buffer) <= 0) break;
                if (kill(child, SIGSTOP) != 0 || waitpid(child, &status, WUNTRACED) != child) break;
                ended = !WIFSTOPPED(status);
                if (ended) break;
                fillPipe(out[1]);
                kill(child, SIGCONT);
            }
        }
        (void)!send(enough[1], "!", 1, MSG_NOSIGNAL);  // the child may be done already
        close(enough[1]);
        if (c.reader != Reader::Reads) close(out[1]);
        if (!ended) ended = waitpid(child, &status, 0) == child;
        close(out[0]);
        ASSERT_TRUE(ended);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << endOf(status);
        if (c.reader == Reader::Reads) {
            EXPECT_EQ(zt::countOf(said, padding + "\n"), 2 * c.lines) << said;
            EXPECT_NE(said.find("out " + std::to_string(c.lines - 1) + " " + padding + "\n"), std::string::npos);
            EXPECT_NE(said.find("err " + std::to_string(c.lines - 1) + " " + padding + "\n"), std::string::npos);
        }
    }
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
