#include "foundation/Prefs.h"

#include "foundation/Platform.h"
#include "foundation/Settings.h"
#include "foundation/UtilPaths.h"
#include "foundation/recent_files.h"
#include "support/ChildCase.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QSettings>
#include <QStringList>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The preferences store and the singletons live as long as the process, so the whole program
// runs in a home of its own: set before anything asks Qt for a folder. A child started by the
// round-trip test keeps its parent's home (named by kChildOutput).
constexpr const char* kChildOutput = "ZONELS_PREFS_CHILD_OUT";
// The file a child opens as another copy of the program would.
constexpr const char* kChildOpens = "ZONELS_PREFS_CHILD_OPENS";

struct IsolatedHome {
    zt::TempDir dir;
    IsolatedHome() {
        if (std::getenv(kChildOutput)) return;
        for (const auto& [name, value] : zt::isolatedEnvironment(dir.path())) setenv(name.c_str(), value.c_str(), 1);
    }
};
const IsolatedHome gHome;

const std::string kShippedDefaults = std::string(ZONELS_SOURCE_DIR) + "/resources/defaults.txt";

std::string confFilePath() { return std::string(std::getenv("XDG_CONFIG_HOME")) + "/Zonels/Zonels.conf"; }

class PrefsTest : public ::testing::Test {
protected:
    void SetUp() override {
        store().clear();
        store().sync();
        useSettings(kShippedDefaults);
    }
    static QSettings& store() { return Platform::preferencesStore(); }
    void useSettings(const std::string& path) {
        ::testing::internal::CaptureStdout();
        Settings::load(path);
        ::testing::internal::GetCapturedStdout();
    }
    void useSettingsText(const std::string& text) {
        zt::writeFile(settingsFile, text);
        useSettings(settingsFile);
    }
    // A first run's start-up: defaults, the settings file, then the store.
    void start(Prefs& prefs) {
        prefs.setDefaults();
        prefs.read();
    }
    zt::TempDir dir;
    std::string settingsFile = dir.file("defaults.txt");
};

TEST_F(PrefsTest, FirstRunValues) {
    Prefs prefs;
    start(prefs);
    EXPECT_TRUE(prefs.checkForUpdates);
    EXPECT_EQ(prefs.renderOptionsX, 20);
    EXPECT_EQ(prefs.renderOptionsY, 200);
    EXPECT_EQ(prefs.lastVersion, 10000);
    EXPECT_EQ(prefs.lastBuild, 1428);
    EXPECT_TRUE(prefs.hqLinePreview);
    EXPECT_TRUE(prefs.useNativeColorPicker);
    EXPECT_TRUE(prefs.dynamicZoom);
    EXPECT_TRUE(prefs.previewAA);
    EXPECT_FALSE(prefs.hqGlow);
    EXPECT_FALSE(prefs.expOn);
    EXPECT_EQ(prefs.launchCount, 0);
    EXPECT_EQ(prefs.fillToolKey, 'G');
    EXPECT_EQ(prefs.toggleGridKey, 'O');
    const std::string home = std::getenv("HOME");
    EXPECT_EQ(prefs.lastZNLDir, Util::getDefaultSaveDir());
    EXPECT_TRUE(prefs.lastZNLDir == home || prefs.lastZNLDir == home + "/Documents") << prefs.lastZNLDir;
    for (const std::string& file : prefs.recentFiles) EXPECT_EQ(file, "");
}

TEST_F(PrefsTest, BuiltInDefaultsHoldWithoutASettingsFile) {
    useSettingsText("unrelated = 1\n");
    Prefs prefs;
    prefs.recentFiles[3] = "stale";
    start(prefs);
    EXPECT_TRUE(prefs.checkForUpdates);
    EXPECT_EQ(prefs.renderOptionsX, 20);
    EXPECT_EQ(prefs.renderOptionsY, 200);
    EXPECT_EQ(prefs.lastVersion, 10000);
    EXPECT_EQ(prefs.lastZNLDir, Util::getDefaultSaveDir());
    EXPECT_TRUE(prefs.hqLinePreview);
    EXPECT_EQ(prefs.recentFiles[3], "");
    // Fields without a built-in default stay as the process started them.
    EXPECT_FALSE(prefs.showTipsAtStartup);
    EXPECT_EQ(prefs.fillToolKey, 0);
    EXPECT_EQ(prefs.textureCols, 0);
}

