/*
 * Splits and builds path names, decides whether a path may be read, and moves whole files between
 * disk and memory. The readability checks meet in fileProblem, which answers with a reason or an
 * empty string; fileExists, weCanUseFile and usableFileOrAlert rest on that answer, and
 * openRegularFile asks it before checking the opened descriptor again. Reading goes through
 * readAll, which picks a strategy by the kind of device and leaves the filling of the buffer to
 * readUpTo. Writing goes through a save file that replaces the old one at commit. The functions
 * here keep no state of their own between calls.
 */
#include "foundation/UtilPaths.h"

#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilStrings.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Util {

namespace {

QString q(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
std::string local(const QString& s) { return s.toLocal8Bit().toStdString(); }

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

// The reason a file of this kind is refused; empty for a regular file.
std::string kindProblem(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "it is a folder, not a file";
    if (S_ISFIFO(mode)) return "it is a pipe (FIFO), not a regular file";
    if (S_ISSOCK(mode)) return "it is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "it is a device, not a regular file";
    return "it is not a regular file";
}

// The reason an open or stat of the path failed with this error.
std::string errorProblem(const std::string& path, int error) {
    if (error == ENOENT) {
        // stat follows links, so a link whose target is gone also fails with ENOENT; lstat looks
        // at the link itself and tells the two cases apart.
        struct stat link;
        if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) return "it is a link to a file that doesn't exist";
        return kFileMissing;
    }
    if (error == EACCES) return "you don't have permission to read it";
    if (error == ENOTDIR) return "a part of its path is not a folder";
    return std::strerror(error);
}

}  // namespace

std::string resourcesDirectory() { return Platform::resourceFolder(); }

std::string getDefaultSaveDir() { return Platform::documentsFolder(); }

std::string getDirectoryForFile(std::string path) {
    // The place of the first separator decides: index 0 as in "/home/a.png", or 2 as in
    // "C:/a.png". A bare name gives npos and is refused with an empty result. The directory comes
    // back without its last separator, here "/home".
    size_t first = path.find_first_of("/\\");
    if (first != 0 && first != 2) {
        Loggin::instance()(LogLevel::Warn, "GetDirectoryForFile can only handle absolute paths for now\n");
        return {};
    }
    return path.substr(0, lastSeparator(path));
}

std::string getFileSansDirectory(std::string path) {
    size_t last = lastSeparator(path);
    // A path that ends in a separator has no name after it and comes back whole: "/tmp/" stays
    // "/tmp/".
    if (last == std::string::npos || last + 1 >= path.size()) return path;
    return path.substr(last + 1);
}

std::string getFileExtension(std::string path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    return path.substr(dot + 1);
}

std::string changeExtension(std::string path, std::string extension) {
    // The extension may come with or without its dot: "a.png" with "jpg" or ".jpg" gives "a.jpg".
    // An empty one just takes the old extension off.
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.erase(dot);
    if (!extension.empty()) path += "." + extension;
    return path;
}

std::string relativePathForFile(std::string file, std::string directory) {
    // The result climbs with ".." where needed: "/a/b/c.png" seen from "/a/d" is "../b/c.png".
    return local(QDir(q(directory)).relativeFilePath(q(file)));
}

std::vector<std::string> listDir(std::string directory) {
    std::vector<std::string> names;
    QDir dir(q(directory));
    if (!dir.exists()) return names;
    const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& e : entries) names.push_back(local(e));
    return names;
}

bool fileExists(std::string path) { return fileProblem(path).empty(); }

std::string fileProblem(const std::string& path) {
    if (path.empty()) return "it has no name";
    struct stat info;
    // Links are followed, so the kind and the permission judged are those of the target. The kind
    // is tested before the permission, so an unreadable folder is still reported as a folder.
    if (::stat(path.c_str(), &info) != 0) return errorProblem(path, errno);
    if (std::string kind = kindProblem(info.st_mode); !kind.empty()) return kind;
    if (::access(path.c_str(), R_OK) != 0) return errorProblem(path, errno);
    return {};
}

