#include "foundation/Platform.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUrl>

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace Platform {

namespace {

std::string envOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : fallback;
}

std::string withSlash(std::string s) {
    if (s.empty() || s.back() != '/') s += '/';
    return s;
}

}  // namespace

std::string homeFolder() {
    std::string home = envOr("HOME", "");
    if (home.empty()) {
        if (passwd* pw = getpwuid(getuid())) home = pw->pw_dir ? pw->pw_dir : "";
    }
    if (home.empty()) home = "/tmp";
    while (home.size() > 1 && home.back() == '/') home.pop_back();
    return home;
}

std::string documentsFolder() {
    QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!docs.isEmpty() && QFileInfo(docs).isDir()) return docs.toLocal8Bit().toStdString();
    return homeFolder();
}

std::string stateFolder() {
    std::string base = envOr("XDG_STATE_HOME", homeFolder() + "/.local/state");
    return withSlash(base) + "Zonels/";
}

std::string executablePath() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

std::string resourceFolder() {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::string exe = executablePath();
    if (!exe.empty()) {
        fs::path dir = fs::path(exe).parent_path();
        while (!dir.empty()) {
            if (fs::is_directory(dir / "resources", ec)) return withSlash(dir.string());
            if (dir == dir.root_path()) break;
            dir = dir.parent_path();
        }
    }
    for (const char* installed : {"/usr/local/share/zonels", "/usr/share/zonels"}) {
        if (fs::is_directory(fs::path(installed) / "resources", ec)) return withSlash(installed);
    }
    return {};
}

QSettings& preferencesStore() {
    // The native format on Linux is an INI file: $XDG_CONFIG_HOME/Zonels/Zonels.conf.
    static QSettings store(QSettings::NativeFormat, QSettings::UserScope, "Zonels", "Zonels");
    return store;
}

std::string userFullName() {
    if (passwd* pw = getpwuid(getuid())) {
        std::string gecos = pw->pw_gecos ? pw->pw_gecos : "";
        std::string name = gecos.substr(0, gecos.find(','));
        if (!name.empty()) return name;
        if (pw->pw_name) return pw->pw_name;
    }
    return envOr("USER", "");
}

std::string osDescription() {
    return QSysInfo::prettyProductName().toStdString();
}

bool openUrl(const std::string& url) {
    QString text = QString::fromUtf8(url.c_str());
    QUrl u = text.startsWith('/') ? QUrl::fromLocalFile(text) : QUrl(text);
    return QDesktopServices::openUrl(u);
}

bool revealFolder(const std::string& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromLocal8Bit(path.c_str())));
}

bool isActiveApp() {
    return qApp && QApplication::activeWindow() != nullptr;
}

bool autoAnswerEnabled() {
    return std::getenv("ZONELS_AUTO_ANSWER") != nullptr;
}

std::string autoAnswer() {
    std::string a = envOr("ZONELS_AUTO_ANSWER", "");
    for (auto& c : a) c = char(std::tolower((unsigned char)c));
    if (a == "yes" || a == "no" || a == "cancel") return a;
    return {};
}

bool fileAnswerEnabled() {
    return std::getenv("ZONELS_FILE_ANSWER") != nullptr;
}

std::string fileAnswers() {
    return envOr("ZONELS_FILE_ANSWER", "");
}

}  // namespace Platform
