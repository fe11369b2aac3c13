#pragma once
// The process-wide log: one file per run in the log folder, an in-memory copy of this run's
// lines, and crash detection through a lock file that exists only while the program runs.
// The in-memory copy keeps the newest lines, up to kSessionLogLimit bytes; the file keeps all.

#include <cstddef>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace LogLevel {
constexpr int Off = 1;    // write nothing at all
constexpr int Info = 2;   // label "INFO"
constexpr int Echo = 4;   // also write the message to standard output
constexpr int Warn = 8;   // label "WARN", echoed
constexpr int Error = 16; // label "ERROR", echoed
}  // namespace LogLevel

class Loggin {
public:
    static Loggin& instance();

    // A logger over the given folder (with trailing slash). The process-wide one uses
    // logDirectory(); tests make their own over temporary folders.
    explicit Loggin(const std::string& directory, bool processLogger = false);
    ~Loggin();
    Loggin(const Loggin&) = delete;
    Loggin& operator=(const Loggin&) = delete;

    void operator()(int flags, const char* format, ...) __attribute__((format(printf, 3, 4)));

    // The log folder (created with its parents on first use), with a trailing slash. A second
    // running instance gets a folder of its own ("2/", "3/", ...) so that runs never share a log,
    // lock file or autosave, full disk or not: a copy holds an advisory lock on the folder itself
    // for the whole run, which needs no room on the disk and which deleting the folder's files
    // cannot take away, beside the written lock "zonels.lock". A folder whose copy is gone
    // (killed, crashed) is taken over with its autosave and crash log, also where no new lock can
    // be written there (a full disk).
    static std::string logDirectory();
    // The log folder, made anew when the run's own went from under it (removed, or a file put in
    // its place): at the same path while nothing is there, else at the first free number, with
    // its locks, its lock file and the run's log. So a copy that starts later takes another
    // folder, and nothing this run writes or deletes by name is another copy's. Where no folder
    // can be made it stays the folder it was, and writing there fails.
    static std::string keepFolder();
    // Where keepFolder could not make the run's folder anew: the system's reason (errno), with
    // `folder` the folder that could not be made (the run's own, or one it is in); for ENOTDIR
    // that is the file (or anything but a folder) standing in its place. 0 while the run has its
    // folder.
    static int folderNotMade(std::string& folder);
    // The other instances' folders that hold a file of this name and whose locks no running copy
    // holds: this run takes their locks, so that no copy starting meanwhile uses them, and keeps
    // them until releaseFolder.
    static std::vector<std::string> claimIdleFolders(const std::string& fileName);
    static void releaseFolder(const std::string& dir);
    // Makes standard output and standard error ones that can neither end nor hold the program;
    // called first thing in main, before anything is written there. A closed output no longer
    // ends the process (SIGPIPE is caught, so the write fails instead; programs the run starts
    // get the default back with exec). Everything written through `stdout` goes to
    // writeStandardOutput, and `stderr` the same way. Where standard error is a pipe or a
    // terminal the run can open anew, fd 2 itself becomes that description of the run's own, so
    // that what writes there straight drops alike what the output cannot take at once; programs
    // the run starts with fork, and the sanitizers' reports, keep the one the run was given.
    static void guardStandardOutputs();
    // Writes to standard output without ever waiting: what a full or closed output cannot take
    // at once is dropped, whole lines where it can be. Async-signal-safe.
    static void writeStandardOutput(const char* text, std::size_t size);

    static std::string logFileName();
    static std::string crashFileName();
    static std::string crashLogName();

    void startupComplete();
    bool findInCrashLog(std::string text);
    static bool allDone();
    static float getCurrentTime();

    // The prefix of a log line: "[%4.4f %10s]  ".
    static std::string linePrefix(float seconds, const char* label);

    // The in-memory copy's cap. Past it, the oldest whole lines are dropped and the copy begins
    // with one line saying how many bytes and lines are gone so far ("Logger:  ... dropped ...").
    static constexpr std::size_t kSessionLogLimit = std::size_t(8) << 20;
    void setSessionLogLimit(std::size_t bytes);
    // Empties the in-memory copy and forgets what was dropped from it.
    void clearSessionLog();
    // Lines go to the in-memory copy only: not to the log file, nothing to standard output. The
    // fuzz targets read thousands of inputs a second and must not fill a disk or a terminal.
    void setMemoryOnly(bool memoryOnly);

    bool lockExisted = false;
    bool crashedInStartup = false;
    bool startupDone = false;
    std::string previousLog;
    std::string sessionLog;

    static constexpr const char* kLockNotice =
        "This file is to help Zonels detect app crashes.\n  It will be deleted when the program exits.";

private:
    void trimSessionLog(float seconds);
    // The log file and the lock file go on in the folder `directory`.
    void moveTo(const std::string& directory);

    std::string mDirectory;
    std::FILE* mLogFile = nullptr;
    std::mutex mMutex;
    bool mProcessLogger = false;
    bool mMemoryOnly = false;
    bool mToldNoLogFile = false;
    std::size_t mSessionLogLimit = kSessionLogLimit;
    std::string mDropNote;  // the line at the start of sessionLog after a drop
    std::size_t mDroppedBytes = 0;
    std::size_t mDroppedLines = 0;
};
