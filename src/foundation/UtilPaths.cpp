#include "foundation/UtilPaths.h"

#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/UtilStrings.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QSaveFile>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <new>

namespace Util {

namespace {

QString q(const std::string& s) { return QString::fromLocal8Bit(s.c_str()); }
std::string local(const QString& s) { return s.toLocal8Bit().toStdString(); }

size_t lastSeparator(const std::string& path) { return path.find_last_of("/\\"); }

}  // namespace

std::string resourcesDirectory() { return Platform::resourceFolder(); }

std::string getDefaultSaveDir() { return Platform::documentsFolder(); }

std::string getDirectoryForFile(std::string path) {
    size_t first = path.find_first_of("/\\");
    if (first != 0 && first != 2) {
        Loggin::instance()(LogLevel::Warn, "GetDirectoryForFile can only handle absolute paths for now\n");
        return {};
    }
    return path.substr(0, lastSeparator(path));
}

std::string getFileSansDirectory(std::string path) {
    size_t last = lastSeparator(path);
    if (last == std::string::npos || last + 1 >= path.size()) return path;
    return path.substr(last + 1);
}

std::string getFileExtension(std::string path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    return path.substr(dot + 1);
}

std::string changeExtension(std::string path, std::string extension) {
    if (!extension.empty() && extension[0] == '.') extension.erase(0, 1);
    size_t dot = path.rfind('.');
    if (dot != std::string::npos) path.erase(dot);
    if (!extension.empty()) path += "." + extension;
    return path;
}

std::string relativePathForFile(std::string file, std::string directory) {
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

bool fileExists(std::string path) {
    std::ifstream in(path, std::ios::binary);
    return bool(in);
}

int64_t getFileModTime(std::string path) {
    QFileInfo info(q(path));
    if (!info.exists()) return 0;
    return info.lastModified().toMSecsSinceEpoch();
}

bool weCanUseFile(std::string path) {
    if (!fileExists(path)) return false;
    std::string name = getFileSansDirectory(path);
    if (name.find('.') == std::string::npos) return false;
    std::string ext = getFileExtension(path);
    std::printf("file extension is %s\n", ext.c_str());
    for (const char* usable : {"znl", "png", "jpg", "jpeg", "zsp", "svg", "psd", "gif"})
        if (CICompare(ext, usable)) return true;
    return false;
}

std::string imageFiles() { return "Image files (*.png *.jpg *.jpeg *.bmp *.gif *.psd);;All files (*)"; }

}  // namespace Util

namespace Util {

// The flush comes before the commit: a write the device only buffered can still fail there (a
// full disk), and commit() would put the cut-off file in place of the old one all the same.
bool writeWholeFile(const std::string& path, const std::string& text) {
    if (path.empty()) return false;
    QSaveFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (file.write(text.data(), qint64(text.size())) != qint64(text.size()) || !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

bool readUpTo(QIODevice& device, int64_t most, QByteArray& out) {
    if (most <= 0) return true;
    const qsizetype start = out.size();
    try {
        out.resize(start + qsizetype(most));
    } catch (const std::bad_alloc&) {
        out.truncate(start);
        return false;
    }
    qint64 done = 0;
    while (done < most) {
        const qint64 n = device.read(out.data() + start + done, most - done);
        if (n <= 0) break;
        done += n;
    }
    out.truncate(start + qsizetype(done));
    return true;
}

ReadResult readAll(QIODevice& device, QByteArray& out, int64_t limit) {
    const qsizetype start = out.size();
    if (!device.isSequential()) {
        const qint64 known = std::max<qint64>(device.size() - device.pos(), 0);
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
        if (!readUpTo(device, std::min<qint64>(kPiece, limit - before), out)) {
            out.truncate(start);
            return ReadResult::OutOfMemory;
        }
        if (out.size() == before) return ReadResult::Read;
    }
}

}  // namespace Util
