#include "foundation/Prefs.h"

#include "foundation/Platform.h"
#include "foundation/Settings.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilPaths.h"

#include <QSettings>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace {

using Field = std::variant<bool Prefs::*, int Prefs::*, char Prefs::*, std::string Prefs::*>;

struct Entry {
    const char* key;
    Field field;
};

// Every preference but the recent files, in record order.
const Entry kEntries[] = {
    {"HQGlow", &Prefs::hqGlow},
    {"UseNativeColorPicker", &Prefs::useNativeColorPicker},
    {"DynamicZoom", &Prefs::dynamicZoom},
    {"CheckForUpdates", &Prefs::checkForUpdates},
    {"ShowTipsAtStartup", &Prefs::showTipsAtStartup},
    {"HQLinePreview", &Prefs::hqLinePreview},
    {"PreviewAA", &Prefs::previewAA},
    {"ScrollToZoom", &Prefs::scrollToZoom},
    {"LightUpGrid", &Prefs::lightUpGrid},
    {"NoFBO", &Prefs::noFBO},
    {"CurrentStartupTip", &Prefs::currentStartupTip},
    {"LastZNLDir", &Prefs::lastZNLDir},
    {"LaunchCount", &Prefs::launchCount},
    {"LastVersion", &Prefs::lastVersion},
    {"LastBuild", &Prefs::lastBuild},
    {"RenderOptionsX", &Prefs::renderOptionsX},
    {"RenderOptionsY", &Prefs::renderOptionsY},
    {"ShaderCrashDetected2", &Prefs::shaderCrashDetected2},
    {"OutlineToolKey", &Prefs::outlineToolKey},
    {"ToggleGridKey", &Prefs::toggleGridKey},
    {"FillToolKey", &Prefs::fillToolKey},
    {"ForegroundColor", &Prefs::foregroundColor},
    {"BackgroundColor", &Prefs::backgroundColor},
    {"TabletMode", &Prefs::tabletMode},
    {"VersionSkipped", &Prefs::versionSkipped},
    {"AllowTurboMode", &Prefs::allowTurboMode},
    {"TextureCols", &Prefs::textureCols},
    {"TextureRows", &Prefs::textureRows},
    {"ExpOn", &Prefs::expOn},
    {"ExpUnlocked", &Prefs::expUnlocked},
    {"PublicBetaVersionChecking", &Prefs::publicBetaVersionChecking},
};

QString utf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

QString recentKey(int index) {
    char key[16];
    std::snprintf(key, sizeof key, "Recent%02i", index);
    return QString::fromLatin1(key);
}

// A stored scalar as text: what an INI file holds after a restart, and what a value written by
// this run turns into. Lists, byte arrays and other types give nothing.
std::optional<QString> storedText(QSettings& store, const QString& key) {
    if (!store.contains(key)) return std::nullopt;
    QVariant value = store.value(key);
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return value.toString().trimmed();
    default:
        return std::nullopt;
    }
}

std::optional<bool> readBool(QSettings& store, const QString& key) {
    std::optional<QString> text = storedText(store, key);
    if (!text) return std::nullopt;
    if (text->compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || *text == QLatin1String("1")) return true;
    if (text->compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || *text == QLatin1String("0")) return false;
    return std::nullopt;
}

std::optional<long long> readInteger(QSettings& store, const QString& key) {
    std::optional<QString> text = storedText(store, key);
    if (!text) return std::nullopt;
    bool ok = false;
    long long value = text->toLongLong(&ok, 10);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<int> readInt(QSettings& store, const QString& key) {
    std::optional<long long> value = readInteger(store, key);
    if (!value) return std::nullopt;
    if (*value > INT_MAX) return INT_MAX;
    if (*value < INT_MIN) return INT_MIN;
    return int(*value);
}

// Characters are stored as their code; a number that is no character code counts as absent.
std::optional<char> readChar(QSettings& store, const QString& key) {
    std::optional<long long> value = readInteger(store, key);
    if (!value || *value < CHAR_MIN || *value > CHAR_MAX) return std::nullopt;
    return char(*value);
}

std::optional<std::string> readString(QSettings& store, const QString& key) {
    if (!store.contains(key)) return std::nullopt;
    QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString().toUtf8().toStdString();
}

constexpr int kRecent = Prefs::kRecentFileCount;

// The recent files live in the store under "Recent%02i" alone, newest first, where every build
// reads them. Every copy of the program takes the stored list before it changes it and stores
// the change at once, so the list is in the order the files were used, whichever copy used them,
// and a Clear holds for every copy. Nothing else is kept: the order of the list is the only time.

// Copies every stored entry into the list; an absent entry leaves its place as it was.
void loadRecentFiles(QSettings& store, std::string (&files)[kRecent]) {
    for (int i = 0; i < kRecent; ++i)
        if (std::optional<std::string> path = readString(store, recentKey(i))) files[i] = std::move(*path);
}

// Times kept beside the paths ("RecentTime%02i") by other builds are removed: they would
// disagree with the order of the list.
void storeRecentFiles(QSettings& store, const std::string (&files)[kRecent]) {
    char key[24];
    for (int i = 0; i < kRecent; ++i) {
        store.setValue(recentKey(i), utf8(files[i]));
        std::snprintf(key, sizeof key, "RecentTime%02i", i);
        store.remove(QString::fromLatin1(key));
    }
}

}  // namespace

