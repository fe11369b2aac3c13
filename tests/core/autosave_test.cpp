// The autosave: when the tick writes it, what blocks and delays it, the offer at start-up, and
// recovery after the process was killed. The crash tests start copies of this program in roles
// (ZONELS_TEST_CHILD), each in the folders its parent gives it.

#include "DocumentFixture.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <thread>

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

using namespace documents;

namespace {

// ---- Child roles --------------------------------------------------------------------------------

void edit(int col, unsigned char red) {
    paint(col, 0, red, 0, 0, 255);
    app().setNeedsSave();
}

// Paints, ticks until the autosave is written, paints again (too soon for the next autosave),
// says so in a file and waits to be killed.
int tickerRole() {
    startCore();
    ZonelApp& a = app();
    Loggin::instance().startupComplete();
    edit(1, 111);
    const std::string autosave = ZonelApp::getAutosaveName();
    for (int tick = 0; tick < 10000 && a.mNeedsAutosave; ++tick) a.update(0.09f);
    if (a.mNeedsAutosave || !zt::fileExists(autosave)) return 2;
    edit(2, 222);
    for (int tick = 0; tick < 100; ++tick) a.update(0.09f);
    zt::writeFile(run().root + "/ticker-ready", "ready " + autosave);
    for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

// Starts, says so in a file and waits for the file that tells it to quit as the window's Quit does.
int holderRole() {
    startCore();
    Loggin::instance().startupComplete();
    zt::writeFile(run().root + "/holder-ready", "ready " + ZonelApp::getAutosaveName());
    while (!zt::fileExists(run().root + "/holder-quit")) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    app().quit(false);
    return 0;
}

// Starts as the program does and answers the offer; prints what it found. With ZONELS_TEST_QUIT
// set it then quits as the window's Quit does. With ZONELS_TEST_FULL_DISK set no file of the
// process may grow, as on a full disk, and it ticks 45 seconds: the first autosave and the next.
int recoverRole() {
    std::optional<zt::FileSizeLimit> full;
    const bool fullDisk = std::getenv("ZONELS_TEST_FULL_DISK");
    if (fullDisk && !full.emplace(0).set()) return 4;
    startCore();
    ZonelApp& a = app();
    a.checkForAutosavedData();
    if (fullDisk) {
        for (int tick = 0; tick < 500; ++tick) a.update(0.09f);
        QCoreApplication::processEvents();  // alerts wait for the event loop
    }
    if (std::getenv("ZONELS_TEST_QUIT")) a.quit(false);
    // Standard output is a file: room again for what this run found.
    full.reset();
    std::clearerr(stdout);
    const Zonel* cells = a.mZonels;
    // The questions asked, as the log has them.
    const std::string& log = Loggin::instance().sessionLog;
    for (std::size_t at = log.find("ALERT: "); at != std::string::npos; at = log.find("ALERT: ", at + 1))
        std::printf("%s\n", log.substr(at, log.find('\n', at) - at).c_str());
    std::printf("autosave=%s\nfirst=%d second=%d named=%d unsaved=%d\n", ZonelApp::getAutosaveName().c_str(),
                int(cells[1].color[0]), int(cells[2].color[0]), int(!a.mFilename.empty()), int(a.mNeedsSave));
    std::fflush(stdout);
    return 0;
}

// A copy named by ZONELS_TEST_NAME that starts (on a full disk with ZONELS_TEST_FULL_DISK set) and
// then does what its parent asks by making a file root/<name>-<what>: "paint" gives the disk room
// again, paints and ticks until the autosave is written, "quit" quits as the window's Quit does.
// Each step made says so in root/<name>-<step> ("ready" is empty: on a full disk nothing can be
// written into a file; "painted" and "quit" hold the copy's autosave's path).
int copyRole() {
    const std::string name = std::getenv("ZONELS_TEST_NAME");
    const std::string said = run().root + "/" + name + "-";
    std::optional<zt::FileSizeLimit> full;
    if (std::getenv("ZONELS_TEST_FULL_DISK") && !full.emplace(0).set()) return 4;
    startCore();
    ZonelApp& a = app();
    Loggin::instance().startupComplete();
    a.checkForAutosavedData();
    zt::writeFile(said + "ready", "");
    for (;;) {
        if (zt::fileExists(said + "paint") && !zt::fileExists(said + "painted")) {
            full.reset();
            edit(1, 111);
            for (int tick = 0; tick < 10000 && a.mNeedsAutosave; ++tick) a.update(0.09f);
            if (a.mNeedsAutosave) return 2;
            zt::writeFile(said + "painted", ZonelApp::getAutosaveName());
        }
        if (zt::fileExists(said + "quit")) {
            a.quit(false);
            full.reset();
            zt::writeFile(said + "quitted", ZonelApp::getAutosaveName());
            return 0;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

[[maybe_unused]] const bool gChildRole = [] {
    const char* role = std::getenv("ZONELS_TEST_CHILD");
    if (!role) return false;
    const std::string name = role;
    const int status = name == "ticker"    ? tickerRole()
                       : name == "recover" ? recoverRole()
                       : name == "holder"  ? holderRole()
                       : name == "copy"    ? copyRole()
                                           : 3;
    std::fflush(stdout);
    std::_Exit(status);
}();

// ---- Timing -------------------------------------------------------------------------------------

class AutosaveTest : public DocumentTest {
protected:
    void SetUp() override {
        DocumentTest::SetUp();
        std::remove(ZonelApp::getAutosaveName().c_str());
        app().mAutosaveTimer = 10.0f;  // as at start-up
        clock = 0.0;
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(ZonelApp::getAutosaveName(), ec);
        DocumentTest::TearDown();
    }

    // Ticks of 50 ms until the clock (seconds since "start-up") reaches t.
    void tickUntil(double t) {
        while (clock + 1e-6 < t) {
            app().update(0.05f);
            clock += 0.05;
        }
    }
    bool written() const { return zt::fileExists(ZonelApp::getAutosaveName()); }
    void forget() { std::remove(ZonelApp::getAutosaveName().c_str()); }

    double clock = 0.0;
};

TEST_F(AutosaveTest, NotBeforeTenSecondsAfterStartUp) {
    tickUntil(3.0);
    edit(1, 10);
    tickUntil(9.9);
    EXPECT_FALSE(written());
    EXPECT_TRUE(app().mNeedsAutosave);
    tickUntil(10.1);
    EXPECT_TRUE(written());
    EXPECT_FALSE(app().mNeedsAutosave);
    EXPECT_TRUE(app().mNeedsSave) << "an autosave is no save";
    EXPECT_TRUE(app().mFilename.empty());
}

TEST_F(AutosaveTest, WaitsForTheMouseButton) {
    tickUntil(20.0);
    app().mLeftButtonDown = true;
    edit(1, 10);
    tickUntil(60.0);
    EXPECT_FALSE(written());
    app().mLeftButtonDown = false;
    tickUntil(60.05);
    EXPECT_TRUE(written());
}

TEST_F(AutosaveTest, AtMostEveryThirtySeconds) {
    tickUntil(40.0);
    EXPECT_FALSE(written());
    edit(1, 10);
    tickUntil(40.05);
    ASSERT_TRUE(written()) << "the first change is written at once";
    forget();
    tickUntil(45.0);
    edit(2, 20);
    tickUntil(69.9);
    EXPECT_FALSE(written());
    tickUntil(70.2);
    EXPECT_TRUE(written()) << "the second 30 seconds after the first write";
}

TEST_F(AutosaveTest, NamedSaveLeavesThePendingAutosave) {
    tickUntil(12.0);
    app().mLeftButtonDown = true;
    edit(1, 10);
    ASSERT_TRUE(app().save(tmp.file("named.znl")));
    EXPECT_TRUE(app().mNeedsAutosave);
    app().mLeftButtonDown = false;
    tickUntil(12.1);
    EXPECT_TRUE(written());
}

TEST_F(AutosaveTest, BlockedOrFailedAutosavesComeBackLater) {
    tickUntil(12.0);
    app().mBlockAutosave = true;
    edit(1, 10);
    tickUntil(12.1);
    EXPECT_FALSE(written());
    EXPECT_TRUE(app().mNeedsAutosave);
    app().mBlockAutosave = false;
    tickUntil(41.9);
    EXPECT_FALSE(written());
    tickUntil(42.2);
    EXPECT_TRUE(written());

    // A folder where the file should be: the write fails, is logged and told, and is tried again.
    forget();
    std::filesystem::create_directory(ZonelApp::getAutosaveName());
    edit(2, 20);
    const std::size_t mark = logMark();
    tickUntil(72.3);
    EXPECT_EQ(alertsSince(mark), 1);
    EXPECT_NE(logSince(mark).find("WARN"), std::string::npos);
    EXPECT_TRUE(app().mNeedsAutosave);
    std::filesystem::remove(ZonelApp::getAutosaveName());
    tickUntil(102.0);
    EXPECT_FALSE(written());
    tickUntil(102.4);
    EXPECT_TRUE(std::filesystem::is_regular_file(ZonelApp::getAutosaveName()));
}

// ---- The autosave's folder going wrong under the running program -----------------------------------

// The folder removed: it is made again, with its lock files, and the autosave written there.
// Where it cannot be made again or written into (a file in its place or in the place of the
// folder above, no permission), the autosave fails and is tried again every 30 seconds: the user
// is told once, not at every try, with the folder that failed, or the file in the way, and why.
struct FolderTrouble {
    const char* name;
    bool madeAgain;  // the autosave is written all the same
};
const FolderTrouble kFolderTroubles[] = {
    {"Removed", true},
    {"ReplacedByAFile", false},
    {"TheFolderAboveReplacedByAFile", false},
    {"NotWritable", false},
    {"RemovedAndTheFolderAboveNotWritable", false},
};

class AutosaveFolderTrouble : public AutosaveTest, public ::testing::WithParamInterface<int> {};

TEST_P(AutosaveFolderTrouble, IsMadeAgainOrToldOnce) {
    const FolderTrouble& trouble = kFolderTroubles[GetParam()];
    const std::string folder = Loggin::logDirectory();
    const std::string folderPath = folder.substr(0, folder.size() - 1);
    const std::string name = trouble.name;
    const bool lockedOut = name == "NotWritable" || name == "RemovedAndTheFolderAboveNotWritable";
    // The file put in place of a folder: the run's own, or the one it is in.
    const std::string inTheWay =
        name == "TheFolderAboveReplacedByAFile" ? std::filesystem::path(folderPath).parent_path().string() : folderPath;
    // What fails: the run's own folder, which cannot be written into or cannot be made, or the
    // file in the way of a folder.
    const std::string told =
        name == "RemovedAndTheFolderAboveNotWritable"
            ? "ALERT: Zonels can't autosave your work:  the folder " + folderPath +
                  " for the autosave file can't be made (Permission denied)."
        : name == "NotWritable"
            ? "ALERT: Zonels can't autosave your work:  the autosave file can't be written in the folder " + folder +
                  " ("
            : "ALERT: Zonels can't autosave your work:  the folder for the autosave file can't be made, because the "
              "file " + inTheWay + " is in the way (Not a directory).";
    // The run's folders stay reachable for another user, as the program's own user's are for it.
    std::vector<std::pair<std::string, std::filesystem::perms>> reachable;
    const std::filesystem::path outside = std::filesystem::path(run().root).parent_path();
    for (std::filesystem::path at = folderPath; at.has_relative_path() && at != outside; at = at.parent_path())
        reachable.emplace_back(at.string(), std::filesystem::status(at).permissions());
    if (name == "Removed") {
        std::filesystem::remove_all(folderPath);
    } else if (name == "ReplacedByAFile" || name == "TheFolderAboveReplacedByAFile") {
        std::filesystem::remove_all(inTheWay);
        zt::writeFile(inTheWay, "the user's own file");
    } else if (name == "NotWritable") {
        for (const auto& [path, perms] : reachable) chmod(path.c_str(), 0711);
        chmod(folderPath.c_str(), 0555);
    } else {
        std::filesystem::remove_all(folderPath);
        for (const auto& [path, perms] : reachable) chmod(path.c_str(), 0711);
    }
    // Whatever a test finds, the folder is the run's own again afterwards.
    auto restore = [&] {
        if (name == "ReplacedByAFile" || name == "TheFolderAboveReplacedByAFile") std::filesystem::remove(inTheWay);
        std::error_code gone;  // the run's folder, where it was removed
        if (lockedOut)
            for (const auto& [path, perms] : reachable) std::filesystem::permissions(path, perms, gone);
        ZonelApp::getAutosaveName();
    };
    {
        // Root writes into any folder: the program is then another user.
        const zt::Unprivileged user(lockedOut);
        if (!user.failure().empty()) {
            restore();
            GTEST_SKIP() << "no folder that is not writable: " << user.failure();
        }
        edit(1, 10);
        const std::size_t mark = logMark();
        tickUntil(10.1);  // the first try
        tickUntil(40.2);  // and the next, 30 seconds later
        QCoreApplication::processEvents();
        const std::string log = logSince(mark);
        if (trouble.madeAgain) {
            EXPECT_EQ(alertsSince(mark), 0) << log;
            EXPECT_TRUE(written());
            EXPECT_EQ(Loggin::logDirectory(), folder);
            EXPECT_TRUE(std::filesystem::is_directory(folderPath));
            EXPECT_TRUE(zt::fileExists(folder + "zonels-lockfile")) << "the crash lock";
            EXPECT_NE(zt::readFile(folder + "zonels.lock").find(std::to_string(getpid())), std::string::npos)
                << "the instance lock";
            EXPECT_NE(zt::readFile(folder + "zonels-log.txt").find("is gone"), std::string::npos);
        } else {
            EXPECT_EQ(alertsSince(mark), 1) << log;
            EXPECT_EQ(countOf(log, told), 1) << log;
            EXPECT_TRUE(app().mNeedsAutosave);
            if (!lockedOut) EXPECT_EQ(zt::readFile(inTheWay), "the user's own file");
        }
    }
    restore();
    // Once the folder is well again the autosave is written there.
    tickUntil(70.3);
    EXPECT_TRUE(written());
    EXPECT_FALSE(app().mNeedsAutosave);
}

INSTANTIATE_TEST_SUITE_P(Troubles, AutosaveFolderTrouble, ::testing::Range(0, int(std::size(kFolderTroubles))),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(kFolderTroubles[info.param].name);
                         });

// ---- The offer ------------------------------------------------------------------------------------------

TEST_F(AutosaveTest, OfferAtStartUp) {
    ZonelApp& a = app();
    std::size_t mark = logMark();
    a.checkForAutosavedData();
    EXPECT_EQ(alertsSince(mark), 0) << "no file, no question";

    edit(3, 33);
    ASSERT_TRUE(a.save(""));
    ASSERT_TRUE(a.save(tmp.file("other.znl")));  // the open document is titled and saved
    a.newFile();
    const std::string folder = a.mZNLDirectory;
    const std::string recent = Prefs::instance().recentFiles[0];

    // No: nothing happens, the file stays.
    mark = logMark();
    a.checkForAutosavedData();
    EXPECT_EQ(alertsSince(mark), 1);
    EXPECT_NE(logSince(mark).find("ALERT: Zonels found auto-saved data from last time!  Do you want to load it??"),
              std::string::npos);
    EXPECT_EQ(a.mZonels[3].color[0], 0);
    EXPECT_TRUE(written());

    // Yes: the autosaved document, untitled and unsaved, and no trace in the recent files.
    setenv("ZONELS_AUTO_ANSWER", "yes", 1);
    mark = logMark();
    a.checkForAutosavedData();
    EXPECT_EQ(alertsSince(mark), 1);
    EXPECT_EQ(a.mZonels[3].color[0], 33);
    EXPECT_TRUE(a.mFilename.empty());
    EXPECT_TRUE(a.mNeedsSave);
    EXPECT_TRUE(a.mNeedsAutosave);
    EXPECT_EQ(a.mZNLDirectory, folder);
    EXPECT_EQ(Prefs::instance().recentFiles[0], recent);

    // A damaged autosave: the offer's own apology, and the document stays.
    zt::writeFile(ZonelApp::getAutosaveName(), "ZONELS!\x09garbage");
    const Fingerprint before = fingerprint();
    mark = logMark();
    a.checkForAutosavedData();
    EXPECT_EQ(alertsSince(mark), 2) << logSince(mark);
    EXPECT_NE(logSince(mark).find("ALERT: We tried to load the data, but couldn't.  Sorry! ):"), std::string::npos);
    EXPECT_EQ(logSince(mark).find("ALERT: This is an invalid zonel file"), std::string::npos) << "one message";
    EXPECT_TRUE(fingerprint() == before);

    // A normal quit deletes the file; the next start does not ask.
    a.quit(false);
    EXPECT_FALSE(written());
    mark = logMark();
    a.checkForAutosavedData();
    EXPECT_EQ(alertsSince(mark), 0);
}

// ---- A quit nobody can answer (the program was told to end by a signal) ---------------------------

// Unsaved changes reach the autosave file at once, whatever the timer says, and the file is kept
// for the next start; a saved document leaves no autosave behind; under a dialog's preview the
// document as it was before the dialog is kept, never the preview.
TEST_F(AutosaveTest, QuitWithoutAQuestionKeepsUnsavedWork) {
    struct Case {
        const char* name;
        bool edit;             // a change after the last autosave
        bool savedUnderAName;  // then saved under a name
        bool held;             // then a dialog holds the autosave and previews a change
        bool expectKept;
        unsigned char expectRed;  // cell 1 in the autosave file that stays (0: no file)
    };
    const Case cases[] = {
        {"untouched", false, false, false, false, 0},
        {"edited", true, false, false, true, 77},
        {"edited and saved under a name", true, true, false, false, 0},
        {"edited, then a dialog previews", true, false, true, true, 77},
        {"saved, then a dialog previews", true, true, true, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZonelApp& a = app();
        a.newFile();
        // An older autosave, as the tick wrote it a while ago.
        edit(1, 11);
        ASSERT_TRUE(a.save(""));
        if (!c.edit) a.newFile();
        tickUntil(clock + 1.0);  // the next autosave is 30 seconds away
        if (c.edit) edit(1, 77);
        if (c.savedUnderAName) {
            ASSERT_TRUE(a.save(tmp.file("named.znl")));
        }
        if (c.held) {
            a.holdAutosave();
            edit(1, 99);
        }

        const bool kept = a.autosaveForQuit();
        a.releaseAutosave();
        EXPECT_EQ(kept, c.expectKept);
        a.quit(kept);
        ASSERT_EQ(written(), c.expectRed != 0);
        if (!written()) continue;
        EXPECT_TRUE(a.mNeedsSave) << "the document itself is still unsaved";

        // The next start's offer brings the work back.
        setenv("ZONELS_AUTO_ANSWER", "yes", 1);
        a.newFile();
        a.checkForAutosavedData();
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        EXPECT_EQ(a.mZonels[1].color[0], c.expectRed);
        forget();
    }
}

// ---- Crash and a second instance ---------------------------------------------------------------------

// Copies of this program in roles, in folders of their own under root.
class AutosaveRecovery : public ::testing::Test {
protected:
    void SetUp() override {
        run();
        const std::string work = root.file("work");
        std::filesystem::create_directories(work + "/resources");
        zt::writeFile(work + "/resources/defaults.txt", kTestSettings + zt::readFile(kShippedDefaults));
        env["ZONELS_TEST_WORKDIR"] = work;
        env["ZONELS_TEST_ROOT"] = root.path();
        env["ZONELS_AUTO_ANSWER"] = "no";
    }
    // The next start (the environment's role) offers the autosave once and, answered yes,
    // restores what it holds: the first stroke, unsaved, not a later edit.
    void expectNextStartRestoresTheFirstStroke(const std::string& autosave) {
        zt::ProcessResult next = zt::runProcess(self, {}, env, 120000);
        ASSERT_EQ(next.exitCode, 0) << next.err;
        EXPECT_NE(next.out.find("autosave=" + autosave + "\n"), std::string::npos) << next.out;
        EXPECT_EQ(countOf(next.out, "ALERT: Zonels found auto-saved data from last time!  Do you want to load it??"), 1)
            << next.out;
        EXPECT_NE(next.out.find("first=111 second=0 named=0 unsaved=1"), std::string::npos) << next.out;
    }

    zt::TempDir root;
    std::map<std::string, std::string> env = zt::isolatedEnvironment(root.path());
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
};

TEST_F(AutosaveRecovery, KilledProcessIsRecoveredAndASecondInstanceKeepsItsOwn) {

    env["ZONELS_TEST_CHILD"] = "ticker";
    zt::ChildProcess ticker(self, {}, env);
    ASSERT_TRUE(zt::waitForFileContaining(root.file("ticker-ready"), "ready", 120000));
    const std::string autosave = zt::readFile(root.file("ticker-ready")).substr(6);

    // While the ticker runs, a second instance has a folder and an autosave of its own.
    env["ZONELS_TEST_CHILD"] = "recover";
    env["ZONELS_AUTO_ANSWER"] = "yes";
    zt::ProcessResult second = zt::runProcess(self, {}, env, 120000);
    ASSERT_EQ(second.exitCode, 0) << second.err;
    EXPECT_EQ(second.out.find("ALERT:"), std::string::npos) << second.out;
    EXPECT_EQ(second.out.find("autosave=" + autosave + "\n"), std::string::npos) << second.out;
    EXPECT_NE(second.out.find("first=0 second=0"), std::string::npos) << second.out;

    ticker.kill(SIGKILL);
    ticker.wait(10000);
    ASSERT_TRUE(zt::fileExists(autosave));

    // The next start takes over the dead process's folder and offers its autosave; yes restores
    // what was autosaved, not the later edit.
    expectNextStartRestoresTheFirstStroke(autosave);
}

// A start on a full state disk after a crash (no file may grow, so no lock can be written): the
// dead run's folder is this run's all the same, its autosave is offered and loaded and stays as
// it was, its log is the crash log, and the autosaves that find no room are told once. A copy
// that runs keeps its folder: the next start on the full disk goes on to another.
TEST_F(AutosaveRecovery, AFullDiskAfterACrashOffersTheAutosaveAndTellsOnce) {
    env["ZONELS_TEST_CHILD"] = "ticker";
    zt::ChildProcess ticker(self, {}, env);
    ASSERT_TRUE(zt::waitForFileContaining(root.file("ticker-ready"), "ready", 120000));
    const std::string autosave = zt::readFile(root.file("ticker-ready")).substr(6);
    const std::string folder = autosave.substr(0, autosave.rfind('/') + 1);
    ticker.kill(SIGKILL);
    ticker.wait(10000);
    const std::string autosaved = zt::readFile(autosave);
    ASSERT_FALSE(autosaved.empty());

    env["ZONELS_TEST_CHILD"] = "recover";
    env["ZONELS_AUTO_ANSWER"] = "yes";
    env["ZONELS_TEST_FULL_DISK"] = "1";
    const std::string noRoom =
        "ALERT: Zonels can't autosave your work:  there is not enough room for it on the disk that holds the folder " +
        folder + ".";
    zt::ProcessResult next = zt::runProcess(self, {}, env, 120000);
    ASSERT_NE(next.exitCode, 4) << "no file size limit could be set";
    ASSERT_EQ(next.exitCode, 0) << next.err;
    EXPECT_NE(next.out.find("autosave=" + autosave + "\n"), std::string::npos) << next.out;
    EXPECT_EQ(countOf(next.out, "ALERT: Zonels found auto-saved data from last time!  Do you want to load it??"), 1)
        << next.out;
    EXPECT_NE(next.out.find("first=111 second=0 named=0 unsaved=1"), std::string::npos) << next.out;
    EXPECT_EQ(countOf(next.out, noRoom), 1) << next.out;
    EXPECT_EQ(countOf(next.out, "ALERT:"), 2) << next.out;
    EXPECT_TRUE(zt::readFile(autosave) == autosaved) << "the autosave stays as the crashed run wrote it";
    EXPECT_NE(zt::readFile(folder + "zonels-crash-log.txt").find("Writing " + autosave), std::string::npos)
        << "the crash log holds the crashed run's log";

    env.erase("ZONELS_TEST_FULL_DISK");
    env["ZONELS_TEST_CHILD"] = "holder";
    zt::ChildProcess holder(self, {}, env);
    ASSERT_TRUE(zt::waitForFileContaining(root.file("holder-ready"), "ready", 120000));
    ASSERT_EQ(zt::readFile(root.file("holder-ready")).substr(6), autosave);
    env["ZONELS_TEST_CHILD"] = "recover";
    env["ZONELS_TEST_FULL_DISK"] = "1";
    zt::ProcessResult beside = zt::runProcess(self, {}, env, 120000);
    ASSERT_EQ(beside.exitCode, 0) << beside.err;
    EXPECT_NE(beside.out.find("autosave=" + folder + "2/Zonels.autosave\n"), std::string::npos) << beside.out;
    EXPECT_EQ(beside.out.find("ALERT:"), std::string::npos) << beside.out;
    zt::writeFile(root.file("holder-quit"), "");
    EXPECT_EQ(holder.wait(60000).exitCode, 0);
}

// Two copies started one after the other on a full state disk, after a run that quit normally:
// the second takes a folder of its own, although the first could write no lock, and its quit
// leaves the first copy's lock file and autosave alone. Killed, the first copy's work is offered
// at the next start.
TEST_F(AutosaveRecovery, ASecondCopyOnAFullDiskLeavesTheFirstCopysAutosave) {
    const auto made = [&](const std::string& file) {
        for (int n = 0; n < 6000 && !zt::fileExists(root.file(file)); ++n)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return zt::fileExists(root.file(file));
    };
    env["ZONELS_TEST_CHILD"] = "copy";
    env["ZONELS_TEST_FULL_DISK"] = "1";
    env["ZONELS_TEST_NAME"] = "a";
    zt::ChildProcess first(self, {}, env);
    ASSERT_TRUE(made("a-ready"));
    env["ZONELS_TEST_NAME"] = "b";
    zt::ChildProcess second(self, {}, env);
    ASSERT_TRUE(made("b-ready"));

    zt::writeFile(root.file("a-paint"), "");
    ASSERT_TRUE(made("a-painted"));
    const std::string autosave = zt::readFile(root.file("a-painted"));
    const std::string folder = autosave.substr(0, autosave.rfind('/') + 1);
    ASSERT_TRUE(zt::fileExists(autosave));
    zt::writeFile(root.file("b-quit"), "");
    ASSERT_EQ(second.wait(60000).exitCode, 0);
    EXPECT_EQ(zt::readFile(root.file("b-quitted")), folder + "2/Zonels.autosave");
    EXPECT_TRUE(zt::fileExists(autosave)) << "the first copy's autosave";
    EXPECT_TRUE(zt::fileExists(folder + "zonels-lockfile")) << "the first copy's lock file";
    EXPECT_FALSE(zt::fileExists(folder + "zonels-crash-log.txt"));

    first.kill(SIGKILL);
    first.wait(10000);
    env.erase("ZONELS_TEST_FULL_DISK");
    env["ZONELS_TEST_CHILD"] = "recover";
    env["ZONELS_AUTO_ANSWER"] = "yes";
    expectNextStartRestoresTheFirstStroke(autosave);
}

// A second copy killed while the first ran: once no copy holds its folder, a start offers its work,
// saying it is another copy's; loaded, it is the document; declined, the normal quit deletes it.
TEST_F(AutosaveRecovery, AKilledSecondCopysWorkIsOfferedOnceItsFolderIsFree) {

    env["ZONELS_TEST_CHILD"] = "holder";
    zt::ChildProcess first(self, {}, env);
    ASSERT_TRUE(zt::waitForFileContaining(root.file("holder-ready"), "ready", 120000));
    env["ZONELS_TEST_CHILD"] = "ticker";
    zt::ChildProcess second(self, {}, env);
    ASSERT_TRUE(zt::waitForFileContaining(root.file("ticker-ready"), "ready", 120000));
    const std::string secondsAutosave = zt::readFile(root.file("ticker-ready")).substr(6);
    ASSERT_NE(secondsAutosave, zt::readFile(root.file("holder-ready")).substr(6));

    // While both copies run, a third start leaves their folders alone.
    env["ZONELS_TEST_CHILD"] = "recover";
    env["ZONELS_AUTO_ANSWER"] = "yes";
    zt::ProcessResult third = zt::runProcess(self, {}, env, 120000);
    ASSERT_EQ(third.exitCode, 0) << third.err;
    EXPECT_EQ(third.out.find("ALERT:"), std::string::npos) << third.out;

    second.kill(SIGKILL);
    second.wait(10000);
    zt::writeFile(root.file("holder-quit"), "");
    EXPECT_EQ(first.wait(60000).exitCode, 0);
    ASSERT_TRUE(zt::fileExists(secondsAutosave));

    const std::string offer = "ALERT: Zonels found auto-saved data from another copy of Zonels, last saved ";
    zt::ProcessResult loaded = zt::runProcess(self, {}, env, 120000);
    ASSERT_EQ(loaded.exitCode, 0) << loaded.err;
    EXPECT_EQ(countOf(loaded.out, "ALERT: Zonels found auto-saved data"), 1) << loaded.out;
    EXPECT_EQ(countOf(loaded.out, offer), 1) << loaded.out;
    EXPECT_NE(loaded.out.find("first=111 second=0 named=0 unsaved=1"), std::string::npos) << loaded.out;
    EXPECT_TRUE(zt::fileExists(secondsAutosave)) << "kept until this run's own autosave holds the work";

    env["ZONELS_AUTO_ANSWER"] = "no";
    env["ZONELS_TEST_QUIT"] = "1";
    zt::ProcessResult declined = zt::runProcess(self, {}, env, 120000);
    ASSERT_EQ(declined.exitCode, 0) << declined.err;
    EXPECT_EQ(countOf(declined.out, offer), 1) << declined.out;
    EXPECT_NE(declined.out.find("first=0 second=0"), std::string::npos) << declined.out;
    EXPECT_FALSE(zt::fileExists(secondsAutosave)) << "declined, deleted by the normal quit";
}

}  // namespace