TEST_F(PrefsTest, WriteStoresEveryKeyWithItsType) {
    Prefs prefs;
    start(prefs);
    prefs.write();
    const std::string conf = zt::readFile(confFilePath());
    for (const char* line : {"CheckForUpdates=true", "RenderOptionsX=20", "RenderOptionsY=200", "LastVersion=10000",
                             "HQLinePreview=true", "FillToolKey=71", "ToggleGridKey=79", "OutlineToolKey=83",
                             "ExpOn=false", "ForegroundColor=000000ff"}) {
        EXPECT_NE(conf.find(std::string("\n") + line + "\n"), std::string::npos) << line << "\n" << conf;
    }
    const QStringList keys = store().allKeys();
    for (const char* key : {"HQGlow", "UseNativeColorPicker", "DynamicZoom", "CheckForUpdates", "ShowTipsAtStartup",
                            "HQLinePreview", "PreviewAA", "ScrollToZoom", "LightUpGrid", "NoFBO",
                            "CurrentStartupTip", "LastZNLDir", "LaunchCount", "LastVersion", "LastBuild",
                            "RenderOptionsX", "RenderOptionsY", "ShaderCrashDetected2", "OutlineToolKey",
                            "ToggleGridKey", "FillToolKey", "ForegroundColor", "BackgroundColor", "TabletMode",
                            "VersionSkipped", "AllowTurboMode", "TextureCols", "TextureRows", "ExpOn",
                            "ExpUnlocked", "PublicBetaVersionChecking", "Recent00", "Recent01", "Recent02",
                            "Recent03", "Recent04", "Recent05", "Recent06", "Recent07", "Recent08", "Recent09"}) {
        EXPECT_TRUE(keys.contains(key)) << key;
        EXPECT_NE(conf.find(std::string("\n") + key + "="), std::string::npos) << key;
    }
    EXPECT_EQ(keys.size(), 41);
}

TEST_F(PrefsTest, ReadForcesLinePreviewAndNonNegativePanelY) {
    store().setValue("HQLinePreview", false);
    store().setValue("RenderOptionsY", -50);
    store().setValue("RenderOptionsX", -50);
    Prefs prefs;
    start(prefs);
    EXPECT_TRUE(prefs.hqLinePreview);
    EXPECT_EQ(prefs.renderOptionsY, 0);
    EXPECT_EQ(prefs.renderOptionsX, -50);

    prefs.renderOptionsY = -5;
    prefs.setCallback();
    EXPECT_EQ(prefs.renderOptionsY, 0);
    EXPECT_EQ(store().value("RenderOptionsY").toInt(), 0);
}

TEST_F(PrefsTest, StoredValueBeatsTheSettingsFile) {
    useSettingsText("ForegroundColor = ff0000ff\n"
                    "RenderOptionsX = 55\n"
                    "HQGlow = yes\n"
                    "FillToolKey = Q\n"
                    "LastZNLDir = /from/settings\n");
    Prefs first;
    start(first);
    EXPECT_EQ(first.foregroundColor, "ff0000ff");
    EXPECT_EQ(first.renderOptionsX, 55);
    EXPECT_TRUE(first.hqGlow);
    EXPECT_EQ(first.fillToolKey, 'Q');
    EXPECT_EQ(first.lastZNLDir, "/from/settings");

    store().setValue("ForegroundColor", "00ff00ff");
    store().setValue("RenderOptionsX", 77);
    store().setValue("HQGlow", false);
    store().setValue("FillToolKey", int('K'));
    store().setValue("LastZNLDir", "/from/store");
    Prefs later;
    start(later);
    EXPECT_EQ(later.foregroundColor, "00ff00ff");
    EXPECT_EQ(later.renderOptionsX, 77);
    EXPECT_FALSE(later.hqGlow);
    EXPECT_EQ(later.fillToolKey, 'K');
    EXPECT_EQ(later.lastZNLDir, "/from/store");
}

// Two instances started from the same count: the one that quits first stores its run; the other
// writes its preferences mid-session and at its quit without taking that run back.
TEST_F(PrefsTest, AWriteKeepsARunAnotherInstanceCounted) {
    store().setValue("LaunchCount", 5);
    Prefs prefs;
    start(prefs);
    ASSERT_EQ(prefs.launchCount, 5);
    store().setValue("LaunchCount", 6);  // the other instance quit
    prefs.showTipsAtStartup = !prefs.showTipsAtStartup;
    prefs.write();  // a preference changed mid-session
    EXPECT_EQ(store().value("LaunchCount").toInt(), 6);
    prefs.launchCount += 1;  // this run counted at its quit
    prefs.write();
    EXPECT_EQ(store().value("LaunchCount").toInt(), 7);
}

