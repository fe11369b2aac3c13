/*
 * Gives the tests their temporary folders, child processes, log queries and guards that change the
 * state of the whole process for a while. A child writes its output into a TempDir of its own, and
 * wait() reads it back once the child has ended; runProcess does both steps in one call. The
 * guards undo in their destructors what their constructors did, so their scope marks how long the
 * change lasts. User ids, environment, signal handlers and file size limit belong to the process,
 * so a change to them reaches its other threads too.
 */
#include "support/TestUtil.h"

#include "foundation/Loggin.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <pwd.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zt {

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "zonels-test-XXXXXX").string();
    // mkdtemp overwrites the six X characters in place, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    mPath = buffer.data();
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(mPath, ec);
}

std::string TempDir::file(const std::string& name) const { return mPath + "/" + name; }

std::string readFile(const std::string& path) {
    // A file that cannot be opened reads as an empty string, which lets waitForFileContaining poll
    // for a file that does not exist yet.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

std::map<std::string, std::string> isolatedEnvironment(const std::string& root) {
    std::error_code ec;
    for (const char* sub : {"home", "config", "state", "cache"}) std::filesystem::create_directories(root + "/" + sub, ec);
    return {{"HOME", root + "/home"},
            {"XDG_CONFIG_HOME", root + "/config"},
            {"XDG_STATE_HOME", root + "/state"},
            {"XDG_CACHE_HOME", root + "/cache"}};
}

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
    std::map<std::string, std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        std::string entry = *e;
        size_t eq = entry.find('=');
        // Splits at the first '=' only, so "A=b=c" gives the name A and the value "b=c".
        if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    for (const auto& [k, v] : env) merged[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : merged) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    // These pointers lead into envStrings, which must not grow or change from here until the
    // spawn; hence the list is complete before the first pointer is taken. argStrings and argv
    // follow the same rule.
    for (auto& s : envStrings) envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argStrings{program};
    argStrings.insert(argStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    const std::string outPath = mOutput.file("out"), errPath = mOutput.file("err");

    // posix_spawn, not fork: a sanitized test process maps a large shadow memory, and a fork copies
    // its page tables and makes every later write of the test a copy-on-write fault. The black-box
    // tests start a helper (xdotool, xprop) many times a second while they wait.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With /dev/null as its input, a child that reads gets end of file at once instead of waiting
    // on the terminal of the test run.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // posix_spawn does not search PATH, so `program` has to be a path to the executable.
    if (posix_spawn(&mPid, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        // An id of -1 makes kill(), wait() and the destructor leave the process alone; passed on
        // to ::kill, -1 would address every process this user may signal.
        mPid = -1;
        mNotStarted = true;
    }
    posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
    // A child nobody waited for is killed and reaped here, before mOutput, destroyed after this
    // body, removes the folder it writes to.
    if (!mDone && mPid > 0) {
        ::kill(mPid, SIGKILL);
        int status = 0;
        waitpid(mPid, &status, 0);
    }
}

void ChildProcess::kill(int signal) {
    // Once wait() has reaped the child, the system may give its id to another process, so no
    // signal is sent after that.
    if (mPid > 0 && !mDone) ::kill(mPid, signal);
}

ProcessResult ChildProcess::wait(int timeoutMs) {
    ProcessResult result;
    if (mNotStarted) result.exitCode = 127;  // as a shell reports a program it could not run
    if (mPid <= 0) return result;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int status = 0;
    for (;;) {
        // WNOHANG returns 0 while the child runs. The deadline is tested after this call, so a
        // child that has already ended is reported as such even with a timeout of 0.
        pid_t r = waitpid(mPid, &status, WNOHANG);
        if (r == mPid) break;
        if (r < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() > deadline) {
            result.timedOut = true;
            ::kill(mPid, SIGKILL);
            // SIGKILL cannot be caught, so this blocking wait ends soon; it also fills `status`
            // for the lines below.
            waitpid(mPid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    mDone = true;
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
    // The child may have exited by itself between the last poll and the kill; a timeout still
    // reports -1. Otherwise `signal` holds SIGKILL.
    if (result.timedOut) result.exitCode = -1;
    result.out = readFile(mOutput.file("out"));
    result.err = readFile(mOutput.file("err"));
    return result;
}

ProcessResult runProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::map<std::string, std::string>& env, int timeoutMs) {
    ChildProcess child(program, args, env);
    return child.wait(timeoutMs);
}

const TempDir& processFolders() {
    // Made at the first call and removed when the program exits normally.
    static TempDir dir;
    return dir;
}

bool isolateProcessFolders() {
    for (const auto& [name, value] : isolatedEnvironment(processFolders().path()))
        setenv(name.c_str(), value.c_str(), 1);
    return true;
}

size_t logMark() { return Loggin::instance().sessionLog.size(); }

std::string logSince(size_t mark) {
    const std::string& log = Loggin::instance().sessionLog;
    // A mark at or past the end, as when nothing was logged since, gives an empty string; substr
    // would throw for a mark beyond the end.
    return mark < log.size() ? log.substr(mark) : std::string();
}

int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    // The search resumes behind each match: "aa" in "aaaa" is found at 0 and 2, which counts 2,
    // not 3.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

int alertsSince(size_t mark) { return countOf(logSince(mark), "ALERT: "); }

const char* testedProgram() {
    // Chosen once, at the first call, so later changes of the variable have no effect and the
    // returned pointer stays valid. A variable set to nothing counts as unset.
    static const std::string program = [] {
        const char* chosen = std::getenv("ZONELS_TESTED_PROGRAM");
        return std::string(chosen && *chosen ? chosen : ZONELS_BUILT_EXECUTABLE);
    }();
    return program.c_str();
}

bool waitForFileContaining(const std::string& path, const std::string& text, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        if (readFile(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Shared by the owner and the watching thread; `mutex` guards `finished`.
struct Watchdog::State {
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::thread thread;
};

Watchdog::Watchdog(int ms, std::string what) : mState(new State) {
    // The thread holds a plain pointer to the state, which stays valid because the destructor
    // joins the thread before mState is freed.
    mState->thread = std::thread([state = mState.get(), ms, what = std::move(what)] {
        std::unique_lock<std::mutex> lock(state->mutex);
        // The predicate covers a `finished` set before the wait began as well as spurious wakeups;
        // wait_for returns false only when the time ran out with `finished` still false.
        if (state->done.wait_for(lock, std::chrono::milliseconds(ms), [state] { return state->finished; })) return;
        std::fprintf(stderr, "WATCHDOG: %s did not end within %d ms\n", what.c_str(), ms);
        std::fflush(stderr);
        // _Exit runs no destructors or exit handlers, which might themselves block on whatever
        // hangs. Temporary folders are therefore left behind.
        std::_Exit(3);
    });
}

Watchdog::~Watchdog() {
    {
        // Setting the flag under the lock keeps the change from falling between the thread's test
        // of it and its sleep, where the notification would be lost and the join would last until
        // the timeout.
        std::lock_guard<std::mutex> lock(mState->mutex);
        mState->finished = true;
    }
    mState->done.notify_all();
    mState->thread.join();
}

void answerNextFileDialog(const std::string& path) {
    // A value ending in a newline holds the same one answer; alternating makes every value new.
    static bool newline = false;
    newline = !newline;
    setenv("ZONELS_FILE_ANSWER", (path + (newline ? "\n" : "")).c_str(), 1);
}

namespace {

// The ids root had before it acted as nobody.
gid_t gRootGid = 0;

// Acts as the user "nobody" (real and effective ids, so that access() answers for it too), or
// as root again; root stays the saved id, which allows the way back. False when it cannot.
bool actAsNobody(bool nobody, std::string* whyNot = nullptr) {
    // On the way back the user comes first, since only root may then set the group ids freely.
    if (!nobody) {
        // Stuck as nobody, no test could go on.
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(gRootGid, gRootGid, gRootGid) != 0) std::abort();
        ::prctl(PR_SET_DUMPABLE, 1);  // a change of user makes the process undumpable (no sanitizer report)
        return true;
    }
    const passwd* user = ::getpwnam("nobody");
    if (!user) {
        if (whyNot) *whyNot = "the tests run as root and there is no user \"nobody\" to act as";
        return false;
    }
    gRootGid = ::getegid();
    // The group goes first: once the effective user is no longer root, the process may not switch
    // to a foreign group. The last argument keeps root as the saved id.
    if (::setresgid(user->pw_gid, user->pw_gid, gRootGid) != 0 || ::setresuid(user->pw_uid, user->pw_uid, 0) != 0) {
        if (whyNot)
            *whyNot = std::string("the tests run as root and cannot act as the user \"nobody\": ") +
                      std::strerror(errno);
        ::setresgid(gRootGid, gRootGid, gRootGid);
        return false;
    }
    return true;
}

}  // namespace

SpecialFiles makeSpecialFiles(const TempDir& dir, const std::string& extension) {
    SpecialFiles files;
    const auto missing = [&](const std::string& what) {
        files.missing += (files.missing.empty() ? "" : "; ") + what;
    };
    const std::string fifo = dir.file("pipe." + extension);
    if (::mkfifo(fifo.c_str(), 0644) == 0)
        files.push_back({fifo, "it is a pipe (FIFO), not a regular file"});
    else
        missing(std::string("no pipe (FIFO) case: mkfifo failed: ") + std::strerror(errno));
    const std::string folder = dir.file("folder." + extension);
    std::filesystem::create_directory(folder);
    files.push_back({folder, "it is a folder, not a file"});
    const std::string link = dir.file("dangling." + extension);
    std::filesystem::create_symlink(dir.file("nothing-here"), link);
    files.push_back({link, "it is a link to a file that doesn't exist"});
    const std::string locked = dir.file("locked." + extension);
    // Written before its mode becomes 0, after which an ordinary user could not open it.
    writeFile(locked, "no reader");
    ::chmod(locked.c_str(), 0);
    // An ordinary user is refused by mode 0 even as the owner, so no change of user is needed.
    if (::geteuid() != 0) {
        files.push_back({locked, "you don't have permission to read it"});
        return files;
    }
    std::string whyNot;
    // A trial switch, undone at once, shows whether the case can be run here before it is offered.
    if (!actAsNobody(true, &whyNot)) {
        missing("no unreadable-file case: " + whyNot);
        return files;
    }
    actAsNobody(false);
    // The other user reaches the file through the folder.
    ::chmod(dir.path().c_str(), 0711);
    // mkdtemp made the folder with mode 0700; 0711 lets others pass through to a name they know
    // without listing the folder.
    files.push_back({locked, "you don't have permission to read it", true});
    return files;
}

Unprivileged::Unprivileged(bool needed) {
    if (!needed || ::geteuid() != 0) return;
    // On failure mSwitched stays false, so the destructor changes nothing, and mFailure holds the
    // reason.
    mSwitched = actAsNobody(true, &mFailure);
}

Unprivileged::~Unprivileged() {
    if (mSwitched) actAsNobody(false);
}

FileSizeLimit::FileSizeLimit(unsigned long long bytes) {
    rlimit old{};
    mKept = getrlimit(RLIMIT_FSIZE, &old) == 0;
    mOldLimit = old.rlim_cur;
    // Ignored before the limit drops, so that no write in between can end the process.
    mOldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = old;
    // Only the soft limit is lowered. The hard one stays, which lets a process without root's
    // rights raise the soft limit again later.
    limit.rlim_cur = rlim_t(bytes);
    mSet = mKept && setrlimit(RLIMIT_FSIZE, &limit) == 0;
}

FileSizeLimit::~FileSizeLimit() {
    if (mKept) {
        rlimit limit{};
        getrlimit(RLIMIT_FSIZE, &limit);
        limit.rlim_cur = rlim_t(mOldLimit);
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    // Restored last, when the old limit is back, for the same reason as the order in the
    // constructor.
    std::signal(SIGXFSZ, mOldHandler);
}

}  // namespace zt
