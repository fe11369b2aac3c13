#pragma once
// The recent files in the preferences store, for tests of two copies of the program on one store.
#include "foundation/Platform.h"
#include "foundation/Prefs.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QSettings>
#include <QString>

#include <cstdio>
#include <string>
#include <vector>

namespace recent {

using Paths = std::vector<std::string>;

// The recent files under the keys every build reads and writes.
inline Paths stored() {
    Paths list;
    for (int i = 0; i < Prefs::kRecentFileCount; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Recent%02i", i);
        list.push_back(Platform::preferencesStore().value(key).toString().toStdString());
    }
    return list;
}

// A copy's list of recent files.
inline Paths of(const Prefs& prefs) { return Paths(prefs.recentFiles, prefs.recentFiles + Prefs::kRecentFileCount); }

// Adds a recent file as opening or saving a document does; its line on standard output is not
// shown.
inline void opened(Prefs& prefs, const std::string& path) {
    ::testing::internal::CaptureStdout();
    prefs.addRecentFile(path);
    ::testing::internal::GetCapturedStdout();
}

// What a build that keeps a time beside each path stores when it opens a file with its clock a
// day ahead: the list under "Recent%02i", newest first, and "MILLISECONDS PATH" under
// "RecentTime%02i".
inline void storeOpenedAhead(const std::string& path) {
    QSettings& store = Platform::preferencesStore();
    store.sync();
    Paths list = stored();
    list.insert(list.begin(), path);
    const qint64 ahead = QDateTime::currentMSecsSinceEpoch() + 24 * 3600 * 1000;
    for (int i = 0; i < Prefs::kRecentFileCount; ++i) {
        char key[24];
        std::snprintf(key, sizeof key, "Recent%02i", i);
        store.setValue(key, QString::fromStdString(list[std::size_t(i)]));
        std::snprintf(key, sizeof key, "RecentTime%02i", i);
        store.setValue(key, QString::number(ahead - i) + " " + QString::fromStdString(list[std::size_t(i)]));
    }
    store.sync();
}

}  // namespace recent