bool openRegularFile(QFile& file, const std::string& path, std::string* why) {
    auto refuse = [&](std::string reason) {
        if (why) *why = std::move(reason);
        return false;
    };
    // Checked before opening, so a pipe or a device is never opened at all.
    if (std::string problem = fileProblem(path); !problem.empty()) return refuse(problem);
    // O_NONBLOCK keeps the open from waiting for a pipe's other end, O_NOCTTY keeps a terminal
    // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs
    // started later.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return refuse(errorProblem(path, errno));
    struct stat info;
    // fstat describes what was really opened, whatever the path names by now.
    std::string problem = ::fstat(fd, &info) != 0 ? errorProblem(path, errno) : kindProblem(info.st_mode);
    // Reads of a regular file never wait; the descriptor goes back to ordinary reads.
    if (problem.empty() && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
        problem = errorProblem(path, errno);
    // The name stays with the file: readers that pick a format by the suffix still see it.
    if (problem.empty()) file.setFileName(q(path));
    // With AutoCloseHandle the QFile owns the descriptor once this open succeeds, and closes it.
    if (problem.empty() && !file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle))
        problem = file.errorString().toStdString();
    if (!problem.empty()) {
        // Until the QFile has taken the descriptor it is still ours, and would leak if not closed
        // here.
        if (!file.isOpen()) ::close(fd);
        return refuse(problem);
    }
    return true;
}

std::string cannotOpenText(const std::string& path, const std::string& why) {
    return "Zonels can't open " + path + ":  " + why + ".";
}

bool usableFileOrAlert(const std::string& path) {
    const std::string problem = fileProblem(path);
    if (problem.empty()) return true;
    Loggin::instance()(LogLevel::Warn, "Refusing %s: %s\n", path.c_str(), problem.c_str());
    showAlert(cannotOpenText(path, problem));
    return false;
}

int64_t getFileModTime(std::string path) {
    QFileInfo info(q(path));
    // 0 stands for a file that isn't there; otherwise the time is in milliseconds since the epoch.
    if (!info.exists()) return 0;
    return info.lastModified().toMSecsSinceEpoch();
}

bool weCanUseFile(std::string path) { return fileExists(path) && hasUsableExtension(path); }

bool hasUsableExtension(const std::string& path) {
    std::string name = getFileSansDirectory(path);
    if (name.find('.') == std::string::npos) return false;
    std::string ext = getFileExtension(path);
    std::printf("file extension is %s\n", ext.c_str());
    for (const char* usable : {"znl", "png", "jpg", "jpeg", "zsp", "svg", "psd", "gif"})
        if (CICompare(ext, usable)) return true;
    return false;
}

std::string filterExtension(const std::string& filter) {
    const auto wordCharacter = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    // The first pattern with a word after "*." wins: in "PNG Image (*.png)" the star is at 11, the
    // word runs from 13 to the bracket at 16, giving "png". "*.*" has an empty word, so the search
    // moves on. A word ends at its next dot, so "*.tar.gz" gives "tar".
    for (std::size_t star = filter.find("*."); star != std::string::npos; star = filter.find("*.", star + 1)) {
        std::size_t end = star + 2;
        while (end < filter.size() && wordCharacter(filter[end])) ++end;
        if (end > star + 2) return filter.substr(star + 2, end - star - 2);
    }
    return {};
}

std::string withoutTrailingSpace(const std::string& name) {
    QString text = q(name);
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace()) --end;
    // A name with nothing to drop is returned as the same bytes, without the round trip through
    // QString.
    return end == text.size() ? name : local(text.left(end));
}

std::string savedFileName(const std::string& answer, const std::string& extension, bool always) {
    const std::string path = withoutTrailingSpace(answer);
    if (path.empty() || extension.empty()) return path;
    // A folder is opened by the dialog, never saved to.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return path;
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.find('.') == std::string::npos) return path + "." + extension;
    if (name.back() == '.') return path + extension;
    const std::string ending = "." + extension;
    // The length is compared first because the start of substr would wrap round for a name shorter
    // than the ending, such as "a.b" against ".jpeg".
    const bool ends = name.size() >= ending.size() && CICompare(name.substr(name.size() - ending.size()), ending);
    // With extension "png", "art.v2" becomes "art.v2.png" when always is set and stays as it is
    // otherwise; "art.PNG" is kept either way.
    return always && !ends ? path + ending : path;
}

