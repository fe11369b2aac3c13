#pragma once
// Small helpers shared by the tests: temporary folders, files, and child processes with their
// own environment.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

namespace zt {

// A fresh folder under the system temporary folder, removed with its contents at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return mPath; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string mPath;
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);
bool fileExists(const std::string& path);

// Environment for a child: HOME, XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_CACHE_HOME all inside
// `root`.
std::map<std::string, std::string> isolatedEnvironment(const std::string& root);

struct ProcessResult {
    int exitCode = -1;      // exit status, or -1 when killed or timed out
    int signal = 0;         // the signal that ended it, if any
    bool timedOut = false;
    std::string out;        // standard output
    std::string err;        // standard error
};

// A running child process whose output goes to files.
class ChildProcess {
public:
    // `env` entries are added to (and override) this process's environment.
    ChildProcess(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return mPid; }
    void kill(int signal);
    // Waits for the end, killing the child after timeoutMs.
    ProcessResult wait(int timeoutMs);

private:
    pid_t mPid = -1;
    TempDir mOutput;
    bool mDone = false;
    bool mNotStarted = false;
};

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, int timeoutMs = 60000);

// Points HOME, XDG_CONFIG_HOME, XDG_STATE_HOME and XDG_CACHE_HOME of this test process at a
// temporary folder kept for the process's lifetime. Call it before anything logs or reads
// preferences, e.g. `const bool gIsolated = zt::isolateProcessFolders();` at namespace scope.
bool isolateProcessFolders();
// The folder isolateProcessFolders() made.
const TempDir& processFolders();

// A position in this run's in-memory log, and what was logged since it.
size_t logMark();
std::string logSince(size_t mark);
// How often `what` occurs in `text`, counting occurrences that do not overlap.
int countOf(const std::string& text, const std::string& what);
// How many alerts the log shows since the mark.
int alertsSince(size_t mark);

// Polls until the file exists and contains `text`, or the time runs out.
bool waitForFileContaining(const std::string& path, const std::string& text, int timeoutMs);

// The program the black-box tests start (ZONELS_EXECUTABLE): the one ZONELS_TESTED_PROGRAM names,
// else this build's own.
const char* testedProgram();

// While it lives, every write that would take a file of this process past `bytes` fails, as on
// a full disk; the process's file size limit binds root too. SIGXFSZ is ignored meanwhile, so
// the write reports the failure (EFBIG) instead of ending the process.
class FileSizeLimit {
public:
    explicit FileSizeLimit(unsigned long long bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool set() const { return mSet; }

private:
    unsigned long long mOldLimit = 0;
    void (*mOldHandler)(int) = nullptr;
    bool mKept = false;
    bool mSet = false;
};

// While it lives, a thread ends the whole test program (status 3, with a line naming `what`) when
// `ms` pass: a test of something that must not block fails instead of hanging.
class Watchdog {
public:
    Watchdog(int ms, std::string what);
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    struct State;
    std::unique_ptr<State> mState;
};

// Sets ZONELS_FILE_ANSWER to answer the next file dialog with `path`, also when the last answer
// was the same path (the hook restarts its count only for a new value).
void answerNextFileDialog(const std::string& path);

// Names that are no readable regular file, made in `dir` with the given extension: a pipe
// (FIFO), a folder, a link to nothing and a file nobody may read. Each with the reason
// Util::fileProblem gives. Root reads any file: then the unreadable one is to be read as the user
// "nobody" (`asOtherUser`: Unprivileged(file.asOtherUser) around each attempt). `missing` names the kinds that could not be made here,
// and why: a test that met them all but those ends with GTEST_SKIP() << missing.
struct SpecialFile {
    std::string path;
    std::string reason;
    bool asOtherUser = false;
};
struct SpecialFiles : std::vector<SpecialFile> {
    std::string missing;
};
SpecialFiles makeSpecialFiles(const TempDir& dir, const std::string& extension);

// While it lives, this process acts as the user "nobody" when `needed` and it runs as root (who
// reads and writes any file), so that a file it may not read or write is refused to it as to a
// user: the files and folders of such a test must be reachable for that user. failure() says why
// it could not act so (empty when it acts as needed).
class Unprivileged {
public:
    explicit Unprivileged(bool needed = true);
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;
    const std::string& failure() const { return mFailure; }

private:
    bool mSwitched = false;
    std::string mFailure;
};

}  // namespace zt
