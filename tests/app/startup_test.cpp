// Start-up and exit of the real program, each in a child process with its own home and XDG
// folders. The tests run under Xvfb (scripts/test); those that send input start an X server of
// their own, so that they never fight other tests for the pointer or the focus.
#include "foundation/Loggin.h"
#include "mainwindow/BlackBoxRig.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <regex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const int kRunTimeout = 60000;

struct StartupFixture : ::testing::Test {
    zt::TempDir root;
    std::map<std::string, std::string> env = zt::isolatedEnvironment(root.path());
    // A returning user's preferences: no sample picker over the window, and no update check,
    // so that no run reaches the network.
    StartupFixture() {
        std::filesystem::create_directories(root.path() + "/config/Zonels");
        zt::writeFile(root.path() + "/config/Zonels/Zonels.conf",
                      "[General]\nLaunchCount=2\nLastVersion=10200\nCheckForUpdates=false\n");
    }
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
    const std::string folder = std::filesystem::path(ZONELS_EXECUTABLE).parent_path().string();
    EXPECT_NE(log.find("resources is at " + folder + "/"), std::string::npos) << log;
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
    const std::string log = zt::readFile(state("zonels-log.txt"));
    EXPECT_NE(log.find("got request for file open " + root.path() + "/home/doc.znl"), std::string::npos);
}

