#pragma once
// The user's persistent preferences: one flat record, filled at start-up from the built-in
// defaults, then the settings file under the same keys, then the values stored by earlier runs.
// The values live in the per-user preferences store (Platform::preferencesStore()).

#include <map>
#include <string>

class Prefs {
public:
    static constexpr int kRecentFileCount = 10;

    static Prefs& instance();

    Prefs() = default;
    Prefs(const Prefs&) = delete;
    Prefs& operator=(const Prefs&) = delete;

    // Built-in defaults, then every key the settings file holds.
    void setDefaults();
    // Copies every key present in the store into its field; a stored value of the wrong type
    // counts as absent.
    void read();
    // Stores every field and synchronises the store. The recent files become the newest ten of
    // this instance's and those another instance stored since this one last read or wrote the
    // list, newest first; what this instance removed stays removed.
    void write();
    // Stores everything and redraws the canvas; called after a preference was changed.
    void setCallback();
    // Moves the path to the front of the recent files, as opened now.
    void addRecentFile(std::string path);
    void clearRecentFiles();

    bool hqGlow = false;
    bool useNativeColorPicker = false;
    bool dynamicZoom = false;
    bool checkForUpdates = false;
    bool showTipsAtStartup = false;
    bool hqLinePreview = false;
    bool previewAA = false;
    bool scrollToZoom = false;
    bool lightUpGrid = false;
    bool noFBO = false;
    int currentStartupTip = 0;
    std::string lastZNLDir;
    int launchCount = 0;
    int lastVersion = 0;
    int lastBuild = 0;
    int renderOptionsX = 0;
    int renderOptionsY = 0;
    bool shaderCrashDetected2 = false;
    char outlineToolKey = 0;
    char toggleGridKey = 0;
    char fillToolKey = 0;
    std::string foregroundColor;
    std::string backgroundColor;
    int tabletMode = 0;
    int versionSkipped = 0;
    bool allowTurboMode = false;
    int textureCols = 0;
    int textureRows = 0;
    bool expOn = false;
    bool expUnlocked = false;
    bool publicBetaVersionChecking = false;
    std::string recentFiles[kRecentFileCount];

private:
    void rememberRecentFiles();

    // When each recent file was added or opened last, in milliseconds since the epoch (one
    // stored without a time is taken to be as old as the entry after it, or 1); 0 for none.
    long long mRecentFileTimes[kRecentFileCount] = {};
    // The recent files as this instance last read or wrote them, and when: a file without a time
    // that it has not seen was added since by a build that keeps no times.
    std::string mRecentFilesSeen[kRecentFileCount];
    long long mRecentFilesSeenAt = 0;
    // The files this instance removed (cleared, or pushed off the end) with their times then:
    // another instance's copy of one stays away unless that one opened it again since.
    std::map<std::string, long long> mRecentFilesRemoved;
};
