#pragma once
// Shared by the document, autosave, texture and update tests: the core started headless once per
// process in a home of its own (a 128 x 128 grid, questions answered by ZONELS_AUTO_ANSWER), a
// fixture that starts every test from a new document, and helpers to look at the log and to
// compare whole documents.
//
// A test program that starts copies of itself (the autosave tests) sets ZONELS_TEST_CHILD in the
// copy's environment; the copy then keeps the folders its parent gave it.

#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

namespace documents {

inline const std::string kShippedDefaults = std::string(ZONELS_SOURCE_DIR) + "/resources/defaults.txt";
inline const std::string kFixtures = std::string(ZONELS_SOURCE_DIR) + "/tests/core/fixtures/";

// Settings that come before the shipped ones (the first line with a key wins).
inline const std::string kTestSettings =
    "MaxCanvasWidth = 128\nMaxCanvasHeight = 128\nUpdateServer = https://updates.invalid\n";

// The process's folders: HOME, configuration and state in a temporary folder, and a working
// folder with its own settings file. A child process started by a test keeps its parent's.
struct IsolatedRun {
    std::unique_ptr<zt::TempDir> dir;
    std::string root;
    std::string work;
    IsolatedRun() {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        if (const char* childWork = std::getenv("ZONELS_TEST_WORKDIR"); childWork && std::getenv("ZONELS_TEST_CHILD")) {
            work = childWork;
            root = std::getenv("ZONELS_TEST_ROOT") ? std::getenv("ZONELS_TEST_ROOT") : "";
        } else {
            dir = std::make_unique<zt::TempDir>();
            root = dir->path();
            work = dir->file("work");
            for (const auto& [name, value] : zt::isolatedEnvironment(root)) setenv(name.c_str(), value.c_str(), 1);
            std::filesystem::create_directories(work + "/resources");
            zt::writeFile(work + "/resources/defaults.txt", kTestSettings + zt::readFile(kShippedDefaults));
            setenv("ZONELS_AUTO_ANSWER", "no", 1);
        }
        if (chdir(work.c_str()) != 0) std::abort();
    }
};
inline IsolatedRun& run() {
    static IsolatedRun isolated;
    return isolated;
}

inline ZonelApp& app() { return ZonelApp::instance(); }

// earlyInit and init, once per process.
inline void startCore() {
    static bool started = false;
    if (started) return;
    started = true;
    run();
    ZonelApp& a = app();
    a.earlyInit();
    a.init();
    a.mHeadless = true;
}

using zt::alertsSince;
using zt::countOf;
using zt::logMark;
using zt::logSince;

inline std::vector<unsigned char> fileBytes(const std::string& path) {
    const std::string s = zt::readFile(path);
    return {s.begin(), s.end()};
}
inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    zt::writeFile(path, std::string(bytes.begin(), bytes.end()));
}

inline std::uint64_t hashBytes(const void* data, std::size_t size, std::uint64_t h = 1469598103934665603ull) {
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
    return h;
}

// Everything a read may change, so that "the document is unchanged" can be one comparison.
struct Fingerprint {
    std::uint64_t cells = 0;
    std::uint64_t lines = 0;
    std::uint64_t glow = 0;
    std::uint64_t canvas = 0;
    std::vector<unsigned char> doc;
    std::vector<unsigned char> textures;
    std::string filename;
    std::string folder;
    std::string recent;
    bool needsSave = false;
    bool needsAutosave = false;
    int currentDrawer = 0;
    std::size_t selection = 0;
    std::size_t undoStates = 0;
    int undoIndex = 0;

    bool operator==(const Fingerprint&) const = default;
};

inline Fingerprint fingerprint() {
    ZonelApp& a = app();
    Fingerprint f;
    std::uint64_t h = 1469598103934665603ull;
    for (std::size_t i = 0; i < ZonelApp::cellCount(); ++i) h = hashBytes(&a.mZonels[i], ZonelBytes::kSize, h);
    f.cells = h;
    f.lines = hashBytes(a.mLineWidths, ZonelApp::lineSlotCount(),
                        hashBytes(a.mLineColors, ZonelApp::lineSlotCount() * sizeof(std::uint32_t)));
    const DocData& d = a.docData();
    if (d.mGlowPatternBuffer)
        f.glow = hashBytes(d.mGlowPatternBuffer, std::size_t(d.mGlowPatternWidth) * d.mGlowPatternHeight * 4);
    if (d.mCanvasImageBuffer)
        f.canvas = hashBytes(d.mCanvasImageBuffer, std::size_t(d.mCanvasImageWidth) * d.mCanvasImageHeight * 4);
    f.doc.resize(DocData::kSize);
    d.toBytes(f.doc.data());
    unsigned int length = 0;
    unsigned char* textures = a.mTexturer->createSaveData(length, "/");
    f.textures.assign(textures, textures + length);
    delete[] textures;
    f.filename = a.mFilename;
    f.folder = a.mZNLDirectory;
    f.recent = Prefs::instance().recentFiles[0];
    f.needsSave = a.mNeedsSave;
    f.needsAutosave = a.mNeedsAutosave;
    f.currentDrawer = a.mCurrentDrawer;
    f.selection = a.mSelection.size();
    f.undoStates = a.mUndoStates.size();
    f.undoIndex = a.mUndoIndex;
    return f;
}

// Every test starts from a new, clean document and unattended answers of "no".
class DocumentTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { startCore(); }
    void SetUp() override {
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        ZonelApp& a = app();
        a.releaseAutosave();
        a.mLeftButtonDown = false;
        ZonelApp::sWriteFailureAfterBytes = -1;
        a.newFile();
        a.mNeedsSave = a.mNeedsAutosave = false;
    }
    void TearDown() override { ZonelApp::sWriteFailureAfterBytes = -1; }

    zt::TempDir tmp;
};

// Paints a cell of the grid directly.
inline void paint(int col, int row, unsigned char r, unsigned char g, unsigned char b, unsigned char a,
                  unsigned char tex = 0) {
    Zonel& z = app().mZonels[std::size_t(col + row * ZonelApp::ZONEL_WIDTH)];
    z.color[0] = r;
    z.color[1] = g;
    z.color[2] = b;
    z.color[3] = a;
    z.texID = tex;
}

inline std::size_t slotOf(int col, int row, int k) {
    return std::size_t(col + row * ZonelApp::ZONEL_WIDTH) * ZonelApp::kLinesPerZonel + std::size_t(k);
}

}  // namespace documents