std::string imageFiles() { return "Image files (*.png *.jpg *.jpeg *.bmp *.gif *.psd);;All files (*)"; }

}  // namespace Util

namespace Util {

std::string writeErrorText(const QFileDevice& file, int code) {
    std::string reason = file.errorString().toStdString();
    if (code != 0 && (reason.empty() || reason == "Unknown error")) reason = std::strerror(code);
    return reason;
}

// The flush comes before the commit: a write the device only buffered can still fail there (a
// full disk), and commit() would put the cut-off file in place of the old one all the same.
bool writeWholeFile(const std::string& path, const std::string& text, int* error) {
    int code = 0;
    // A caller that passes no pointer gets a local one, so the steps below can store the error
    // without testing for null.
    if (!error) error = &code;
    *error = 0;
    if (path.empty()) return false;
    QSaveFile file(QString::fromStdString(path));
    // errno is cleared before each step, so a failure that sets no number reports 0 and not a
    // leftover from an earlier call.
    errno = 0;
    if (!file.open(QIODevice::WriteOnly)) {
        *error = errno;
        return false;
    }
    errno = 0;
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush()) {
        *error = errno;
        // Marks the save file as abandoned, so the partial text is discarded and the old file
        // stays.
        file.cancelWriting();
        return false;
    }
    errno = 0;
    if (file.commit()) return true;
    *error = errno;
    return false;
}

bool readUpTo(QIODevice& device, int64_t most, QByteArray& out) {
    if (most <= 0) return true;
    const qsizetype start = out.size();
    try {
        // The buffer grows by the full amount first and is read into directly, then cut back:
        // asking for 100 bytes from a device that has 60 leaves 60 added.
        out.resize(start + qsizetype(most));
    } catch (const std::bad_alloc&) {
        out.truncate(start);
        return false;
    }
    qint64 done = 0;
    while (done < most) {
        const qint64 n = device.read(out.data() + start + done, most - done);
        // A read may give fewer bytes than asked, hence the loop. The end of the device (0) and a
        // read error (negative) both stop it, and what came so far is kept with a true result.
        if (n <= 0) break;
        done += n;
    }
    out.truncate(start + qsizetype(done));
    return true;
}

ReadResult readAll(QIODevice& device, QByteArray& out, int64_t limit) {
    const qsizetype start = out.size();
    if (!device.isSequential()) {
        // The size may have dropped below the position, so the difference is held at 0 or more.
        const qint64 known = std::max<qint64>(device.size() - device.pos(), 0);
        // The limit counts what out already holds and is tested before memory is taken: with a
        // limit of 10 and 4 bytes held, 5 more are read but 6 are TooLarge.
        if (start + known >= limit) return ReadResult::TooLarge;
        return readUpTo(device, known, out) ? ReadResult::Read : ReadResult::OutOfMemory;
    }
    // Memory is taken a piece at a time, as the bytes come.
    constexpr qint64 kPiece = qint64(1) << 20;
    for (;;) {
        const qsizetype before = out.size();
        if (before >= limit) {
            out.truncate(start);
            return ReadResult::TooLarge;
        }
        // A piece never reaches past the limit. With a limit of 10 and an empty out, a device of 9
        // bytes is asked for 10, then for 1 more, which adds nothing and ends in Read; one that
        // gives 10 hits the limit on the next round and is dropped as TooLarge.
        if (!readUpTo(device, std::min<qint64>(kPiece, limit - before), out)) {
            out.truncate(start);
            return ReadResult::OutOfMemory;
        }
        if (out.size() == before) return ReadResult::Read;
    }
}

}  // namespace Util
