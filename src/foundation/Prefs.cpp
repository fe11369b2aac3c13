#include "foundation/Prefs.h"

#include "foundation/Platform.h"
#include "foundation/Settings.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilPaths.h"

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QVariant>

#include <algorithm>
#include <charconv>
#include <climits>
#include <map>
#include <cstdio>
#include <optional>
#include <type_traits>
#include <variant>
#include <vector>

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

// Beside each recent file under "Recent%02i" (where every build keeps the list, newest first),
// "RecentTime%02i" holds "MILLISECONDS PATH": when it was added or opened last. A time counts
// only for the path it names: a build that keeps no times moves the paths without them.
QString recentTimeKey(int index) {
    char key[24];
    std::snprintf(key, sizeof key, "RecentTime%02i", index);
    return QString::fromLatin1(key);
}

QString recentTimeText(const std::string& path, long long time) {
    if (path.empty()) return {};
    return QString::number(time) + QLatin1Char(' ') + utf8(path);
}

// The stored time of the path at the index; 0 when it has none.
long long storedRecentTime(QSettings& store, int index, const std::string& path) {
    const std::optional<std::string> text = readString(store, recentTimeKey(index));
    if (path.empty() || !text) return 0;
    const std::size_t space = text->find(' ');
    if (space == std::string::npos || text->compare(space + 1, std::string::npos, path) != 0) return 0;
    long long time = 0;
    const auto [end, error] = std::from_chars(text->data(), text->data() + space, time);
    if (error != std::errc() || end != text->data() + space || time < 0) return 0;
    return time;
}

// The list is newest first, whoever wrote it: an entry is at least as new as the one after it,
// which gives an entry without a time of its own one, if only the oldest there is (1). So every
// entry this build stores has a time: an entry without one was stored by a build that keeps none.
void orderRecentTimes(const std::string (&paths)[kRecent], long long (&times)[kRecent]) {
    long long after = 1;
    for (int i = kRecent - 1; i >= 0; --i) {
        if (paths[i].empty()) continue;
        times[i] = std::max(times[i], after);
        after = times[i];
    }
}

int indexOf(const std::string (&list)[kRecent], const std::string& path) {
    const auto at = std::find(std::begin(list), std::end(list), path);
    return at == std::end(list) ? -1 : int(at - std::begin(list));
}

// What an instance knows of the list beyond its own: the list as it last read or wrote it, when
// that was, and the files it removed with their times then.
struct RecentFilesSeen {
    const std::string (&paths)[kRecent];
    long long at;
    const std::map<std::string, long long>& removed;
};

// Merges the stored list into this instance's (`mine`, newest first): the newest ten of this
// instance's files and those another instance added or opened since this one looked, newest
// first; a file opened in both counts as opened last. What this instance removed stays removed
// unless another instance opened it again since.
void mergeRecentFiles(QSettings& store, std::string (&mine)[kRecent], long long (&mineTimes)[kRecent],
                      const RecentFilesSeen& seen) {
    std::string stored[kRecent];
    long long storedTimes[kRecent] = {};
    bool timed[kRecent] = {};
    for (int i = 0; i < kRecent; ++i) {
        stored[i] = readString(store, recentKey(i)).value_or(std::string());
        if (indexOf(stored, stored[i]) < i) stored[i].clear();  // a name stored twice counts once
        storedTimes[i] = storedRecentTime(store, i, stored[i]);
        timed[i] = storedTimes[i] > 0;
    }
    orderRecentTimes(stored, storedTimes);

    struct Entry {
        std::string path;
        long long time;
    };
    std::vector<Entry> merged;
    for (int i = 0; i < kRecent; ++i) {
        if (mine[i].empty() || indexOf(mine, mine[i]) < i) continue;
        const int there = indexOf(stored, mine[i]);
        merged.push_back({mine[i], there < 0 ? mineTimes[i] : std::max(mineTimes[i], storedTimes[there])});
    }
    for (int i = 0; i < kRecent; ++i) {
        if (stored[i].empty() || indexOf(mine, stored[i]) >= 0) continue;
        // Unseen and without a time: a build that keeps none added it after this one looked.
        const bool unseen = indexOf(seen.paths, stored[i]) < 0;
        const long long time = unseen && !timed[i] ? std::max(storedTimes[i], seen.at + 1) : storedTimes[i];
        const auto removed = seen.removed.find(stored[i]);
        if (removed != seen.removed.end() && time <= removed->second) continue;
        merged.push_back({stored[i], time});
    }
    // Equal times keep this instance's files first, each list in its own order.
    std::stable_sort(merged.begin(), merged.end(), [](const Entry& a, const Entry& b) { return a.time > b.time; });
    for (int i = 0; i < kRecent; ++i) {
        const bool kept = std::size_t(i) < merged.size();
        mine[i] = kept ? merged[std::size_t(i)].path : std::string();
        mineTimes[i] = kept ? merged[std::size_t(i)].time : 0;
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
    std::fill(std::begin(mRecentFileTimes), std::end(mRecentFileTimes), 0);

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
    for (int i = 0; i < kRecentFileCount; ++i) {
        if (std::optional<std::string> path = readString(store, recentKey(i))) recentFiles[i] = *path;
        mRecentFileTimes[i] = storedRecentTime(store, i, recentFiles[i]);
    }
    orderRecentTimes(recentFiles, mRecentFileTimes);
    rememberRecentFiles();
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
    mergeRecentFiles(store, recentFiles, mRecentFileTimes, {mRecentFilesSeen, mRecentFilesSeenAt, mRecentFilesRemoved});
    for (int i = 0; i < kRecentFileCount; ++i) {
        store.setValue(recentKey(i), utf8(recentFiles[i]));
        store.setValue(recentTimeKey(i), recentTimeText(recentFiles[i], mRecentFileTimes[i]));
    }
    rememberRecentFiles();
    store.sync();
}

void Prefs::rememberRecentFiles() {
    std::copy(std::begin(recentFiles), std::end(recentFiles), std::begin(mRecentFilesSeen));
    mRecentFilesSeenAt = QDateTime::currentMSecsSinceEpoch();
}

void Prefs::setCallback() {
    if (renderOptionsY < 0) renderOptionsY = 0;
    write();
    Util::redrawMainViewport(true, false);
}

void Prefs::addRecentFile(std::string path) {
    if (path.empty() || path == recentFiles[0]) return;
    int start = kRecentFileCount - 1;
    for (int i = 0; i < kRecentFileCount; ++i) {
        if (recentFiles[i] == path) {
            start = i;
            break;
        }
    }
    std::printf("starting from %i\n", start);
    // Never older than the entry it goes before, should the clock have been set back.
    const long long now = std::max(QDateTime::currentMSecsSinceEpoch(), mRecentFileTimes[0]);
    if (start == kRecentFileCount - 1 && !recentFiles[start].empty() && recentFiles[start] != path)
        mRecentFilesRemoved[recentFiles[start]] = mRecentFileTimes[start];
    for (int i = start; i > 0; --i) {
        recentFiles[i] = std::move(recentFiles[i - 1]);
        mRecentFileTimes[i] = mRecentFileTimes[i - 1];
    }
    recentFiles[0] = std::move(path);
    mRecentFileTimes[0] = now;
    Util::recentFilesChanged();
    write();
}

void Prefs::clearRecentFiles() {
    for (int i = 0; i < kRecentFileCount; ++i) {
        if (!recentFiles[i].empty()) mRecentFilesRemoved[recentFiles[i]] = mRecentFileTimes[i];
        recentFiles[i].clear();
        mRecentFileTimes[i] = 0;
    }
    Util::recentFilesChanged();
    write();
}