using recent::opened;
using recent::Paths;

// Two copies at once, each with a full list (the usual state): every open goes on top of the
// stored list, whichever copy made it, and every write keeps that list; a file opened again in
// the other copy moves up. A Clear holds, and a list a build that keeps no times stored is the
// list the next open starts from.
TEST_F(PrefsTest, RecentFilesOfTwoCopiesMergeNewestFirst) {
    Prefs first, second;
    start(first);
    for (int i = 0; i < Prefs::kRecentFileCount; ++i) opened(first, "f" + std::to_string(i));
    start(second);
    opened(second, "s1");
    opened(first, "a1");
    EXPECT_EQ(recent::stored(), (Paths{"a1", "s1", "f9", "f8", "f7", "f6", "f5", "f4", "f3", "f2"}));
    opened(second, "f4");  // again
    first.write();
    const Paths merged{"f4", "a1", "s1", "f9", "f8", "f7", "f6", "f5", "f3", "f2"};
    EXPECT_EQ(recent::stored(), merged);
    EXPECT_EQ(recent::of(first), merged);
    second.write();
    EXPECT_EQ(recent::stored(), merged);

    first.clearRecentFiles();
    EXPECT_EQ(recent::stored(), Paths(Prefs::kRecentFileCount));
    opened(second, "s2");
    opened(first, "a2");
    EXPECT_EQ(recent::stored(), (Paths{"a2", "s2", "", "", "", "", "", "", "", ""}));
    opened(second, "a1");
    opened(first, "a3");
    EXPECT_EQ(recent::stored(), (Paths{"a3", "a1", "a2", "s2", "", "", "", "", "", ""}));

    // A build that keeps no times opened "old": it stores the paths alone, newest first.
    const Paths older{"old", "a3", "a1", "a2", "s2"};
    for (int i = 0; i < Prefs::kRecentFileCount; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "Recent%02i", i);
        store().setValue(key, QString::fromStdString(i < int(older.size()) ? older[std::size_t(i)] : ""));
    }
    opened(first, "a4");
    EXPECT_EQ(recent::stored(), (Paths{"a4", "old", "a3", "a1", "a2", "s2", "", "", "", ""}));
}

// Two copies of the program on one store, A and B, both started before the first step. A step is
// a copy's open of a file, its Clear, a write of its other preferences, or a list stored by a
// build that keeps a time beside each path, its clock a day ahead of this one's, with the path on
// top. Afterwards the stored list is the expected one, and so is each copy's once it reads it, as
// its Open Recent menu does when it opens; no time another build stored is left.
enum class Do { Open, Clear, Write, OpenAhead };
struct Step {
    char copy;
    Do what;
    std::string path = {};
};
struct TwoCopiesCase {
    const char* label;
    std::vector<Step> steps;
    Paths list;
};

TEST_F(PrefsTest, RecentFilesOfTwoCopiesAreOneList) {
    const TwoCopiesCase cases[] = {
        {"an open in one copy shows in the other", {{'A', Do::Open, "a1"}, {'B', Do::Open, "b1"}}, {"b1", "a1"}},
        {"a write keeps what the other copy opened",
         {{'A', Do::Open, "a1"}, {'B', Do::Open, "b1"}, {'A', Do::Write}},
         {"b1", "a1"}},
        {"a Clear holds when the other copy writes",
         {{'A', Do::Open, "a1"}, {'B', Do::Open, "b1"}, {'A', Do::Clear}, {'B', Do::Write}},
         {}},
        {"a file opened after a Clear shows, the cleared ones do not",
         {{'A', Do::Open, "a1"}, {'B', Do::Open, "b1"}, {'A', Do::Clear}, {'B', Do::Open, "b2"}, {'A', Do::Open, "a2"}},
         {"a2", "b2"}},
        {"a file reopened after a Clear shows",
         {{'A', Do::Open, "a1"}, {'B', Do::Open, "b1"}, {'A', Do::Clear}, {'B', Do::Open, "a1"}},
         {"a1"}},
        {"a time ahead of the clock does not stay on top",
         {{'A', Do::Open, "a1"}, {'B', Do::OpenAhead, "ahead"}, {'A', Do::Open, "a2"}, {'B', Do::Write}},
         {"a2", "ahead", "a1"}},
    };
    for (const TwoCopiesCase& c : cases) {
        SCOPED_TRACE(c.label);
        store().clear();
        Prefs a, b;
        start(a);
        start(b);
        for (const Step& step : c.steps) {
            Prefs& copy = step.copy == 'A' ? a : b;
            switch (step.what) {
            case Do::Open:
                opened(copy, step.path);
                break;
            case Do::Clear:
                copy.clearRecentFiles();
                break;
            case Do::Write:
                copy.write();
                break;
            case Do::OpenAhead:
                recent::storeOpenedAhead(step.path);
                break;
            }
        }
        Paths list = c.list;
        list.resize(Prefs::kRecentFileCount);
        EXPECT_EQ(recent::stored(), list);
        EXPECT_TRUE(store().allKeys().filter("RecentTime").isEmpty()) << "times that disagree with the list";
        for (Prefs* copy : {&a, &b}) {
            copy->readRecentFiles();
            EXPECT_EQ(recent::of(*copy), list)
                << "copy " << (copy == &a ? 'A' : 'B');
        }
    }
}