// A name on the command line that nothing has, or a link to nothing, is told naming it, and the
// program goes on with an empty document; a document cut short opens untitled, so the quit's
// save question names no file that Save would not write. Qt's own options are no documents.
TEST_F(StartupFixture, DocumentsOnTheCommandLineThatCannotBeOpenedAreTold) {
    const std::string folder = root.path() + "/home";
    std::filesystem::create_symlink(folder + "/nothing-here", folder + "/link.znl");
    std::string cut = zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/resources/Samples/Hex Flower.znl");
    ASSERT_NE(cut.find("VersionData"), std::string::npos);
    cut.resize(cut.find("VersionData"));
    zt::writeFile(folder + "/cut.znl", cut);
    struct Case {
        const char* argument;  // as typed in the home folder
        std::string alert;
        int questions;
    };
    const Case cases[] = {
        {"no-such-file.znl", "ALERT: Zonels can't open the file " + folder + "/no-such-file.znl.  Sorry!", 0},
        {"link.znl", "ALERT: Zonels can't open " + folder + "/link.znl:  it is a link to a file that doesn't exist.", 0},
        {"cut.znl", "ALERT: Part of the file " + folder + "/cut.znl could not be read", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        auto e = quittingEnv();
        e["ZONELS_AUTO_ANSWER"] = "no";  // the save question at the quit: Discard
        const zt::ProcessResult r =
            zt::runProcess("/bin/sh", {"-c", "cd \"$1\" && exec \"$2\" -style Fusion \"$3\"", "sh", folder,
                                       ZONELS_EXECUTABLE, c.argument},
                           e, kRunTimeout);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        const std::string log = zt::readFile(state("zonels-log.txt"));
        EXPECT_EQ(zt::countOf(log, c.alert), 1) << log;
        EXPECT_EQ(zt::countOf(log, "ALERT: Zonels can't open"), c.questions ? 0 : 1) << log;
        EXPECT_EQ(zt::countOf(log, "ALERT: Save changes to Untitled.znl?"), c.questions) << log;
        EXPECT_EQ(zt::countOf(log, "ALERT: Save changes"), c.questions) << log;
    }
}

// An X server of this test's own, for runs that are given input (xdotool).
class PrivateDisplay {
public:
    explicit PrivateDisplay(const std::string& screen = "1280x1024")
        : mServer("/bin/sh",
                  {"-c", "exec Xvfb -displayfd 3 -screen 0 " + screen + "x24 -nolisten tcp -noreset 3>'" +
                             mDir.file("display") + "'"},
                  {}) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string number = zt::readFile(mDir.file("display"));
            if (!number.empty() && number.back() == '\n') {
                mName = ":" + number.substr(0, number.size() - 1);
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    ~PrivateDisplay() {
        mServer.kill(SIGTERM);
        mServer.wait(10000);
    }
    // ":N", or empty when the server did not start.
    const std::string& name() const { return mName; }

    // Runs xdotool on this display; its standard output.
    std::string xdotool(const std::vector<std::string>& args) const {
        std::vector<std::string> all{"xdotool"};
        all.insert(all.end(), args.begin(), args.end());
        const zt::ProcessResult r = zt::runProcess("/usr/bin/env", all, {{"DISPLAY", mName}}, 30000);
        EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
        return r.out;
    }

private:
    zt::TempDir mDir;
    zt::ChildProcess mServer;
    std::string mName;
};

// The painted cells of a document file the program wrote: header "ZONELS!", version, width and
// height, then one 12-byte record per cell with its alpha at +3.
int paintedCells(const std::string& path) {
    const std::string bytes = zt::readFile(path);
    if (bytes.size() < 16 || bytes.compare(0, 7, "ZONELS!") != 0) return -1;
    std::int32_t width = 0, height = 0;
    std::memcpy(&width, bytes.data() + 8, 4);
    std::memcpy(&height, bytes.data() + 12, 4);
    const std::size_t cells = std::size_t(width) * std::size_t(height);
    if (width <= 0 || height <= 0 || bytes.size() < 16 + cells * 12) return -1;
    int painted = 0;
    for (std::size_t i = 0; i < cells; ++i) painted += bytes[16 + i * 12 + 3] != 0;
    return painted;
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

bool waitForCount(const std::string& path, const std::string& text, int count, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (countOf(zt::readFile(path), text) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

const char* const kAutosaveOffer = "ALERT: Zonels found auto-saved data from last time!  Do you want to load it??";
const char* const kCrashAlert = "ALERT: It appears that Zonels crashed";

// A logout, `kill` or Ctrl+C is a quit, not a crash. The run starts as from a terminal, with
// every one of these signals at its default.
struct SignalFixture : StartupFixture {
    void SetUp() override {
        for (int signal : {SIGTERM, SIGHUP, SIGINT}) std::signal(signal, SIG_DFL);
    }

    // A run on `display` that answers its alerts, its first autosave due after `firstAutosaveMs`.
    std::map<std::string, std::string> paintingEnv(const PrivateDisplay& display, const char* firstAutosaveMs) const {
        auto e = env;
        e["DISPLAY"] = display.name();
        e["ZONELS_AUTO_ANSWER"] = "1";
        e["ZONELS_FIRST_AUTOSAVE_AFTER_MS"] = firstAutosaveMs;
        return e;
    }

    // The next start: no crash reported, and the autosave offered exactly when expected.
    void expectCleanNextStart(bool offer, const std::string& display) {
        auto e = quittingEnv();
        if (!display.empty()) e["DISPLAY"] = display;
        // A restored autosave is an unsaved document: the quit's save question saves it here.
        e["ZONELS_FILE_ANSWER"] = root.path() + "/restored.znl";
        const zt::ProcessResult next = zt::runProcess(ZONELS_EXECUTABLE, {}, e, kRunTimeout);
        EXPECT_EQ(next.exitCode, 0) << next.out << next.err;
        const std::string log = zt::readFile(state("zonels-log.txt"));
        EXPECT_EQ(next.out.find("Lockfile detected at "), std::string::npos) << next.out;
        EXPECT_FALSE(zt::fileExists(state("zonels-crash-log.txt")));
        EXPECT_EQ(log.find(kCrashAlert), std::string::npos) << log;
        EXPECT_EQ(countOf(log, kAutosaveOffer), offer ? 1 : 0) << log;
    }
};

// A click dx pixels beside the middle of the window: with the Paint tool, it paints a cell.
void clickNearTheMiddle(const PrivateDisplay& display, int dx) {
    std::istringstream geometry(
        display.xdotool({"search", "--onlyvisible", "--name", "^Zonels - ", "getwindowgeometry", "--shell"}));
    std::map<std::string, int> g;
    for (std::string line; std::getline(geometry, line);)
        if (const std::size_t eq = line.find('='); eq != std::string::npos && !g.count(line.substr(0, eq)))
            g[line.substr(0, eq)] = std::atoi(line.c_str() + eq + 1);
    ASSERT_GT(g["WIDTH"], 200);
    const int x = g["X"] + g["WIDTH"] / 2 + dx, y = g["Y"] + g["HEIGHT"] / 2;
    display.xdotool({"mousemove", std::to_string(x), std::to_string(y), "click", "1"});
}

struct QuitSignal : SignalFixture, ::testing::WithParamInterface<int> {};

// Edits made since the last autosave reach the autosave file; the run ends with status 0 and no
// lock file; the next start offers the autosave and reports no crash.
TEST_P(QuitSignal, KeepsUnsavedEditsForTheNextStart) {
    const int signal = GetParam();
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const auto e = paintingEnv(display, "1000");
    const std::string log = state("zonels-log.txt"), autosave = state("Zonels.autosave");

    zt::ChildProcess run(ZONELS_EXECUTABLE, {}, e);
    ASSERT_TRUE(zt::waitForFileContaining(log, "Startup complete", kRunTimeout)) << zt::readFile(log);

    // Two clicks near the middle of the window paint two cells with the Paint tool.
    auto click = [&](int dx) { clickNearTheMiddle(display, dx); };

    // The first edit is autosaved by the program's own timer (due a second after the start here),
    // which then waits 30 seconds ...
    click(-40);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (paintedCells(autosave) != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(paintedCells(autosave), 1) << zt::readFile(log);
    // ... so the second one reaches the autosave only through the quit.
    click(40);
    ASSERT_TRUE(waitForCount(log, "start stroke", 2, kRunTimeout)) << zt::readFile(log);
    run.kill(signal);
    const zt::ProcessResult r = run.wait(kRunTimeout);

    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(zt::fileExists(state("zonels-lockfile")));
    EXPECT_NE(zt::readFile(log).find(std::string("Quitting on SIG") + sigabbrev_np(signal)), std::string::npos);
    EXPECT_EQ(paintedCells(autosave), 2) << "the autosave holds both edits";

    expectCleanNextStart(true, display.name());
}

// A second signal soon after the first (Ctrl+C pressed twice, a logout after a `kill`) leaves
// the quit to its end: the edit is in the autosave and offered at the next start, and the run
// ends as a quit does, with status 0 and no lock file.
TEST_P(QuitSignal, ASecondSignalSoonAfterTheFirstStillKeepsTheEdits) {
    const int signal = GetParam();
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const auto e = paintingEnv(display, "86400000");  // only the quit autosaves
    const std::string log = state("zonels-log.txt"), autosave = state("Zonels.autosave");

    zt::ChildProcess run(ZONELS_EXECUTABLE, {}, e);
    ASSERT_TRUE(zt::waitForFileContaining(log, "Startup complete", kRunTimeout)) << zt::readFile(log);
    clickNearTheMiddle(display, 0);
    ASSERT_TRUE(waitForCount(log, "start stroke", 1, kRunTimeout)) << zt::readFile(log);
    ASSERT_FALSE(zt::fileExists(autosave)) << "autosaved before the quit";

    run.kill(signal);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    run.kill(signal);
    const zt::ProcessResult r = run.wait(kRunTimeout);

    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(zt::fileExists(state("zonels-lockfile")));
    EXPECT_EQ(paintedCells(autosave), 1) << "the autosave holds the edit";

    auto next = quittingEnv();
    next["DISPLAY"] = display.name();
    next["ZONELS_FILE_ANSWER"] = root.path() + "/restored.znl";
    const zt::ProcessResult again = zt::runProcess(ZONELS_EXECUTABLE, {}, next, kRunTimeout);
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(countOf(zt::readFile(log), kAutosaveOffer), 1) << zt::readFile(log);
    EXPECT_EQ(paintedCells(root.path() + "/restored.znl"), 1) << "the offered autosave did not hold the edit";
}

// With nothing to keep, the quit is a plain one: no autosave is left to offer.
TEST_P(QuitSignal, UneditedRunLeavesNothingToOffer) {
    zt::ChildProcess run(ZONELS_EXECUTABLE, {}, env);
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "exec...", kRunTimeout));
    run.kill(GetParam());
    const zt::ProcessResult r = run.wait(kRunTimeout);
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(zt::fileExists(state("zonels-lockfile")));
    EXPECT_FALSE(zt::fileExists(state("Zonels.autosave")));
    expectCleanNextStart(false, "");
}

// A signal that comes while the program is still starting is kept, and the quit runs once the
// window is there.
TEST_F(SignalFixture, SignalDuringStartUpIsAQuit) {
    zt::ChildProcess run(ZONELS_EXECUTABLE, {}, env);
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "main line 339", kRunTimeout));
    run.kill(SIGTERM);
    const zt::ProcessResult r = run.wait(kRunTimeout);
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(zt::readFile(state("zonels-log.txt")).find("Quitting on SIGTERM"), std::string::npos);
    EXPECT_FALSE(zt::fileExists(state("zonels-lockfile")));
    expectCleanNextStart(false, "");
}

// Two quit signals at once, at moments a user sends them: the quit the first one asked for does
// all a quit does before the run ends. The work is kept as it stands (a saved document leaves no
// autosave behind, the previous run's work waits for the next start), the lock files are gone,
// and the next start tells of no crash (nor turns the shaders off).
struct SignalPair {
    const char* name;
    // Two signals of one kind are two only once the first has been taken: a pending signal is
    // not sent again.
    int first, second, apartMs;
    enum When {
        SavedDocument,     // edited, autosaved, edited again, saved under a name
        RecoveryQuestion,  // the previous run's work is offered at the start
        StartingUp,        // soon after the start, before the window shows
    } when;
};
const SignalPair kSignalPairs[] = {
    {"SavedDocumentTermThenHup", SIGTERM, SIGHUP, 0, SignalPair::SavedDocument},
    {"SavedDocumentTermTwice", SIGTERM, SIGTERM, 50, SignalPair::SavedDocument},
    {"DuringTheRecoveryQuestion", SIGINT, SIGTERM, 0, SignalPair::RecoveryQuestion},
    {"DuringTheRecoveryQuestionIntTwice", SIGINT, SIGINT, 50, SignalPair::RecoveryQuestion},
    {"WhileStartingUp", SIGTERM, SIGHUP, 0, SignalPair::StartingUp},
    {"WhileStartingUpTermTwice", SIGTERM, SIGTERM, 50, SignalPair::StartingUp},
};

struct QuitSignalPair : SignalFixture, ::testing::WithParamInterface<int> {};

TEST_P(QuitSignalPair, EndsOnlyOnceTheQuitHasKeptTheWorkAndLeftNoCrash) {
    const SignalPair& pair = kSignalPairs[GetParam()];
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    const std::string log = state("zonels-log.txt"), autosave = state("Zonels.autosave");
    const std::string earlier = zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/resources/Samples/Hex Flower.znl");
    auto e = paintingEnv(display, "1000");
    e["ZONELS_FILE_ANSWER"] = root.path() + "/saved.znl";
    if (pair.when == SignalPair::RecoveryQuestion) {
        // The question waits for the user.
        e.erase("ZONELS_AUTO_ANSWER");
        std::filesystem::create_directories(state(""));
        zt::writeFile(autosave, earlier);
    }

    zt::ChildProcess run(ZONELS_EXECUTABLE, {}, e);
    switch (pair.when) {
    case SignalPair::SavedDocument: {
        ASSERT_TRUE(zt::waitForFileContaining(log, "Startup complete", kRunTimeout)) << zt::readFile(log);
        clickNearTheMiddle(display, -40);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (paintedCells(autosave) != 1 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_EQ(paintedCells(autosave), 1) << zt::readFile(log);
        clickNearTheMiddle(display, 40);
        ASSERT_TRUE(waitForCount(log, "start stroke", 2, kRunTimeout)) << zt::readFile(log);
        display.xdotool({"key", "ctrl+s"});  // saved as the file dialog answers: saved.znl
        ASSERT_TRUE(zt::waitForFileContaining(log, "NO LONGER NEEDS SAVE", kRunTimeout)) << zt::readFile(log);
        ASSERT_EQ(paintedCells(root.path() + "/saved.znl"), 2);
        break;
    }
    case SignalPair::RecoveryQuestion:
        // The question, a message box titled with the program's name. (A search fails now and
        // then on a window the start closes meanwhile, the splash screen.)
        ASSERT_TRUE(blackbox::waitFor([&] {
            return zt::runProcess("/usr/bin/env", {"xdotool", "search", "--onlyvisible", "--name", "^Zonels$"},
                                  {{"DISPLAY", display.name()}}, 30000)
                       .exitCode == 0;
        })) << zt::readFile(log);
        break;
    case SignalPair::StartingUp:
        ASSERT_TRUE(zt::waitForFileContaining(log, "main line 339", kRunTimeout)) << zt::readFile(log);
        break;
    }
    run.kill(pair.first);
    std::this_thread::sleep_for(std::chrono::milliseconds(pair.apartMs));
    run.kill(pair.second);
    const zt::ProcessResult r = run.wait(kRunTimeout);

    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_FALSE(zt::fileExists(state("zonels-lockfile"))) << r.out;
    EXPECT_FALSE(zt::fileExists(state("zonels.lock")));
    switch (pair.when) {
    case SignalPair::SavedDocument:
        EXPECT_FALSE(zt::fileExists(autosave)) << "an autosave older than the saved document is left";
        EXPECT_EQ(paintedCells(root.path() + "/saved.znl"), 2);
        expectCleanNextStart(false, display.name());
        break;
    case SignalPair::RecoveryQuestion:
        EXPECT_EQ(zt::readFile(autosave), earlier) << "the previous run's work";
        expectCleanNextStart(true, display.name());
        break;
    case SignalPair::StartingUp:
        expectCleanNextStart(false, display.name());
        break;
    }
    EXPECT_EQ(zt::readFile(root.path() + "/config/Zonels/Zonels.conf").find("ShaderCrashDetected2=true"),
              std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitSignalPair, ::testing::Range(0, int(std::size(kSignalPairs))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kSignalPairs[info.param].name); });

// A named pipe for a run's standard output (`exec zonels >pipe`). Its read end is a reader's the
// test starts (head, cat), or the test's own, never read.
class OutputPipe {
public:
    OutputPipe() { EXPECT_EQ(::mkfifo(path().c_str(), 0600), 0) << std::strerror(errno); }
    ~OutputPipe() {
        if (mReadEnd >= 0) ::close(mReadEnd);
    }
    OutputPipe(const OutputPipe&) = delete;
    OutputPipe& operator=(const OutputPipe&) = delete;
    std::string path() const { return mDir.file("pipe"); }

    // A reader that never reads.
    void holdReadEnd() {
        mReadEnd = ::open(path().c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        EXPECT_GE(mReadEnd, 0) << std::strerror(errno);
    }
    // Fills the pipe to the last byte through a write end of the test's own: the run's own write
    // end stays as the run was given it, blocking. Needs the read end held.
    void fill() {
        const int writer = ::open(path().c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(writer, 0) << std::strerror(errno);
        const std::string block(4096, '#');
        while (::write(writer, block.data(), block.size()) > 0) {
        }
        while (::write(writer, "#", 1) == 1) {
        }
        EXPECT_EQ(errno, EAGAIN) << std::strerror(errno);
        ::close(writer);
    }

private:
    zt::TempDir mDir;
    int mReadEnd = -1;
};

// The run with its standard output, or with `fd` 2 its standard error, sent to `path`.
std::vector<std::string> runWithOutputTo(const std::string& path, int fd = 1) {
    return {"-c", fd == 2 ? "exec \"$0\" 2>\"$1\"" : "exec \"$0\" >\"$1\"", ZONELS_EXECUTABLE, path};
}

// A closed or full standard output, at moments a user meets one: `zonels | head -c 300`, whose
// head is gone soon after the start; `zonels | tee log` ended with the program by Ctrl+C, so that
// the quit's own lines meet a closed pipe; and a pipe nobody reads, full before the start. Also
// standard error in a full pipe nobody reads, while Mesa tells there what it loads (LIBGL_DEBUG).
// The run starts all the same, and Ctrl+C quits it as ever: the edit not yet autosaved reaches the
// autosave, and the run ends with status 0, leaving no lock.
struct OutputCase {
    const char* name;
    enum Reader {
        HeadEndsAtTheStart,
        EndsWithTheQuit,
        NeverReads,
    } reader;
    int fd = 1;  // the output in the pipe
};
const OutputCase kOutputCases[] = {
    {"HeadEndsAtTheStart", OutputCase::HeadEndsAtTheStart},
    {"ReaderEndsWithTheQuit", OutputCase::EndsWithTheQuit},
    {"FullAndNeverRead", OutputCase::NeverReads},
    {"ErrorsFullAndNeverRead", OutputCase::NeverReads, 2},
};

struct QuitWithItsOutput : SignalFixture, ::testing::WithParamInterface<int> {};

TEST_P(QuitWithItsOutput, KeepsTheEditAndEndsAsAQuit) {
    const OutputCase& c = kOutputCases[GetParam()];
    PrivateDisplay display;
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    auto e = paintingEnv(display, "86400000");  // only the quit autosaves
    if (c.fd == 2) e["LIBGL_DEBUG"] = "verbose";
    const std::string log = state("zonels-log.txt"), autosave = state("Zonels.autosave");

    OutputPipe output;
    std::unique_ptr<zt::ChildProcess> reader;
    if (c.reader == OutputCase::NeverReads) {
        output.holdReadEnd();
        output.fill();
    } else {
        const char* command = c.reader == OutputCase::HeadEndsAtTheStart ? "exec head -c 300 \"$0\" >/dev/null"
                                                                         : "exec cat \"$0\" >/dev/null";
        reader = std::make_unique<zt::ChildProcess>("/bin/sh", std::vector<std::string>{"-c", command, output.path()},
                                                    std::map<std::string, std::string>{});
    }
    zt::ChildProcess run("/bin/sh", runWithOutputTo(output.path(), c.fd), e);
    if (c.reader == OutputCase::HeadEndsAtTheStart)
        EXPECT_EQ(reader->wait(kRunTimeout).exitCode, 0) << "head did not get its 300 bytes";
    ASSERT_TRUE(zt::waitForFileContaining(log, "Startup complete", kRunTimeout)) << zt::readFile(log);
    clickNearTheMiddle(display, 0);
    ASSERT_TRUE(waitForCount(log, "start stroke", 1, kRunTimeout)) << zt::readFile(log);
    ASSERT_FALSE(zt::fileExists(autosave)) << "autosaved before the quit";
    if (c.reader == OutputCase::EndsWithTheQuit) {
        // Ctrl+C ends the reader first.
        reader->kill(SIGINT);
        EXPECT_EQ(reader->wait(kRunTimeout).signal, SIGINT);
    }
    run.kill(SIGINT);
    const zt::ProcessResult r = run.wait(kRunTimeout);

    EXPECT_FALSE(r.timedOut);
    EXPECT_EQ(r.signal, 0) << strsignal(r.signal);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(zt::readFile(log).find("Quitting on SIGINT"), std::string::npos) << zt::readFile(log);
    EXPECT_EQ(paintedCells(autosave), 1) << "the autosave holds the edit";
    EXPECT_FALSE(zt::fileExists(state("zonels-lockfile")));
    EXPECT_FALSE(zt::fileExists(state("zonels.lock")));
}

INSTANTIATE_TEST_SUITE_P(Outputs, QuitWithItsOutput, ::testing::Range(0, int(std::size(kOutputCases))),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(kOutputCases[info.param].name); });

// A third signal ends the program at once, whatever it is doing: here its GUI thread is held
// (strace keeps every return from poll waiting), so the quit the first one asked for never runs.
// A thread held by strace cannot end before strace lets it go: the run ends once strace is gone,
// by the signal, without the quit. Three kinds of signal: one of a kind still pending while the
// next comes would count once. The run's output is a file, which gets the third signal's note,
// or a pipe that fills up meanwhile and nobody reads, where the note waits for nothing.
struct ThirdSignal : SignalFixture, ::testing::WithParamInterface<bool> {};

TEST_P(ThirdSignal, EndsAProgramThatNoLongerAnswers) {
    const bool fullPipe = GetParam();
    const zt::TempDir outputs;
    const std::string traced = outputs.file("strace"), held = outputs.file("held");
    OutputPipe pipe;
    if (fullPipe) pipe.holdReadEnd();
    const std::string out = fullPipe ? pipe.path() : outputs.file("out");
    zt::ChildProcess run("/bin/sh", runWithOutputTo(out), env);
    const std::string log = state("zonels-log.txt");
    ASSERT_TRUE(zt::waitForFileContaining(log, "Startup complete", kRunTimeout)) << zt::readFile(log);
    // Only the GUI thread is traced, and held for far longer than this test waits.
    auto strace = std::make_unique<zt::ChildProcess>(
        "/bin/sh",
        std::vector<std::string>{"-c",
                                 "exec strace -p \"$0\" -o \"$2\" -e trace=poll,ppoll,restart_syscall "
                                 "-e inject=poll,ppoll,restart_syscall:delay_exit=600000000 2>\"$1\"",
                                 std::to_string(run.pid()), traced, held},
        std::map<std::string, std::string>{});
    ASSERT_TRUE(zt::waitForFileContaining(traced, "attached", kRunTimeout)) << zt::readFile(traced);
    // Held from now on: a signal sent to a thread still asleep in poll would be taken by that
    // thread, whose handler then waits for strace.
    ASSERT_TRUE(zt::waitForFileContaining(held, "(DELAYED)", kRunTimeout)) << zt::readFile(held);
    if (fullPipe) pipe.fill();
    for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
        if (signal != SIGHUP) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        run.kill(signal);
    }
    if (!fullPipe) {
        EXPECT_TRUE(zt::waitForFileContaining(out, "Ending at once on a third quit signal", kRunTimeout))
            << zt::readFile(out);
    }
    strace.reset();
    const zt::ProcessResult r = run.wait(kRunTimeout);
    EXPECT_FALSE(r.timedOut) << "the third signal's note held the end";
    EXPECT_EQ(r.signal, SIGTERM) << strsignal(r.signal) << " " << r.exitCode;
    EXPECT_EQ(zt::readFile(log).find("Quitting on"), std::string::npos) << "the quit ran";
}

INSTANTIATE_TEST_SUITE_P(Outputs, ThirdSignal, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return std::string(info.param ? "ToAFullPipe" : "ToAFile");
});

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignal, ::testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// A person's first launch shows the sample picker once, whatever instance: a second instance
// started while the first still runs (its launch not yet counted) shows none, and the two quits
// count two launches.
TEST_F(StartupFixture, ASecondInstanceDuringTheFirstLaunchShowsNoSamplePicker) {
    std::filesystem::remove(root.path() + "/config/Zonels/Zonels.conf");  // a person's first launch
    auto e = env;
    e["ZONELS_AUTO_ANSWER"] = "1";
    zt::ChildProcess first(ZONELS_EXECUTABLE, {}, e);
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "exec...", kRunTimeout));
    EXPECT_NE(zt::readFile(state("zonels-log.txt")).find("Showing the sample picker"), std::string::npos)
        << "the first launch shows the picker";

    const zt::ProcessResult second = zt::runProcess(ZONELS_EXECUTABLE, {}, quittingEnv(), kRunTimeout);
    EXPECT_EQ(second.exitCode, 0) << second.out << second.err;
    const std::string secondLog = zt::readFile(state("2/zonels-log.txt"));
    ASSERT_NE(secondLog.find("exec..."), std::string::npos) << secondLog;
    EXPECT_EQ(secondLog.find("Showing the sample picker"), std::string::npos) << "the second instance showed it again";

    first.kill(SIGTERM);  // a quit
    EXPECT_EQ(first.wait(kRunTimeout).exitCode, 0);
    const std::string prefs = zt::readFile(root.path() + "/config/Zonels/Zonels.conf");
    EXPECT_NE(prefs.find("LaunchCount=2"), std::string::npos) << prefs;

    const zt::ProcessResult third = zt::runProcess(ZONELS_EXECUTABLE, {}, quittingEnv(), kRunTimeout);
    EXPECT_EQ(third.exitCode, 0);
    const std::string thirdLog = zt::readFile(state("zonels-log.txt"));
    ASSERT_NE(thirdLog.find("exec..."), std::string::npos);
    EXPECT_EQ(thirdLog.find("Showing the sample picker"), std::string::npos) << "a later launch showed it";
}

