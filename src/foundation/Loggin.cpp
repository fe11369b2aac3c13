#include "foundation/Loggin.h"

#include "foundation/Platform.h"
#include "foundation/Profiler.h"
#include "foundation/UtilPaths.h"

#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

// In the sanitizer builds, where the sanitizers' reports go.
extern "C" void __sanitizer_set_report_fd(void* fd) __attribute__((weak));

namespace {

// Outlives the logger: set by its destructor, checked by every late caller.
std::atomic<bool> gAllDone{false};

// How one of the standard outputs is written, chosen once by Loggin::guardStandardOutputs before
// the program has other threads or quit signal handlers, and read by them all. Every way takes
// what the output can take at once and drops the rest.
enum class OutputKind {
    // Not guarded yet: chosen on each write as for a description that cannot be opened anew.
    Unguarded,
    // A description of the output's own, opened non-blocking (a pipe, a terminal), or a file,
    // which never keeps a writer waiting for a reader.
    Own,
    Socket,  // sent to without waiting
    // A pipe that could not be opened anew (no /proc, a pipe of another user): its description
    // is shared, so it is never made non-blocking; each write goes into a pipe of the run's own
    // and is spliced on from there, which the kernel does without waiting.
    Spliced,
    // Nothing open there, or nothing that can be written without the risk of waiting (a terminal
    // that is neither this run's nor one it may open).
    None,
};
struct Output {
    int fd;
    OutputKind kind;
};
Output gOutputs[2] = {{STDOUT_FILENO, OutputKind::Unguarded}, {STDERR_FILENO, OutputKind::Unguarded}};
// Standard error as the run was given it, kept for the programs the run starts and for the
// sanitizers' reports; -1 where fd 2 is still that description.
int gGivenError = -1;

// SIGPIPE caught rather than ignored: a write to a closed pipe or socket then fails with EPIPE,
// and exec gives the programs the run starts the default back, which an ignored signal keeps.
void onBrokenPipe(int) {}

// A descriptor moved above standard error, so that it never takes the place of a closed one.
int aboveStandardError(int fd) {
    if (fd < 0 || fd > STDERR_FILENO) return fd;
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    ::close(fd);
    return moved;
}

// The way to write `fd`. With `reopen`, a pipe or terminal is opened anew, non-blocking, as a
// description of the run's own: O_NONBLOCK on the description the run was given would be set for
// everyone who shares it (the shell, the other programs of a pipeline).
Output chooseOutput(int fd, bool reopen) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) return {fd, OutputKind::None};
    // Opened anew, a file would be written from its start, not where the starter left it.
    if (S_ISREG(info.st_mode) || S_ISBLK(info.st_mode)) return {fd, OutputKind::Own};
    if (S_ISSOCK(info.st_mode)) return {fd, OutputKind::Socket};
    if (reopen) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        int own = aboveStandardError(::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        // A terminal of another user (the run's user changed by su or sudo) can still be opened
        // as the run's controlling terminal.
        if (own < 0 && S_ISCHR(info.st_mode) && ::isatty(fd)) {
            own = aboveStandardError(::open("/dev/tty", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat terminal {};
            if (own >= 0 && (::fstat(own, &terminal) != 0 || terminal.st_rdev != info.st_rdev)) {
                ::close(own);
                own = -1;
            }
        }
        if (own >= 0) return {own, OutputKind::Own};
    }
    return {fd, S_ISFIFO(info.st_mode) ? OutputKind::Spliced : OutputKind::None};
}

// Moves `size` bytes (at most PIPE_BUF) into the pipe `fd` without waiting and without changing
// its description: they go into an empty pipe of the run's own, as one buffer, and splice moves
// that buffer whole, or nothing where the pipe has no room. Async-signal-safe.
ssize_t spliceWithoutWaiting(int fd, const char* text, size_t size) {
    int through[2];
    if (::pipe2(through, O_CLOEXEC | O_NONBLOCK) != 0) return -1;
    ssize_t moved = -1;
    if (::write(through[1], text, size) == ssize_t(size))
        moved = ::splice(through[0], nullptr, fd, nullptr, size, SPLICE_F_NONBLOCK);
    const int code = errno;
    ::close(through[0]);
    ::close(through[1]);
    errno = code;
    return moved;
}

// Writes to one of the standard outputs without ever waiting: what a full or closed output
// cannot take at once is dropped, whole lines where it can be. Async-signal-safe.
void writeOutput(const Output& guarded, const char* text, size_t size) {
    const int savedErrno = errno;
    const Output out = guarded.kind == OutputKind::Unguarded ? chooseOutput(guarded.fd, false) : guarded;
    while (size > 0 && out.kind != OutputKind::None) {
        // At most PIPE_BUF bytes a write, ending after a line where one ends within them: a pipe
        // takes such a write whole or not at all, so what is dropped is whole lines.
        size_t part = std::min<size_t>(size, PIPE_BUF);
        if (part < size) {
            for (size_t end = part; end > 0; --end) {
                if (text[end - 1] == '\n') {
                    part = end;
                    break;
                }
            }
        }
        ssize_t written = -1;
        if (out.kind == OutputKind::Socket)
            written = ::send(out.fd, text, part, MSG_DONTWAIT | MSG_NOSIGNAL);
        else if (out.kind == OutputKind::Own)
            written = ::write(out.fd, text, part);
        else
            written = spliceWithoutWaiting(out.fd, text, part);
        if (written < 0 && errno == EINTR) continue;
        // Full (EAGAIN), closed (EPIPE) or failed: the rest is dropped.
        if (written <= 0) break;
        text += written;
        size -= size_t(written);
    }
    errno = savedErrno;
}

// The streams that stand in for the standard ones: every write reaches the output now or never,
// so stdio neither keeps nor tries again what was dropped.
ssize_t writeStandardStream(void* output, const char* text, size_t size) {
    writeOutput(*static_cast<const Output*>(output), text, size);
    return ssize_t(size);
}

// In a program the run starts (a child of fork, before its exec): standard error as the run was
// given it, blocking or not as its starter chose.
void giveBackStandardError() {
    if (gGivenError >= 0) ::dup2(gGivenError, STDERR_FILENO);
}

// Whether the sanitizers were told to write their reports somewhere else than standard error.
bool sanitizerReportsHaveAPath() {
    for (const char* options : {"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "MSAN_OPTIONS"}) {
        const char* value = std::getenv(options);
        if (value && std::strstr(value, "log_path")) return true;
    }
    return false;
}

constexpr size_t kMessageLimit = 16384;  // a message keeps at most 16,383 characters
// Room kept for the line that says how much of the in-memory log was dropped.
constexpr size_t kDropNoteRoom = 200;

// The run lock: an advisory lock (flock) a copy holds on the folder itself for as long as it uses
// it. Taking it writes nothing, so a full disk cannot keep a copy from holding it, and the kernel
// drops it when the process ends, however it ends. It is on the folder, not on a file in it, so
// that nobody can take it away from a running copy: a file can be deleted while its lock is held
// (the next copy then locks a new file of that name), a folder holding the copy's files cannot.
// A held lock is a living copy of this machine.

// A run lock taken, or none (-1).
class RunLock {
public:
    RunLock() = default;
    explicit RunLock(int fd) : mFd(fd) {}
    RunLock(RunLock&& other) noexcept : mFd(std::exchange(other.mFd, -1)) {}
    RunLock& operator=(RunLock&& other) noexcept {
        if (this != &other) {
            release();
            mFd = std::exchange(other.mFd, -1);
        }
        return *this;
    }
    ~RunLock() { release(); }
    bool held() const { return mFd >= 0; }
    int fd() const { return mFd; }
    void release() {
        if (mFd >= 0) ::close(mFd);  // closing the only descriptor drops the lock
        mFd = -1;
    }

private:
    int mFd = -1;
};

enum class RunLockState {
    Taken,        // this run holds it
    Held,         // a running copy holds it
    Unavailable,  // the folder cannot be opened, or its file system keeps no such locks
};

RunLockState takeRunLock(const std::string& dir, RunLock& out) {
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return RunLockState::Unavailable;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        out = RunLock(fd);
        return RunLockState::Taken;
    }
    const int code = errno;
    ::close(fd);
    return code == EWOULDBLOCK ? RunLockState::Held : RunLockState::Unavailable;
}

// The locks a run holds on one folder: the run lock and the written lock, which names the copy
// (its process, machine and program) for copies of other machines that share the folder.
struct FolderLocks {
    RunLock run;
    std::unique_ptr<QLockFile> written;  // none where no lock could be written
    bool any() const { return run.held() || written; }
};

// A folder as its disk knows it: one made anew at the same path (after this one was removed, or
// put somewhere else) is another. While this run holds the folder open (its run lock), the disk
// gives no other folder its number.
struct FolderIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    bool known = false;
};