struct StoredCase {
    const char* key;
    QVariant stored;
    const char* field;  // which field the check reads
    std::string expected;
};

std::string fieldText(const Prefs& p, const std::string& field) {
    if (field == "expOn") return p.expOn ? "true" : "false";
    if (field == "checkForUpdates") return p.checkForUpdates ? "true" : "false";
    if (field == "lastVersion") return std::to_string(p.lastVersion);
    if (field == "launchCount") return std::to_string(p.launchCount);
    if (field == "fillToolKey") return std::to_string(int(p.fillToolKey));
    if (field == "lastZNLDir") return p.lastZNLDir;
    if (field == "recent0") return p.recentFiles[0];
    return "?";
}

TEST_F(PrefsTest, StoredValuesOfTheWrongTypeCountAsAbsent) {
    useSettingsText("FillToolKey = G\n");
    const std::string defaultDir = Util::getDefaultSaveDir();
    const StoredCase cases[] = {
        {"ExpOn", QString("abc"), "expOn", "false"},
        {"ExpOn", QString("TRUE"), "expOn", "true"},
        {"ExpOn", QString("1"), "expOn", "true"},
        {"ExpOn", 7, "expOn", "false"},
        {"CheckForUpdates", QString("false"), "checkForUpdates", "false"},
        {"CheckForUpdates", QString(""), "checkForUpdates", "true"},
        {"LastVersion", QString("x"), "lastVersion", "10000"},
        {"LastVersion", QString("12abc"), "lastVersion", "10000"},
        {"LastVersion", QString("1.5"), "lastVersion", "10000"},
        {"LastVersion", QString(" 10201 "), "lastVersion", "10201"},
        {"LastVersion", true, "lastVersion", "10000"},
        {"LastVersion", QStringList{"1", "2"}, "lastVersion", "10000"},
        {"LaunchCount", QString("99999999999"), "launchCount", "2147483647"},
        {"FillToolKey", QString("K"), "fillToolKey", "71"},
        {"FillToolKey", 300, "fillToolKey", "71"},
        {"FillToolKey", QString("75"), "fillToolKey", "75"},
        {"LastZNLDir", QStringList{"/a", "b"}, "lastZNLDir", defaultDir},
        {"LastZNLDir", QByteArray("/bytes"), "lastZNLDir", defaultDir},
        {"Recent00", 5, "recent0", ""},
    };
    for (const StoredCase& c : cases) {
        store().clear();
        store().setValue(c.key, c.stored);
        Prefs prefs;
        start(prefs);
        EXPECT_EQ(fieldText(prefs, c.field), c.expected) << c.key << " = " << c.stored.toString().toStdString();
    }
}

TEST_F(PrefsTest, RecentFilesMoveToTheFront) {
    Prefs prefs;
    start(prefs);
    auto recent = [&](int n) {
        std::vector<std::string> list(prefs.recentFiles, prefs.recentFiles + n);
        return list;
    };
    using V = std::vector<std::string>;
    ::testing::internal::CaptureStdout();
    prefs.addRecentFile("a");
    prefs.addRecentFile("b");
    prefs.addRecentFile("c");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "starting from 9\nstarting from 9\nstarting from 9\n");
    EXPECT_EQ(recent(4), (V{"c", "b", "a", ""}));

    ::testing::internal::CaptureStdout();
    prefs.addRecentFile("b");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "starting from 1\n");
    EXPECT_EQ(recent(4), (V{"b", "c", "a", ""}));
    EXPECT_EQ(store().value("Recent00").toString(), "b");
    EXPECT_EQ(store().value("Recent02").toString(), "a");

    // The first entry again, or nothing at all, changes nothing and stores nothing (a write would
    // store the record's HQGlow over the store's).
    store().setValue("HQGlow", !prefs.hqGlow);
    ::testing::internal::CaptureStdout();
    prefs.addRecentFile("b");
    prefs.addRecentFile("");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(recent(4), (V{"b", "c", "a", ""}));
    EXPECT_EQ(store().value("HQGlow").toBool(), !prefs.hqGlow);
}

