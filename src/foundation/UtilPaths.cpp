#include "foundation/UtilPaths.h"

#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/UtilStrings.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <fstream>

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

}  // namespace Util