// On a 1024 x 700 screen under a window manager the window starts maximised, and restored it lies
// whole on the screen, its title bar and bottom scroll bar included: the form's minimum of
// 900 x 700 gives way to the frame, and the restored place was decided for a framed window.
struct SmallScreen : StartupFixture, ::testing::WithParamInterface<std::string> {};

TEST_P(SmallScreen, TheWindowStartsMaximisedAndRestoresOntoTheScreen) {
    PrivateDisplay display("1024x700");
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    auto e = env;
    e["DISPLAY"] = display.name();
    e["ZONELS_AUTO_ANSWER"] = "1";
    blackbox::WindowManager manager(GetParam(), e);
    ASSERT_TRUE(manager.ready()) << GetParam() << " did not start";

    zt::ChildProcess run(ZONELS_EXECUTABLE, {}, e);
    ASSERT_TRUE(zt::waitForFileContaining(state("zonels-log.txt"), "Startup complete", kRunTimeout));
    const std::string id = display.xdotool({"search", "--sync", "--name", "^Zonels - Untitled"});
    ASSERT_FALSE(id.empty());
    const std::string window = id.substr(0, id.find('\n'));
    const auto x11 = [&](const char* tool, const std::vector<std::string>& args) {
        return zt::runProcess(tool, args, {{"DISPLAY", display.name()}}, 30000).out;
    };
    const auto maximised = [&] {
        const std::string state = x11("/usr/bin/xprop", {"-id", window, "_NET_WM_STATE"});
        return state.find("_NET_WM_STATE_MAXIMIZED_VERT") != std::string::npos &&
               state.find("_NET_WM_STATE_MAXIMIZED_HORZ") != std::string::npos;
    };
    // The window with its frame as the window manager placed it, in screen pixels, and the
    // height of its title bar.
    struct Place {
        int left = 0, top = 0, right = 0, bottom = 0, title = 0;
    } place;
    const auto onTheScreen = [&] {
        std::map<std::string, int> g;
        std::istringstream lines(x11("/usr/bin/xwininfo", {"-id", window}));
        for (std::string line; std::getline(lines, line);)
            for (const char* key : {"Absolute upper-left X:", "Absolute upper-left Y:", "Width:", "Height:"})
                if (const std::size_t at = line.find(key); at != std::string::npos)
                    g[key] = std::atoi(line.c_str() + at + std::strlen(key));
        // "_NET_FRAME_EXTENTS(CARDINAL) = left, right, top, bottom"
        const std::string extents = x11("/usr/bin/xprop", {"-id", window, "_NET_FRAME_EXTENTS"});
        int frame[4] = {0, 0, 0, 0};
        if (const std::size_t equals = extents.find('='); equals != std::string::npos)
            std::sscanf(extents.c_str() + equals + 1, "%d, %d, %d, %d", &frame[0], &frame[1], &frame[2], &frame[3]);
        const int x = g["Absolute upper-left X:"], y = g["Absolute upper-left Y:"];
        place = {x - frame[0], y - frame[2], x + g["Width:"] + frame[1], y + g["Height:"] + frame[3], frame[2]};
        return g["Height:"] > 0 && place.title > 0 && place.left >= 0 && place.top >= 0 && place.right <= 1024 &&
               place.bottom <= 700;
    };
    const auto where = [&] {
        return "the frame spans " + std::to_string(place.left) + ".." + std::to_string(place.right) + " x " +
               std::to_string(place.top) + ".." + std::to_string(place.bottom) + " on a 1024 x 700 screen";
    };
    const auto waitUntil = [](const std::function<bool()>& done) { return blackbox::waitFor(done, 30000); };
    EXPECT_TRUE(waitUntil(maximised)) << "the window did not start maximised";
    EXPECT_TRUE(waitUntil(onTheScreen)) << where();

    // A double click on the title bar restores it.
    display.xdotool({"mousemove", "--sync", "500", std::to_string(place.top + place.title / 2), "click", "--repeat", "2",
                     "--delay", "120", "1"});
    EXPECT_TRUE(waitUntil([&] { return !maximised(); })) << "the window was not restored";
    EXPECT_TRUE(waitUntil([&] { return onTheScreen() && place.right - place.left < 1024; })) << "restored: " << where();
    run.kill(SIGTERM);
    EXPECT_EQ(run.wait(kRunTimeout).exitCode, 0);
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, SmallScreen, ::testing::Values("openbox", "xfwm4"),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
