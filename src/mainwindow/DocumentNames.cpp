/*
 * Cuts names and extensions out of path strings by searching for separators and dots, without
 * looking at the disk.
 */
#include "mainwindow/DocumentNames.h"

namespace DocumentNames {

namespace {

std::size_t nameStart(const std::string& path) {
    std::size_t slash = path.rfind('/');
    // A backslash separates folders only in a path that has no forward slash.
    if (slash == std::string::npos) slash = path.rfind('\\');
    return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

std::string extensionOf(const std::string& path) {
    const std::size_t start = nameStart(path);
    const std::size_t dot = path.rfind('.');
    // The last dot lies in a folder name, as in "/a.b/notes".
    if (dot == std::string::npos || dot < start) return {};
    return path.substr(dot + 1);
}

QString documentTitle(const std::string& path) {
    const std::size_t start = nameStart(path);
    const std::size_t dot = path.rfind('.');
    if (start == 0 || dot == std::string::npos) return QString::fromStdString(path);
    // "/a.b/notes" gives "notes"; "/a/x.tar.gz" gives "x.tar", as just the last dot cuts.
    const std::string name = dot < start ? path.substr(start) : path.substr(start, dot - start);
    return QString::fromStdString(name);
}

bool isShapeFile(const std::string& path) {
    const QString ext = QString::fromStdString(extensionOf(path));
    return ext.compare("zsp", Qt::CaseInsensitive) == 0 || ext.compare("svg", Qt::CaseInsensitive) == 0;
}

}  // namespace DocumentNames