Prefs& Prefs::instance() {
    static Prefs prefs;
    return prefs;
}

void Prefs::setDefaults() {
    hqGlow = false;
    useNativeColorPicker = true;
    dynamicZoom = true;
    checkForUpdates = true;
    previewAA = true;
    scrollToZoom = false;
    lastZNLDir = Util::getDefaultSaveDir();
    launchCount = 0;
    lastVersion = 10000;
    lastBuild = 1428;
    renderOptionsX = 20;
    renderOptionsY = 200;
    shaderCrashDetected2 = false;
    tabletMode = 0;
    versionSkipped = 0;
    expOn = false;
    expUnlocked = false;
    publicBetaVersionChecking = false;
    for (std::string& file : recentFiles) file.clear();

    Settings& settings = Settings::instance();
    for (const Entry& entry : kEntries) {
        std::visit([&](auto member) { settings.getValue(entry.key, this->*member); }, entry.field);
    }
}

void Prefs::read() {
    QSettings& store = Platform::preferencesStore();
    store.sync();
    for (const Entry& entry : kEntries) {
        const QString key = QString::fromUtf8(entry.key);
        std::visit(
            [&](auto member) {
                using T = std::remove_reference_t<decltype(this->*member)>;
                std::optional<T> value;
                if constexpr (std::is_same_v<T, bool>) value = readBool(store, key);
                else if constexpr (std::is_same_v<T, int>) value = readInt(store, key);
                else if constexpr (std::is_same_v<T, char>) value = readChar(store, key);
                else value = readString(store, key);
                if (value) this->*member = *value;
            },
            entry.field);
    }
    loadRecentFiles(store, recentFiles);
    hqLinePreview = true;
    if (renderOptionsY < 0) renderOptionsY = 0;
}

void Prefs::write() {
    QSettings& store = Platform::preferencesStore();
    // Another instance may have counted its own run since this one read the count: the larger
    // count is kept, so that no run goes uncounted and a person's first launch stays the first.
    store.sync();
    if (std::optional<int> counted = readInt(store, QStringLiteral("LaunchCount")))
        launchCount = std::max(launchCount, *counted);
    for (const Entry& entry : kEntries) {
        const QString key = QString::fromUtf8(entry.key);
        std::visit(
            [&](auto member) {
                const auto& value = this->*member;
                using T = std::remove_cv_t<std::remove_reference_t<decltype(value)>>;
                if constexpr (std::is_same_v<T, bool>) store.setValue(key, value);
                else if constexpr (std::is_same_v<T, int>) store.setValue(key, value);
                else if constexpr (std::is_same_v<T, char>) store.setValue(key, int(value));
                else store.setValue(key, utf8(value));
            },
            entry.field);
    }
    // The recent files are stored where they change, by whichever copy changes them: a write
    // takes the stored list and adds only the entries the store lacks.
    loadRecentFiles(store, recentFiles);
    for (int i = 0; i < kRecentFileCount; ++i)
        if (!store.contains(recentKey(i))) store.setValue(recentKey(i), utf8(recentFiles[i]));
    store.sync();
}

void Prefs::readRecentFiles() {
    QSettings& store = Platform::preferencesStore();
    store.sync();
    loadRecentFiles(store, recentFiles);
}

void Prefs::setCallback() {
    if (renderOptionsY < 0) renderOptionsY = 0;
    write();
    Util::redrawMainViewport(true, false);
}

void Prefs::addRecentFile(std::string path) {
    if (path.empty()) return;
    readRecentFiles();
    if (path == recentFiles[0]) return;
    int start = kRecentFileCount - 1;
    for (int i = 0; i < kRecentFileCount; ++i) {
        if (recentFiles[i] == path) {
            start = i;
            break;
        }
    }
    std::printf("starting from %i\n", start);
    for (int i = start; i > 0; --i) recentFiles[i] = std::move(recentFiles[i - 1]);
    recentFiles[0] = std::move(path);
    storeRecentFiles(Platform::preferencesStore(), recentFiles);
    Util::recentFilesChanged();
    write();
}

void Prefs::clearRecentFiles() {
    for (std::string& file : recentFiles) file.clear();
    storeRecentFiles(Platform::preferencesStore(), recentFiles);
    Util::recentFilesChanged();
    write();
}