TEST_F(PrefsTest, ElevenFilesDropTheOldest) {
    Prefs prefs;
    start(prefs);
    ::testing::internal::CaptureStdout();
    for (int i = 0; i <= 10; ++i) prefs.addRecentFile("file" + std::to_string(i));
    ::testing::internal::GetCapturedStdout();
    for (int i = 0; i < Prefs::kRecentFileCount; ++i) EXPECT_EQ(prefs.recentFiles[i], "file" + std::to_string(10 - i));
    EXPECT_EQ(store().value("Recent09").toString(), "file1");

    prefs.clearRecentFiles();
    for (const std::string& file : prefs.recentFiles) EXPECT_EQ(file, "");
    EXPECT_EQ(store().value("Recent00").toString(), "");
    EXPECT_TRUE(store().contains("Recent09"));
}

TEST_F(PrefsTest, ValuesSurviveARestart) {
    const std::string folder = "/tmp/Z\xC3\xB6\xC3\xA9/\xE6\x97\xA5\xE6\x9C\xAC folder";
    const std::string document = "/home/\xC3\xBC/\xE3\x83\x89\xE3\x82\xAD, =x;y/a\"b.znl";
    Prefs prefs;
    start(prefs);
    prefs.lastZNLDir = folder;
    prefs.fillToolKey = 'Q';
    prefs.renderOptionsX = -7;
    prefs.expOn = true;
    prefs.textureCols = 6;
    ::testing::internal::CaptureStdout();
    prefs.addRecentFile(document);
    ::testing::internal::GetCapturedStdout();  // writes everything

    const std::string out = dir.file("child.txt");
    zt::ProcessResult child = zt::runProcess(Platform::executablePath(),
                                             {"--gtest_filter=PrefsChild.DumpStoredPreferences"},
                                             {{kChildOutput, out}});
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    EXPECT_EQ(zt::readFile(out), folder + "\n" + document + "\n81\n-7\n1\n6\n1\n");
}

// Another copy of the program is another process: a file it opens reaches this copy's list
// through the preferences file once the list is read, and this copy's next write keeps it.
TEST_F(PrefsTest, AFileAnotherProcessOpenedShowsOnceTheListIsRead) {
    Prefs prefs;
    start(prefs);
    opened(prefs, "mine");
    zt::ProcessResult child = zt::runProcess(Platform::executablePath(), {"--gtest_filter=PrefsChild.OpensAFile"},
                                             {{kChildOutput, dir.file("child.txt")}, {kChildOpens, "theirs"}});
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    prefs.readRecentFiles();
    const Paths both{"theirs", "mine", "", "", "", "", "", "", "", ""};
    EXPECT_EQ(recent::of(prefs), both);
    prefs.write();
    EXPECT_EQ(recent::stored(), both);
}

// The child of AFileAnotherProcessOpenedShowsOnceTheListIsRead: opens a file.
ZT_CHILD_TEST(PrefsChild, OpensAFile, kChildOpens) {
    const char* path = std::getenv(kChildOpens);
    ASSERT_NE(std::getenv(kChildOutput), nullptr) << "runs in its parent's home";
    Prefs prefs;
    prefs.read();
    prefs.addRecentFile(path);
}

// The child of ValuesSurviveARestart: reads the store a previous process wrote.
ZT_CHILD_TEST(PrefsChild, DumpStoredPreferences, kChildOutput) {
    const char* out = std::getenv(kChildOutput);
    Prefs prefs;
    prefs.read();
    std::ofstream file(out, std::ios::binary);
    file << prefs.lastZNLDir << "\n"
         << prefs.recentFiles[0] << "\n"
         << int(prefs.fillToolKey) << "\n"
         << prefs.renderOptionsX << "\n"
         << prefs.expOn << "\n"
         << prefs.textureCols << "\n"
         << prefs.hqLinePreview << "\n";
}

}  // namespace
