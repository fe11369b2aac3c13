#pragma once
// The user's persistent preferences: one flat record, filled at start-up from the built-in
// defaults, then the settings file under the same keys, then the values stored by earlier runs.
// The values live in the per-user preferences store (Platform::preferencesStore()).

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
    // Stores every field and synchronises the store. The recent files are taken from the store
    // first: every change to them is stored as it is made, by whichever copy of the program made
    // it, so the stored list is the current one.
    void write();
    // Takes the recent files as stored (another copy of the program may have changed them).
    void readRecentFiles();
    // Stores everything and redraws the canvas; called after a preference was changed.
    void setCallback();
    // Moves the path to the front of the stored recent files and stores them.
    void addRecentFile(std::string path);
    // Empties the recent files and stores them empty, for every copy of the program.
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
    // Most recent first, as last read or stored; changed through addRecentFile and
    // clearRecentFiles.
    std::string recentFiles[kRecentFileCount];
};