FolderIdentity identityOf(const struct stat& info) {
    if (!S_ISDIR(info.st_mode)) return {};
    return {info.st_dev, info.st_ino, true};
}

struct InstanceFolder {
    std::string path;
    FolderLocks locks;
    FolderIdentity identity;  // the folder this run holds at path; unknown where none could be made
    std::string base;         // Platform::stateFolder() when path was chosen
    int number = 0;           // path's number under base: 1 for base itself
    // Other instances' folders this run has claimed, with their locks.
    std::vector<std::pair<std::string, FolderLocks>> claimed;
    // The folder that could not be made the last time this run's was made anew, and the system's
    // reason (errno); 0 once one is made.
    std::string unmade;
    int unmadeCode = 0;
};

std::string instanceFolderPath(const std::string& base, int n) {
    return n == 1 ? base : base + std::to_string(n) + "/";
}

// The numbers of the instance folders under base, in order: 1 for base itself, n for "n/".
std::vector<int> instanceFolderNumbers(const std::string& base) {
    std::vector<int> numbers{1};
    std::error_code ec;
    for (std::filesystem::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name.size() > 6 || name[0] == '0' ||
            !std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        const int n = std::stoi(name);
        if (n >= 2) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

std::unique_ptr<QLockFile> instanceLock(const std::string& dir) {
    auto lock = std::make_unique<QLockFile>(QString::fromLocal8Bit((dir + "zonels.lock").c_str()));
    // A lock is stale only when the copy that took it is gone.
    lock->setStaleLockTime(0);
    return lock;
}

InstanceFolder& instanceFolder() {
    static InstanceFolder folder;
    return folder;
}

// What a written lock says of the copy that wrote it, and which file said it.
struct LockOwner {
    bool named = false;  // the lock could be read and names a process
    qint64 pid = 0;
    QString host, program;
    std::uint64_t device = 0, inode = 0;
    std::int64_t modified = 0;  // nanoseconds
    bool operator==(const LockOwner&) const = default;
};

LockOwner readLockOwner(const QLockFile& lock) {
    LockOwner owner;
    owner.named = lock.getLockInfo(&owner.pid, &owner.host, &owner.program) && owner.pid > 0;
    struct stat info {};
    if (::stat(QFile::encodeName(lock.fileName()).constData(), &info) == 0) {
        owner.device = std::uint64_t(info.st_dev);
        owner.inode = std::uint64_t(info.st_ino);
        owner.modified = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }
    return owner;
}

// Whether the copy that wrote a lock still runs. With the folder's run lock in this run's hands,
// no copy of this machine uses the folder: every copy holds that lock from before it writes
// anything there until it ends, and nobody can take it from a running copy (it is on the folder
// itself). So a lock of this machine, or one that names nobody (a copy that died as it wrote
// it), is a dead copy's, even where its process id now names another running copy. Without the
// run lock, the lock is judged as QLockFile judges its stale locks: the process the lock names,
// on this machine, running the program that wrote it (a process id is used again after a
// restart); one that names no process counts as held. A lock of another machine counts as
// held.
bool lockOwnerLives(const LockOwner& owner, bool runLocked) {
    if (!owner.named) return !runLocked;
    if (!owner.host.isEmpty() && owner.host != QSysInfo::machineHostName()) return true;
    if (runLocked) return false;
    if (::kill(pid_t(owner.pid), 0) == -1 && errno == ESRCH) return false;
    std::error_code ec;
    if (!std::filesystem::exists("/proc/self/exe", ec)) return true;  // no way to tell further
    std::string running =
        std::filesystem::read_symlink("/proc/" + std::to_string(owner.pid) + "/exe", ec).string();
    // A process that has ended but was not yet collected, or one of another user: not the copy.
    if (ec) return false;
    const std::string deleted = " (deleted)";
    if (running.size() > deleted.size() && running.compare(running.size() - deleted.size(), deleted.size(), deleted) == 0)
        running.resize(running.size() - deleted.size());
    return owner.program.isEmpty() ||
           std::filesystem::path(running).filename().string() == QFileInfo(owner.program).fileName().toStdString();
}

enum class Claim {
    Locked,      // this run holds a lock on the folder
    Unlockable,  // no running copy holds it, but no lock can be taken there
    Held,        // a running copy's
};

// Takes the written lock, with the run lock taken or not. QLockFile replaces a lock whose copy is
// gone only where it can write a new one; on a full disk it reads that lock as held. Such a lock
// is removed here all the same (removing a file needs no room), so that the dead copy's folder,
// with its autosave and crash log, is this run's. The lock is read again just before it is
// removed: a copy that took the folder meanwhile has written a lock of its own.
Claim claimWrittenLock(QLockFile& lock, bool runLocked) {
    if (lock.tryLock(0)) return Claim::Locked;
    if (lock.error() != QLockFile::LockFailedError) return Claim::Unlockable;
    const LockOwner owner = readLockOwner(lock);
    if (lockOwnerLives(owner, runLocked)) return Claim::Held;
    if (!(readLockOwner(lock) == owner)) return Claim::Held;
    lock.removeStaleLockFile();
    if (lock.tryLock(0)) return Claim::Locked;
    // Still there: a copy that started meanwhile took it, or its owner still holds it open.
    if (lock.error() == QLockFile::LockFailedError) return Claim::Held;
    return Claim::Unlockable;
}

// Takes a folder: first its run lock, which a running copy of this machine holds whether or not
// its disk had room for anything, then its written lock.
Claim claimFolder(const std::string& dir, FolderLocks& locks) {
    RunLock run;
    const RunLockState state = takeRunLock(dir, run);
    if (state == RunLockState::Held) return Claim::Held;
    auto written = instanceLock(dir);
    const Claim claim = claimWrittenLock(*written, run.held());
    if (claim == Claim::Held) return Claim::Held;
    locks.run = std::move(run);
    if (claim == Claim::Locked) locks.written = std::move(written);
    return locks.any() ? Claim::Locked : Claim::Unlockable;
}

// Makes dir, number n under base, this run's folder, with the locks taken on it.
void holdFolder(InstanceFolder& folder, const std::string& base, int n, const std::string& dir, FolderLocks locks) {
    struct stat info {};
    const bool known = locks.run.held() ? ::fstat(locks.run.fd(), &info) == 0 : ::stat(dir.c_str(), &info) == 0;
    folder.path = dir;
    folder.locks = std::move(locks);
    folder.identity = known ? identityOf(info) : FolderIdentity{};
    folder.base = base;
    folder.number = n;
    folder.unmade.clear();
    folder.unmadeCode = 0;
}

enum class FolderState {
    Stands,   // the folder this run holds is at its path
    Gone,     // removed, put elsewhere, or another folder or a file in its place; or never made
    Unknown,  // the path cannot be looked at now (no permission to look, a disk error)
};

FolderState folderState(const InstanceFolder& folder) {
    struct stat info {};
    if (::stat(folder.path.c_str(), &info) != 0)
        return errno == ENOENT || errno == ENOTDIR ? FolderState::Gone : FolderState::Unknown;
    const FolderIdentity now = identityOf(info);
    const FolderIdentity& held = folder.identity;
    return held.known && now.known && now.device == held.device && now.inode == held.inode ? FolderState::Stands
                                                                                           : FolderState::Gone;
}

// Gives up the locks of a folder that is no longer at its path. The written lock is never
// unlocked: that deletes the file of its name, which may be another copy's lock by now. It stays
// open, unused, until the process ends.
void abandonLocks(FolderLocks& locks) {
    static auto* const kept = new std::vector<std::unique_ptr<QLockFile>>;
    if (locks.written) kept->push_back(std::move(locks.written));
    locks.run.release();
}

// A folder's path without its trailing slash, for the calls that make folders.
std::string withoutSlash(const std::string& dir) {
    return dir.size() > 1 && dir.back() == '/' ? dir.substr(0, dir.size() - 1) : dir;
}

// Makes the folder `dir` (no trailing slash) and those it is in, one at a time. 0 where they all
// stand; else the system's reason (errno), with `failed` the folder that could not be made (a
// file where a folder should be: ENOTDIR).
int makeFolders(const std::string& dir, std::string& failed) {
    std::filesystem::path at;
    for (const std::filesystem::path& part : std::filesystem::path(dir)) {
        at /= part;
        if (::mkdir(at.c_str(), 0777) != 0) {
            int code = errno;
            struct stat info {};
            if (code == EEXIST) code = ::stat(at.c_str(), &info) != 0 ? errno : S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
            if (code == 0) continue;
            failed = at.string();
            return code;
        }
    }
    return 0;
}

// Makes a folder for this run anew after its own went: at its own number while nothing is
// there, else at the first number where nothing is. A folder that exists is left alone, empty or
// not: a copy that started meanwhile may use it, or a dead copy's work may wait there for the
// next start's offer. False where no folder can be made (the disk refuses, or a file stands where
// the folders go).
bool takeFolderAnew(InstanceFolder& folder) {
    const std::string base = folder.base;
    enum class Try { Taken, Next, Refused };
    // Kept for the user: the folder the autosave could not go to, and why.
    auto refused = [&](const std::string& dir, int code) {
        folder.unmade = dir;
        folder.unmadeCode = code;
        return Try::Refused;
    };
    auto tryAt = [&](int n) {
        const std::string dir = instanceFolderPath(base, n);
        // The folders it goes in.
        const std::string above =
            n == 1 ? std::filesystem::path(withoutSlash(base)).parent_path().string() : withoutSlash(base);
        std::string failed;
        if (const int code = makeFolders(above, failed)) return refused(failed, code);
        if (::mkdir(withoutSlash(dir).c_str(), 0777) != 0)
            return errno == EEXIST ? Try::Next : refused(withoutSlash(dir), errno);
        FolderLocks locks;
        // A copy that starts at this moment may have taken it as soon as it was made.
        if (claimFolder(dir, locks) == Claim::Held) return Try::Next;
        holdFolder(folder, base, n, dir, std::move(locks));
        return Try::Taken;
    };
    const int own = folder.number;
    if (own >= 1) {
        const Try first = tryAt(own);
        if (first != Try::Next) return first == Try::Taken;
    }
    // Every number up to a free one is a folder that exists, so the count ends.
    for (int n = 1;; ++n) {
        if (n == own) continue;
        const Try at = tryAt(n);
        if (at != Try::Next) return at == Try::Taken;
    }
}

std::string readLines(const std::string& path, bool& ok) {
    std::ifstream in(path, std::ios::binary);
    ok = bool(in);
    std::string all, line;
    while (ok && std::getline(in, line)) {
        all += line;
        all += "\n";
    }
    return all;
}

}  // namespace

Loggin& Loggin::instance() {
    static Loggin logger(logDirectory(), true);
    return logger;
}

std::string Loggin::logDirectory() {
    InstanceFolder& folder = instanceFolder();
    if (!folder.path.empty()) return folder.path;
    const std::string base = Platform::stateFolder();
    std::error_code ec;
    // Every folder held is a running copy's, so the count ends.
    for (int n = 1;; ++n) {
        std::string dir = instanceFolderPath(base, n);
        std::filesystem::create_directories(dir, ec);
        FolderLocks locks;
        const Claim claim = claimFolder(dir, locks);
        if (claim == Claim::Held) continue;
        // A folder where no lock can be taken (a read-only disk, or one where the folder cannot
        // even be made) is this run's all the same: the next ones lie on the same disk.
        holdFolder(folder, base, n, dir, std::move(locks));
        return folder.path;
    }
}

std::string Loggin::keepFolder() {
    Loggin& log = instance();
    InstanceFolder& folder = instanceFolder();
    if (allDone() || folderState(folder) != FolderState::Gone) return folder.path;
    const std::string before = folder.path;
    abandonLocks(folder.locks);
    folder.identity = {};
    // Nowhere to go: the files written there fail, and their writers tell.
    if (!takeFolderAnew(folder)) return folder.path;
    log.moveTo(folder.path);
    log(LogLevel::Warn, "The folder %s is gone: this run's log, lock and autosave are in %s from now on\n",
        before.c_str(), folder.path.c_str());
    return folder.path;
}

int Loggin::folderNotMade(std::string& folder) {
    const InstanceFolder& held = instanceFolder();
    if (held.unmadeCode) folder = held.unmade;
    return held.unmadeCode;
}

std::vector<std::string> Loggin::claimIdleFolders(const std::string& fileName) {
    const std::string own = logDirectory();
    InstanceFolder& folder = instanceFolder();
    const std::string base = Platform::stateFolder();
    std::vector<std::string> found;
    std::error_code ec;
    for (int n : instanceFolderNumbers(base)) {
        const std::string dir = instanceFolderPath(base, n);
        if (dir == own || !std::filesystem::is_regular_file(dir + fileName, ec)) continue;
        const bool claimedBefore = std::any_of(folder.claimed.begin(), folder.claimed.end(),
                                               [&](const auto& c) { return c.first == dir; });
        if (claimedBefore) {
            found.push_back(dir);
            continue;
        }
        FolderLocks locks;
        if (claimFolder(dir, locks) == Claim::Held) continue;  // a running copy's
        folder.claimed.emplace_back(dir, std::move(locks));
        found.push_back(dir);
    }
    return found;
}

void Loggin::releaseFolder(const std::string& dir) {
    auto& claimed = instanceFolder().claimed;
    claimed.erase(std::remove_if(claimed.begin(), claimed.end(), [&](const auto& c) { return c.first == dir; }),
                  claimed.end());
}

void Loggin::guardStandardOutputs() {
    struct sigaction previous {};
    // A starter that ignores SIGPIPE passes that on to the programs this run starts.
    if (::sigaction(SIGPIPE, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN) {
        struct sigaction action {};
        action.sa_handler = onBrokenPipe;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGPIPE, &action, nullptr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    gOutputs[0] = chooseOutput(STDOUT_FILENO, true);
    gOutputs[1] = chooseOutput(STDERR_FILENO, true);
    // Standard error is also written straight to fd 2, not through `stderr`: by the sanitizers,
    // by glibc's and LLVM's last words, by libraries that keep their own stream. So fd 2 itself
    // becomes the run's own description. The programs the run starts get back the one the run
    // was given (Qt starts them with fork), as do the sanitizers: a report is written whole
    // where the output is read (a test run's pipe), as slowly as its reader reads.
    if (gOutputs[1].kind == OutputKind::Own && gOutputs[1].fd != STDERR_FILENO) {
        static bool handlerSet = false;
        gGivenError = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        if (gGivenError >= 0 && ::dup2(gOutputs[1].fd, STDERR_FILENO) == STDERR_FILENO) {
            if (!handlerSet) handlerSet = ::pthread_atfork(nullptr, nullptr, giveBackStandardError) == 0;
            if (__sanitizer_set_report_fd && !sanitizerReportsHaveAPath())
                __sanitizer_set_report_fd(reinterpret_cast<void*>(std::intptr_t(gGivenError)));
        } else if (gGivenError >= 0) {
            ::close(gGivenError);
            gGivenError = -1;
        }
    }
    cookie_io_functions_t functions{};
    functions.write = writeStandardStream;
    if (std::FILE* stream = ::fopencookie(&gOutputs[0], "w", functions)) {
        // Line by line, each within one atomic pipe write.
        std::setvbuf(stream, nullptr, _IOLBF, PIPE_BUF);
        stdout = stream;
    }
    if (std::FILE* stream = ::fopencookie(&gOutputs[1], "w", functions)) {
        // Unbuffered, as standard error always is: each call one write, a line whole where the
        // call writes it whole.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        stderr = stream;
    }
}

void Loggin::writeStandardOutput(const char* text, size_t size) { writeOutput(gOutputs[0], text, size); }

std::string Loggin::logFileName() { return logDirectory() + "zonels-log.txt"; }
std::string Loggin::crashFileName() { return logDirectory() + "zonels-lockfile"; }
std::string Loggin::crashLogName() { return logDirectory() + "zonels-crash-log.txt"; }

Loggin::Loggin(const std::string& directory, bool processLogger)
    : mDirectory(directory), mProcessLogger(processLogger) {
    const std::string lockPath = mDirectory + "zonels-lockfile";
    const std::string logPath = mDirectory + "zonels-log.txt";
    const std::string crashLogPath = mDirectory + "zonels-crash-log.txt";
    std::error_code ec;
    std::filesystem::create_directories(mDirectory, ec);

    // 1-2. A lock file left behind means the previous run ended uncleanly.
    {
        std::ifstream lock(lockPath, std::ios::binary);
        lockExisted = bool(lock);
        crashedInStartup = false;
        startupDone = false;
        if (lock) {
            crashedInStartup = true;
            std::string line;
            while (std::getline(lock, line)) {
                if (line == "startup complete") {
                    std::printf("We crashed, but after startup\n");
                    crashedInStartup = false;
                }
            }
            std::printf("Lockfile detected at %s!  zonels may have crashed\n", lockPath.c_str());
        }
    }

    // 3. Keep the previous run's log, and a copy of it as the crash log after an unclean end.
    bool previousOk = false;
    previousLog = readLines(logPath, previousOk);
    // Written whole or not at all. Where no copy can be written (a full disk), the previous log
    // itself becomes the crash log: a rename needs no room.
    if (previousOk && lockExisted && !Util::writeWholeFile(crashLogPath, previousLog) &&
        std::rename(logPath.c_str(), crashLogPath.c_str()) != 0)
        std::printf("can't keep the crash log at %s\n", crashLogPath.c_str());

    // 4. This run's log starts empty.
    std::remove(logPath.c_str());
    mLogFile = std::fopen(logPath.c_str(), "a");
    std::printf("Using log file %s\n", logPath.c_str());
    if (!mLogFile) std::printf("ahhh can't open logfile at %s\n", logPath.c_str());

    // 5. The lock file exists for as long as this run does.
    std::ofstream lockOut(lockPath, std::ios::binary | std::ios::trunc);
    lockOut << kLockNotice;
}

void Loggin::moveTo(const std::string& directory) {
    std::lock_guard<std::mutex> guard(mMutex);
    if (mLogFile) std::fclose(mLogFile);
    mDirectory = directory;
    mLogFile = std::fopen((mDirectory + "zonels-log.txt").c_str(), "a");
    // The run's log so far, as far as the in-memory copy keeps it.
    if (mLogFile && !mMemoryOnly) {
        std::fwrite(sessionLog.data(), 1, sessionLog.size(), mLogFile);
        std::fflush(mLogFile);
    }
    std::ofstream lock(mDirectory + "zonels-lockfile", std::ios::binary | std::ios::trunc);
    lock << kLockNotice;
    if (startupDone) lock << "\nstartup complete\n";
}

Loggin::~Loggin() {
    if (mLogFile) std::fclose(mLogFile);
    mLogFile = nullptr;
    // The process's folder may have gone under the run: the files of its names are then another
    // copy's, or nobody's.
    const bool ownFolder = !mProcessLogger || folderState(instanceFolder()) == FolderState::Stands;
    const std::string lockPath = mDirectory + "zonels-lockfile";
    if (ownFolder) {
        std::printf("deleting lock file at %s\n", lockPath.c_str());
        int result = std::remove(lockPath.c_str()) == 0 ? 0 : -1;
        std::printf("lockfile removal:  %i\n", result);
    } else {
        std::printf("not deleting %s: the folder is no longer this run's\n", lockPath.c_str());
    }
    std::fflush(stdout);
    if (mProcessLogger) {
        gAllDone.store(true);
        // The lock file is gone before the folder is free for the next copy.
        FolderLocks& locks = instanceFolder().locks;
        if (!ownFolder)
            abandonLocks(locks);
        else if (locks.written)
            locks.written->unlock();
        locks.run.release();
    }
    std::string().swap(previousLog);
    std::string().swap(sessionLog);
}

bool Loggin::allDone() { return gAllDone.load(); }

float Loggin::getCurrentTime() { return quickprof::Profiler::processSeconds(); }

std::string Loggin::linePrefix(float seconds, const char* label) {
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "[%4.4f %10s]  ", double(seconds), label);
    return prefix;
}

void Loggin::operator()(int flags, const char* format, ...) {
    if ((mProcessLogger && gAllDone.load()) || (flags & LogLevel::Off)) return;
    const char* label = "INFO";
    bool echo = (flags & LogLevel::Echo) != 0;
    if (flags & LogLevel::Warn) {
        label = "WARN";
        echo = true;
    }
    if (flags & LogLevel::Error) {
        label = "ERROR";
        echo = true;
    }
    const float seconds = getCurrentTime();

    // Only stdio and string work happens under the lock, so nothing here can log re-entrantly.
    std::lock_guard<std::mutex> guard(mMutex);
    char message[kMessageLimit];
    va_list args;
    va_start(args, format);
    std::vsnprintf(message, sizeof message, format, args);
    va_end(args);
    // The line is put together in place (no temporary strings): the fuzz targets log many
    // lines per input.
    char prefix[96];
    std::snprintf(prefix, sizeof prefix, "[%4.4f %10s]  ", double(seconds), label);
    if (mMemoryOnly) {
        // Neither the file nor standard output.
    } else if (mLogFile) {
        std::fputs(prefix, mLogFile);
        std::fputs(message, mLogFile);
        std::fflush(mLogFile);
    } else if (!mToldNoLogFile) {
        // Said once: a program without its log file logs many lines a second.
        mToldNoLogFile = true;
        std::printf("no log file\n");
        std::fflush(stdout);
    }
    // After the file: the file keeps every line, while standard output drops what a full or
    // closed output cannot take.
    if (echo && !mMemoryOnly) {
        std::fputs(message, stdout);
        std::fflush(stdout);
    }
    sessionLog += prefix;
    sessionLog += message;
    if (sessionLog.size() > mSessionLogLimit) trimSessionLog(seconds);
}

// Drops the oldest whole lines, leaving room below the cap so that a long run trims once per
// eighth of the cap rather than on every call. The previous drop line, when the copy still
// starts with it, is replaced by one with the new totals.
void Loggin::trimSessionLog(float seconds) {
    size_t start = 0;
    if (!mDropNote.empty() && sessionLog.compare(0, mDropNote.size(), mDropNote) == 0) start = mDropNote.size();
    const size_t room = mSessionLogLimit > kDropNoteRoom ? mSessionLogLimit - kDropNoteRoom : 0;
    const size_t keep = room - room / 8;
    size_t cut = sessionLog.size() - std::min(keep, sessionLog.size());
    if (cut < start) cut = start;
    // Cut after a line end, so that the copy keeps whole lines only.
    if (cut > start && sessionLog[cut - 1] != '\n') {
        const size_t end = sessionLog.find('\n', cut);
        cut = end == std::string::npos ? sessionLog.size() : end + 1;
    }
    mDroppedBytes += cut - start;
    mDroppedLines += size_t(std::count(sessionLog.begin() + std::ptrdiff_t(start), sessionLog.begin() + std::ptrdiff_t(cut), '\n'));
    char note[kDropNoteRoom];
    std::snprintf(note, sizeof note, "Logger:  the oldest %zu bytes (%zu lines) of this run's log are dropped here\n",
                  mDroppedBytes, mDroppedLines);
    mDropNote = linePrefix(seconds, "INFO") + note;
    sessionLog.replace(0, cut, mDropNote);
}

void Loggin::setSessionLogLimit(size_t bytes) {
    std::lock_guard<std::mutex> guard(mMutex);
    mSessionLogLimit = bytes;
}

void Loggin::clearSessionLog() {
    std::lock_guard<std::mutex> guard(mMutex);
    sessionLog.clear();
    mDropNote.clear();
    mDroppedBytes = 0;
    mDroppedLines = 0;
}

void Loggin::setMemoryOnly(bool memoryOnly) {
    std::lock_guard<std::mutex> guard(mMutex);
    mMemoryOnly = memoryOnly;
}

void Loggin::startupComplete() {
    if (startupDone) return;
    (*this)(LogLevel::Echo, "Logger:  Startup complete\n");
    startupDone = true;
    std::ofstream lock(mDirectory + "zonels-lockfile", std::ios::binary | std::ios::app);
    lock << "\nstartup complete\n";
}

bool Loggin::findInCrashLog(std::string text) {
    if (!lockExisted) return false;
    return previousLog.find(text) != std::string::npos;
}
