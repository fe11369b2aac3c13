// The document core headless: start-up, the new document, the display-mode list, the tick, quit,
// the crash check and the view. The program runs in a home of its own, answers its questions
// itself (ZONELS_AUTO_ANSWER) and works in a folder whose settings file the tests may rewrite.

#include "core/ZonelApp.h"

#include "core/Texturer.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"
#include "foundation/UtilImages.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <QSettings>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// Comes before gRun because its constructor reads this path, and objects in one source file are
// built in the order they are defined. It is read again after the change of working folder, so
// ZONELS_SOURCE_DIR has to be an absolute path.
const std::string kShippedDefaults = std::string(ZONELS_SOURCE_DIR) + "/resources/defaults.txt";

// Set up before anything asks for a folder: home, configuration and state in a temporary folder,
// and a working folder with its own copy of the settings file.
struct IsolatedRun {
    // Has to stay above work: members are initialised in the order they are declared, and work
    // asks dir for its path.
    zt::TempDir dir;
    std::string work = dir.file("work");
    IsolatedRun() {
        // The last argument makes setenv replace a value that is already there, so the caller's
        // own home and configuration do not leak into the run.
        for (const auto& [name, value] : zt::isolatedEnvironment(dir.path())) setenv(name.c_str(), value.c_str(), 1);
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // Creates the work folder and its resources subfolder in one call; writing the settings
        // file below needs both.
        std::filesystem::create_directories(work + "/resources");
        zt::writeFile(work + "/resources/defaults.txt", zt::readFile(kShippedDefaults));
        // The settings file is opened by a relative path, so with the wrong working folder the
        // tests would read somebody else's settings. Hence the abort rather than a failed test.
        if (chdir(work.c_str()) != 0) std::abort();
    }
};
// A namespace-scope object, so the environment and the working folder are in place before main
// runs and before the first test touches ZonelApp, Prefs or Platform.
const IsolatedRun gRun;

// The extra lines go after the shipped ones, and the first line with a key wins. They can
// therefore add a key but not override one the shipped file sets; tests that need that write the
// file themselves. An empty string restores the shipped settings.
void writeSettings(const std::string& extra) {
    zt::writeFile(gRun.work + "/resources/defaults.txt", zt::readFile(kShippedDefaults) + "\n" + extra);
    // The file on disk has no effect until it is loaded. The relative path leads to the copy just
    // written because gRun changed the working folder.
    Settings::load("resources/defaults.txt");
}

ZonelApp& app() { return ZonelApp::instance(); }

// earlyInit and init once per process; every test then starts from a new document.
class CoreTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // GoogleTest calls this again for each round of a repeated run, while ZonelApp lives as
        // long as the process; the static flag keeps the two start-up calls to one.
        static bool started = false;
        if (started) return;
        started = true;
        ZonelApp& a = app();
        a.earlyInit();
        a.init();
    }
    // ZonelApp and Prefs are shared by all tests, so whatever one test changes must be put back
    // here or by the test itself. Settings are loaded before newFile because the new document
    // takes its canvas size, colours and outline from them.
    void SetUp() override {
        writeSettings("");
        Prefs& prefs = Prefs::instance();
        prefs.dynamicZoom = true;
        prefs.allowTurboMode = false;
        prefs.lightUpGrid = false;
        ZonelApp& a = app();
        a.mTool = ZonelApp::Paint;
        a.mSnapToGrid = true;
        a.mLeftButtonDown = false;
        a.setWindowSize(1000, 700);
        a.newFile();
        // Cleared after setWindowSize and newFile, since setting the size asks for a redraw. With
        // the flag left up, the tests that expect an idle tick or an untouched view would fail.
        a.mNeedsRedraw = false;
        a.mTurboTimer = 0.0f;
        a.mZoomSpeed = 0.0f;
        a.mLightupAmount = 0.0f;
        a.mLightupHold = 0.0f;
        a.mLightupGrid = false;
    }

    // The document's record as it is laid out in a file, in a buffer of exactly DocData::kSize
    // bytes, so tests can check fields by offset.
    static std::vector<unsigned char> docBytes() {
        std::vector<unsigned char> b(DocData::kSize);
        app().docData().toBytes(b.data());
        return b;
    }
    // Copies the four bytes instead of casting the pointer, because an offset in the record need
    // not be aligned for a float.
    static float floatAt(const std::vector<unsigned char>& b, std::size_t offset) {
        float f;
        std::memcpy(&f, b.data() + offset, 4);
        return f;
    }
    // Log lines written since the mark.
    static std::string logSince(std::size_t mark) { return Loggin::instance().sessionLog.substr(mark); }
    // A mark is the length of the session log so far, and logSince cuts from there. It holds only
    // while the log grows; a log cleared in between would make substr throw.
    static std::size_t logMark() { return Loggin::instance().sessionLog.size(); }
};

// ---- Start-up and the new document ----------------------------------------------------------------

TEST_F(CoreTest, StartsWithAnEmptySavedDocument) {
    ZonelApp& a = app();
    EXPECT_TRUE(a.mFilename.empty());
    EXPECT_FALSE(a.mNeedsSave);
    EXPECT_FALSE(a.mNeedsAutosave);
    EXPECT_EQ(a.docData().cropX0, 0);
    EXPECT_EQ(a.docData().cropX1, 36);
    EXPECT_EQ(a.docData().cropY1, 36);
    EXPECT_EQ(a.mCurrentDrawer, 0);
    ASSERT_NE(a.getCurrentDrawer(), nullptr);
    EXPECT_EQ(a.getCurrentDrawer()->getName(), "Standard");
    EXPECT_FLOAT_EQ(a.docData().zoom, 25.0f);
    EXPECT_EQ(a.mZoomIndex, 7);
    EXPECT_FLOAT_EQ(a.docData().panX, -25.0f);
    EXPECT_FLOAT_EQ(a.docData().panY, 14.0f);
    EXPECT_TRUE(a.mHasLines);
    ASSERT_NE(a.mTexturer, nullptr);
    EXPECT_EQ(a.mTexturer->textures.size(), 1u);
    EXPECT_EQ(a.mPenPressureMode, 0);

    // Shipped settings: black foreground at full opacity, white background.
    EXPECT_EQ(a.mForegroundColor, QMath::Vec3(0, 0, 0));
    EXPECT_FLOAT_EQ(a.mPaintOpacity, 1.0f);
    EXPECT_EQ(a.mBackgroundColor, QMath::Vec3(1, 1, 1));

    // The grid: every cell knows its place, nothing is painted.
    const int w = ZonelApp::ZONEL_WIDTH;
    // Samples both ends of the grid, the start of the second row and a cell inside it. With index
    // = idx + idy * w, cell w + 7 must report column 7 and row 1.
    for (int i : {0, 1, w, w + 7, int(ZonelApp::cellCount()) - 1}) {
        const Zonel& z = a.mZonels[i];
        EXPECT_EQ(z.index, i);
        EXPECT_EQ(z.idx, i % w);
        EXPECT_EQ(z.idy, i / w);
        EXPECT_EQ(z.color[3], 0);
    }
    EXPECT_EQ(a.mSLUT[0], -1);
    EXPECT_EQ(a.mSLUT[ZonelApp::cellCount() - 1], -1);
}

// Pins the byte layout of the record. A moved field or changed width shows up here even if writing
// and reading still agree with each other.
TEST_F(CoreTest, NewDocumentRecordImage) {
    const std::vector<unsigned char> b = docBytes();
    // 36 as a four-byte integer, low byte first: 0x24 is 2 * 16 + 4. It is expected at offsets 4
    // and 12, for the right and bottom edges of the crop.
    const unsigned char side36[] = {0x24, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b.data() + 4, side36, 4));
    EXPECT_EQ(0, std::memcmp(b.data() + 12, side36, 4));
    const unsigned char grid[] = {0x2B, 0x2B, 0x2B, 0xFF};
    EXPECT_EQ(0, std::memcmp(b.data() + 16, grid, 4));
    // 0x3F is 63, the same default canvas colour that the settings test below expects as {63, 63,
    // 63, 255}.
    const unsigned char canvas[] = {0x3F, 0x3F, 0x3F, 0xFF};
    EXPECT_EQ(0, std::memcmp(b.data() + 36, canvas, 4));
    EXPECT_FLOAT_EQ(floatAt(b, 24), 0.02f);
    EXPECT_FLOAT_EQ(floatAt(b, 28), 6.0f);
    EXPECT_FLOAT_EQ(floatAt(b, 44), 0.05f);
    // Offsets 112, 116 and 120 hold zoom, panX and panY, the values the start-up test reads from
    // the live document.
    EXPECT_FLOAT_EQ(floatAt(b, 112), 25.0f);
    EXPECT_FLOAT_EQ(floatAt(b, 116), -25.0f);
    EXPECT_FLOAT_EQ(floatAt(b, 120), 14.0f);
    // The glow pattern exists, yet its slot (like every pointer slot) is zero.
    ASSERT_NE(app().docData().mGlowPatternBuffer, nullptr);
    // Each slot is eight bytes wide. An address means nothing in another run and would make equal
    // documents differ, so the record must hold zeros even while the buffer exists.
    for (std::size_t slot : {48u, 72u, 96u})
        for (std::size_t i = slot; i < slot + 8; ++i) EXPECT_EQ(b[i], 0) << i;
    // The rest of the record, from byte 126 on, is zero too. ASSERT stops at the first wrong byte
    // instead of reporting each one that follows.
    for (std::size_t i = 126; i < DocData::kSize; ++i) ASSERT_EQ(b[i], 0) << i;
}

TEST_F(CoreTest, NewDocumentResetsZoomAndView) {
    ZonelApp& a = app();
    // The step index and the zoom value are separate fields, so both are moved off their defaults
    // here; resetting just one would leave the next zoom step starting from the wrong level.
    a.mZoomIndex = 3;
    a.docData().zoom = 100.0f;
    a.docData().panX = 3.0f;
    a.newFile();
    EXPECT_EQ(a.mZoomIndex, 7);
    EXPECT_FLOAT_EQ(a.docData().zoom, 25.0f);
    // Before any tick the view divides by the zoom: it must stay finite and unchanged.
    a.pan(0.0f, 0.0f);
    EXPECT_FLOAT_EQ(a.docData().panX, -25.0f);
    EXPECT_FLOAT_EQ(a.docData().panY, 14.0f);
    EXPECT_TRUE(std::isfinite(a.getRawLocalMousePos().x));
}

TEST_F(CoreTest, NewDocumentClearsCellsLinesAndBuffers) {
    ZonelApp& a = app();
    // Cell (4, 3). The reference is read again after newFile, which works because the grid is
    // cleared in place and not allocated anew.
    Zonel& z = a.mZonels[ZonelApp::ZONEL_WIDTH * 3 + 4];
    z.color[0] = z.color[3] = 200;
    z.texID = 5;
    // Each cell owns 30 consecutive line slots, so this is slot 2 of cell (4, 3). Colour and width
    // are in parallel arrays under the same index, and both have to be cleared.
    a.mLineColors[(ZonelApp::ZONEL_WIDTH * 3 + 4) * 30 + 2] = 0xFF0000FF;
    a.mLineWidths[(ZonelApp::ZONEL_WIDTH * 3 + 4) * 30 + 2] = 50;
    a.mNeedsSave = a.mNeedsAutosave = true;
    a.mFilename = "/tmp/somewhere.znl";
    // The document owns these buffers once they are assigned, and newFile releases them, so they
    // must come from new[] and must not be deleted here.
    a.docData().mCanvasImageBuffer = new unsigned char[16];
    a.docData().mCanvasImageBufferCompressed = new unsigned char[8];
    // A loaded glow pattern, in a buffer of its own.
    std::vector<unsigned char> glowPixels(4 * 4 * 4, 180);
    unsigned int glowSize = 0;
    // Returns a new[] buffer that belongs to the caller. It is copied into the file below and then
    // deleted.
    unsigned char* glowPng = Util::compressImage(glowPixels.data(), 4, 4, "PNG", glowSize);
    ASSERT_NE(glowPng, nullptr);
    zt::writeFile(gRun.dir.file("glow.png"), std::string(reinterpret_cast<char*>(glowPng), glowSize));
    delete[] glowPng;
    a.loadGlowPattern(gRun.dir.file("glow.png"));
    // Stops the test if the pattern was not loaded; otherwise the checks after newFile would pass
    // on the default pattern without proving anything.
    ASSERT_TRUE(a.docData().hasCustomGlow);
    unsigned char* oldGlow = a.docData().mGlowPatternBuffer;

    const std::size_t mark = logMark();
    a.newFile();
    EXPECT_EQ(z.color[3], 0);
    EXPECT_EQ(z.texID, 0);
    EXPECT_EQ(a.mLineColors[(ZonelApp::ZONEL_WIDTH * 3 + 4) * 30 + 2], 0u);
    EXPECT_EQ(a.mLineWidths[(ZonelApp::ZONEL_WIDTH * 3 + 4) * 30 + 2], 0);
    EXPECT_FALSE(a.mNeedsSave);
    EXPECT_FALSE(a.mNeedsAutosave);
    EXPECT_TRUE(a.mFilename.empty());
    EXPECT_EQ(a.docData().mCanvasImageBuffer, nullptr);
    EXPECT_EQ(a.docData().mCanvasImageBufferCompressed, nullptr);
    EXPECT_FALSE(a.docData().hasCustomGlow);
    EXPECT_NE(a.docData().mGlowPatternBuffer, nullptr);
    // The loaded pattern was 4 pixels wide, so a width of 256 shows that the default took its
    // place and that the size was updated along with the buffer.
    EXPECT_EQ(a.docData().mGlowPatternWidth, 256);
    // newFile names the buffers in the log as it handles them. The mark was taken just before the
    // call, so lines from loading the pattern do not count.
    const std::string log = logSince(mark);
    EXPECT_NE(log.find("docData().mCanvasImageBuffer"), std::string::npos);
    EXPECT_NE(log.find("docData().mGlowPatternBuffer"), std::string::npos);
    (void)oldGlow;  // freed by newFile; the leak checker verifies it at exit
}

TEST_F(CoreTest, RepeatedNewDocumentsLeakNothing) {
    // Each New replaces the glow pattern; the leak checker at exit sees any buffer left behind.
    for (int i = 0; i < 3; ++i) {
        app().docData().mCanvasImageBuffer = new unsigned char[64];
        app().newFile();
    }
    EXPECT_EQ(app().docData().mCanvasImageBuffer, nullptr);
}

TEST_F(CoreTest, DefaultGlowPattern) {
    const unsigned char* p = app().docData().mGlowPatternBuffer;
    ASSERT_NE(p, nullptr);
    // First channel of a pixel in a 256-wide image with four bytes per pixel. The pattern is
    // probed by distance from its middle at (128, 128).
    auto valueAt = [&](int x, int y) { return p[(y * 256 + x) * 4]; };
    // The expected values are cut, not rounded: 0.25 * 255 = 63.75 gives 63 in the middle, and 0.7
    // * 255 = 178.5 gives 178 at 80 pixels out. Between them, at 70 pixels, the pattern is at its
    // full 255.
    EXPECT_EQ(valueAt(128, 128), int(0.25f * 255));
    EXPECT_EQ(valueAt(128 + 70, 128), 255);
    EXPECT_EQ(valueAt(128 + 80, 128), int(0.7f * 255));
    EXPECT_EQ(valueAt(0, 0), 0);
    // The alpha of the corner pixel: the pattern fades to black there, not to transparent.
    EXPECT_EQ(p[3], 255);
}

// The whole text of a settings file, followed by what newFile must make of it; fields that a case
// does not touch carry the defaults.
struct OverrideCase {
    const char* settings;
    int cropX1;
    int cropY1;
    unsigned char canvas[4];
    float outline;
    bool gridDisabled;
    int canvasType;
};

TEST_F(CoreTest, SettingsOverridesOfTheNewDocument) {
    const int w = ZonelApp::ZONEL_WIDTH;
    const int h = ZonelApp::ZONEL_HEIGHT;
    // Out-of-range numbers are clamped: sizes 0 and -4 become 1, 100000 becomes the grid's own
    // size, outline widths 7 and -1 become 0.5 and 0. A colour of six digits gets alpha 255,
    // ff000080 gives {255, 0, 0, 128}, and one that is too short or not hexadecimal leaves the
    // default 63s.
    const OverrideCase cases[] = {
        {"canvasWidth = 20\ncanvasHeight = 10\n", 20, 10, {63, 63, 63, 255}, 0.05f, false, ZonelApp::Color},
        {"canvasWidth = 0\ncanvasHeight = -4\n", 1, 1, {63, 63, 63, 255}, 0.05f, false, ZonelApp::Color},
        {"canvasWidth = 100000\ncanvasHeight = 99999\n", w, h, {63, 63, 63, 255}, 0.05f, false, ZonelApp::Color},
        {"canvasColor = ff000080\n", 36, 36, {255, 0, 0, 128}, 0.05f, false, ZonelApp::Color},
        {"canvasColor = 00ff00\n", 36, 36, {0, 255, 0, 255}, 0.05f, false, ZonelApp::Color},
        {"canvasColor = zzzzzzzz\n", 36, 36, {63, 63, 63, 255}, 0.05f, false, ZonelApp::Color},
        {"canvasColor = 12\n", 36, 36, {63, 63, 63, 255}, 0.05f, false, ZonelApp::Color},
        {"outlineWidth = 0.2\n", 36, 36, {63, 63, 63, 255}, 0.2f, false, ZonelApp::Color},
        {"outlineWidth = 7\n", 36, 36, {63, 63, 63, 255}, 0.5f, false, ZonelApp::Color},
        {"outlineWidth = -1\n", 36, 36, {63, 63, 63, 255}, 0.0f, false, ZonelApp::Color},
        {"gridoff = true\n", 36, 36, {63, 63, 63, 255}, 0.05f, true, ZonelApp::Color},
        {"transparentcanvas = true\n", 36, 36, {63, 63, 63, 255}, 0.05f, false, ZonelApp::Transparent},
    };
    for (const OverrideCase& c : cases) {
        // Settings files without the keys at all: the shipped file sets some of them.
        zt::writeFile(gRun.work + "/resources/defaults.txt", c.settings);
        // Settings have to be loaded before newFile, which applies them to the new document. The
        // last case stays loaded until the next SetUp restores the shipped file.
        Settings::load("resources/defaults.txt");
        app().newFile();
        const DocData& d = app().docData();
        SCOPED_TRACE(c.settings);
        EXPECT_EQ(d.cropX1, c.cropX1);
        EXPECT_EQ(d.cropY1, c.cropY1);
        EXPECT_EQ(0, std::memcmp(d.canvasColor, c.canvas, 4));
        EXPECT_FLOAT_EQ(d.outlineWidth, c.outline);
        EXPECT_EQ(d.gridDisabled, c.gridDisabled);
        EXPECT_EQ(d.canvasType, c.canvasType);
    }
}

TEST_F(CoreTest, MalformedPreferencesFallBack) {
    Prefs& prefs = Prefs::instance();
    // SetUp does not reset these three preferences, so the test keeps the old values and puts them
    // back at the end.
    const std::string fg = prefs.foregroundColor;
    const std::string bg = prefs.backgroundColor;
    const int tablet = prefs.tabletMode;
    // One character that is not a hexadecimal digit spoils the whole value. The result is white at
    // full opacity, not a colour made from the digits that could be read.
    prefs.foregroundColor = "12345g78";
    prefs.backgroundColor = "ff0000ff";
    // Out of range for the pen pressure mode, so init falls back to 0; the second half shows that
    // 3 is accepted.
    prefs.tabletMode = 9;
    app().init();
    EXPECT_EQ(app().mForegroundColor, QMath::Vec3(1, 1, 1));
    EXPECT_FLOAT_EQ(app().mPaintOpacity, 1.0f);
    EXPECT_EQ(app().mBackgroundColor, QMath::Vec3(1, 0, 0));
    EXPECT_EQ(app().mPenPressureMode, 0);

    prefs.foregroundColor = "ff000080";
    prefs.tabletMode = 3;
    app().init();
    EXPECT_EQ(app().mForegroundColor, QMath::Vec3(1, 0, 0));
    // The last two digits of the foreground are the opacity: 0x80 is 128, and 128 / 255 is about
    // 0.502.
    EXPECT_NEAR(app().mPaintOpacity, 128.0f / 255.0f, 1e-6);
    EXPECT_EQ(app().mPenPressureMode, 3);

    prefs.foregroundColor = fg;
    prefs.backgroundColor = bg;
    prefs.tabletMode = tablet;
    // Restoring the preferences is not enough: init copies them into ZonelApp, so it has to run
    // once more or the colours above would stay for later tests.
    app().init();
}

// ---- Display modes ------------------------------------------------------------------------------

TEST_F(CoreTest, ModeListOrderAndNames) {
    // The position in this list is the mode's index, which mCurrentDrawer holds and the tests
    // below use as a plain number. A reordering would change what an index selects.
    const char* names[] = {"Standard", "Wedgel", "Cubes", "Starburst", "Bevel", "Plus", "Voronoi", "Custom"};
    // ASSERT, because the loop below indexes eight entries and would run past the end of a shorter
    // list.
    ASSERT_EQ(app().mDrawers.size(), 8u);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(app().mDrawers[std::size_t(i)]->getName(), names[i]);
}

TEST_F(CoreTest, SetCurrentDrawerByNameAndIndex) {
    ZonelApp& a = app();
    a.setCurrentDrawer(std::string("Custom"));
    EXPECT_EQ(a.mCurrentDrawer, 7);

    const std::size_t mark = logMark();
    // An unknown name is logged and leaves the current mode alone; it does not fall back to the
    // first one.
    a.setCurrentDrawer(std::string("Nope"));
    EXPECT_EQ(a.mCurrentDrawer, 7);
    EXPECT_NE(logSince(mark).find("Zonels has no drawer called Nope"), std::string::npos);

    // Valid indices are 0 to 7, so -1 and 8 lie just outside. Starting from 7 shows that a bad
    // index neither wraps round nor resets to 0.
    for (int index : {-1, 8, 7, 1000}) {
        a.setCurrentDrawer(index);
        EXPECT_EQ(a.mCurrentDrawer, 7) << index;
    }
    a.setCurrentDrawer(2);
    EXPECT_EQ(a.mCurrentDrawer, 2);
    EXPECT_EQ(a.getCurrentDrawer(), a.mDrawers[2]);
    a.newFile();
    EXPECT_EQ(a.mCurrentDrawer, 0);

    // Written directly, since setCurrentDrawer would refuse it. getCurrentDrawer has to check the
    // range on its own, and callers must expect a null result.
    a.mCurrentDrawer = 8;
    EXPECT_EQ(a.getCurrentDrawer(), nullptr);
    a.mCurrentDrawer = -1;
    EXPECT_EQ(a.getCurrentDrawer(), nullptr);
    a.mCurrentDrawer = 0;
}

TEST_F(CoreTest, RebuildingTheModeListKeepsObjectsAndCurrentMode) {
    ZonelApp& a = app();
    // A copy of the pointers, so the comparisons below hold only if the rebuilt list has the very
    // same objects in the same order. Pointers held elsewhere then survive a rebuild.
    const std::vector<ZonelDrawer*> before = a.mDrawers;
    a.setCurrentDrawer(5);
    a.updateInterfaceForCurrentVersion();
    EXPECT_EQ(a.mDrawers, before);
    EXPECT_EQ(a.mCurrentDrawer, 5);

    a.mCurrentDrawer = 12;  // no longer a mode
    const std::size_t mark = logMark();
    a.updateInterfaceForCurrentVersion();
    EXPECT_EQ(a.mCurrentDrawer, 0);
    EXPECT_NE(logSince(mark).find("Invalid drawer 12, switching back to 0"), std::string::npos);
    EXPECT_EQ(a.mDrawers, before);
}

// A mode that a rebuilt mode list no longer offers.
struct WithdrawnMode : ZonelDrawer {
    std::string getName() override { return "Withdrawn"; }
    QMath::Vec4 colour{0.1f, 0.2f, 0.3f, 1.0f};
};

// Modes withdrawn while the colour dialog previews a colour. One of the document's own stays a
// preview: the file's record never sees it, and Cancel gives back the value of before. One in
// the mode that goes ends with it (the sanitizer sees any write into the mode once deleted).
TEST_F(CoreTest, WithdrawnModesLeaveADocumentColoursPreviewToTheDialog) {
    ZonelApp& a = app();
    const std::vector<ZonelDrawer*> offered = a.mDrawers;
    unsigned char* canvas = a.docData().canvasColor;
    // A copy of the four bytes, because canvas points at the live colour and will show the
    // preview.
    const std::string before(reinterpret_cast<const char*>(canvas), 4);
    const std::vector<unsigned char> stored = a.storedSettings();
    // Takes the address and size of the value and a function that changes it; finishPreview(false)
    // later brings the old bytes back. Flipping all bits guarantees a visible change, here 63 to
    // 192.
    a.showUnconfirmed(canvas, 4, [&] { canvas[0] = static_cast<unsigned char>(canvas[0] ^ 0xff); });
    // The list takes ownership: the rebuild drops and deletes a mode that is no longer offered, so
    // the test must not delete it.
    a.mDrawers.push_back(new WithdrawnMode);
    a.updateInterfaceForCurrentVersion();
    EXPECT_EQ(a.mDrawers, offered);
    EXPECT_NE(std::memcmp(canvas, before.data(), 4), 0) << "the canvas still shows the colour";
    EXPECT_EQ(a.storedSettings(), stored) << "the preview became the document's";
    a.finishPreview(false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(canvas), 4), before) << "Cancel did not give it back";

    auto* withdrawn = new WithdrawnMode;
    a.mDrawers.push_back(withdrawn);
    // This time the previewed bytes lie inside the mode itself. After the rebuild on the next
    // line, withdrawn dangles and must not be used again.
    a.showUnconfirmed(&withdrawn->colour, sizeof withdrawn->colour, [&] { withdrawn->colour = {1, 1, 1, 1}; });
    a.updateInterfaceForCurrentVersion();
    EXPECT_EQ(a.mDrawers, offered);
    // The preview has already ended with its mode, so Cancel has nothing to restore, and the
    // canvas colour must be left as it was.
    a.finishPreview(false);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(canvas), 4), before);
}

// The test hook that brings the first autosave forward takes a whole number of milliseconds;
// anything else leaves the usual ten seconds, never an autosave at once.
TEST(FirstAutosave, TheHookTakesOnlyAWholeNumberOfMilliseconds) {
    // A null value stands for a variable that is not set. The largest accepted number is 86400000
    // milliseconds, one day; one more gives the usual 10 seconds, as do signs, spaces, fractions
    // and trailing letters. Zero is a valid number and means at once.
    const struct {
        const char* value;
        float seconds;
    } cases[] = {
        {nullptr, 10.0f}, {"1000", 1.0f},     {"0", 0.0f},     {"250", 0.25f},  {"86400000", 86400.0f},
        {"", 10.0f},      {"abc", 10.0f},     {"12x", 10.0f},  {"-5", 10.0f},   {" 5", 10.0f},
        {"+5", 10.0f},    {"1.5", 10.0f},     {"86400001", 10.0f}, {"99999999999999999999999", 10.0f},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ZonelApp::firstAutosaveSeconds(c.value), c.seconds) << (c.value ? c.value : "(unset)");
}

// ---- The tick -------------------------------------------------------------------------------------

TEST_F(CoreTest, TickClampsItsStep) {
    // Each pair is the step passed in and the step that must be counted. The range is 0.001 to
    // 0.09 seconds, so a long stall does not make things jump. NaN ends at the lower limit, which
    // keeps it out of the clock and the zoom.
    const float cases[][2] = {{0.5f, 0.09f},
                              {0.0f, 0.001f},
                              {-3.0f, 0.001f},
                              {std::numeric_limits<float>::quiet_NaN(), 0.001f},
                              {0.02f, 0.02f}};
    for (const auto& c : cases) {
        const float before = app().mTime;
        app().update(c[0]);
        EXPECT_NEAR(app().mTime - before, c[1], 1e-5) << c[0];
        EXPECT_TRUE(std::isfinite(app().docData().zoom));
    }
}

TEST_F(CoreTest, IdleTickReportsNoRedraw) {
    ZonelApp& a = app();
    // Relies on SetUp having cleared the redraw flag, the timers and the light-up; any one of them
    // still running would make the tick report a redraw.
    EXPECT_FALSE(a.update(0.01f));
    a.mNeedsRedraw = true;
    EXPECT_TRUE(a.update(0.01f));
    a.mNeedsRedraw = false;
    // Unlike mNeedsRedraw, this asks for a redraw on every tick for as long as it is set, so it
    // has to be switched off again for later tests.
    a.mAlwaysDoFullRedraw = true;
    EXPECT_TRUE(a.update(0.01f));
    a.mAlwaysDoFullRedraw = false;
    EXPECT_FALSE(a.update(0.01f));
}

TEST_F(CoreTest, ZoomLandsInOneTickWithoutDynamicZoom) {
    Prefs::instance().dynamicZoom = false;
    app().zoomIn();
    // Lower indices are nearer: step 7 is a zoom of 25 and step 6 is 30. zoomIn moves only the
    // step here, and the tick then brings the zoom to it.
    EXPECT_EQ(app().mZoomIndex, 6);
    EXPECT_TRUE(app().update(0.016f));
    EXPECT_FLOAT_EQ(app().docData().zoom, 30.0f);
    EXPECT_FLOAT_EQ(app().mZoomSpeed, 0.0f);
}

TEST_F(CoreTest, DynamicZoomApproachesAndSnaps) {
    ZonelApp& a = app();
    a.zoomIn();  // target 30
    const float dt = 0.02f;
    int ticks = 0;
    // The exact comparison can end because the last step sets the target itself. The limit of 1000
    // keeps a zoom that never arrives from hanging the test.
    while (a.docData().zoom != 30.0f && ticks < 1000) {
        const float before = a.docData().zoom;
        EXPECT_TRUE(a.update(dt));
        const float after = a.docData().zoom;
        if (after != 30.0f) {
            // Each tick covers 6 * dt of the remaining distance, 12 percent at 0.02 seconds. From
            // 25 the distance to 30 goes 5, 4.4, 3.872 and so on, and falls below 0.1 on tick 31,
            // inside the limits checked after the loop.
            EXPECT_NEAR(30.0f - after, (30.0f - before) * (1.0f - 6.0f * dt), 1e-3);
            EXPECT_GT(30.0f - after, 0.1f);  // nearer than that it snaps
        } else {
            EXPECT_LE((30.0f - before) * (1.0f - 6.0f * dt), 0.1f + 1e-4);
        }
        ++ticks;
    }
    EXPECT_FLOAT_EQ(a.docData().zoom, 30.0f);
    EXPECT_GT(ticks, 10);
    EXPECT_LT(ticks, 100);
    a.mNeedsRedraw = false;
    a.update(dt);  // zoom speed settles
    a.mNeedsRedraw = false;
    EXPECT_FALSE(a.update(dt));
}

TEST_F(CoreTest, GridLightUp) {
    ZonelApp& a = app();
    a.setLightupGrid();
    // setLightupGrid asks the preference itself, so callers need not check it first.
    EXPECT_FALSE(a.mLightupGrid);  // the preference is off

    Prefs::instance().lightUpGrid = true;
    a.setLightupGrid();
    EXPECT_TRUE(a.mLightupGrid);
    EXPECT_FLOAT_EQ(a.mLightupHold, 0.5f);
    EXPECT_TRUE(a.update(0.05f));
    // The light rises by 6 per second, so a 0.05 second tick gives 0.3. It is full after four
    // ticks, while the hold of 0.5 seconds lasts about ten.
    EXPECT_NEAR(a.mLightupAmount, 0.3f, 1e-5);
    EXPECT_NEAR(a.mLightupHold, 0.45f, 1e-5);
    for (int i = 0; i < 20 && a.mLightupHold > 0.0f; ++i) a.update(0.05f);
    EXPECT_FLOAT_EQ(a.mLightupHold, 0.0f);
    EXPECT_FLOAT_EQ(a.mLightupAmount, 1.0f);
    // Fades at the rate per second, then rests at 0 and stops asking for redraws.
    a.update(0.05f);
    // Fading begins only once the hold has run out, at 1 per second: one tick takes 1 to 0.95. The
    // 30 ticks below are 1.5 seconds, more than the rest needs.
    EXPECT_NEAR(a.mLightupAmount, 0.95f, 1e-5);
    for (int i = 0; i < 30; ++i) a.update(0.05f);
    EXPECT_FLOAT_EQ(a.mLightupAmount, 0.0f);
    a.mNeedsRedraw = false;
    EXPECT_FALSE(a.update(0.05f));
}

TEST_F(CoreTest, TurboPeriodEndsWithARedraw) {
    ZonelApp& a = app();
    a.mTurbo = true;
    a.mTurboTimer = 0.05f;
    a.mLeftButtonDown = true;
    // With the button down only a tenth of the step counts: 0.05 - 0.009 = 0.041. Once it is
    // released the full 0.09 counts, which ends the period in one tick.
    a.update(0.09f);  // the button slows the countdown
    EXPECT_NEAR(a.mTurboTimer, 0.041f, 1e-5);
    EXPECT_TRUE(a.mTurbo);
    a.mLeftButtonDown = false;
    // The redraw at the end is reported once, so that the view is drawn again after turbo is off.
    EXPECT_TRUE(a.update(0.09f));
    EXPECT_FALSE(a.mTurbo);
    a.mNeedsRedraw = false;
    EXPECT_FALSE(a.update(0.09f));  // once only
}

TEST_F(CoreTest, AutosaveCountdown) {
    ZonelApp& a = app();
    a.mAutosaveTimer = 0.05f;
    a.mNeedsAutosave = true;
    a.mLeftButtonDown = true;
    a.update(0.09f);
    // The countdown itself goes on while the button is down, 0.05 - 0.09 = -0.04; only the
    // autosave waits. It is then due on the first tick after the release, which sets the timer to
    // 30 seconds.
    EXPECT_NEAR(a.mAutosaveTimer, -0.04f, 1e-5);  // held back by the button
    a.mLeftButtonDown = false;
    a.update(0.01f);
    EXPECT_FLOAT_EQ(a.mAutosaveTimer, 30.0f);
}

TEST_F(CoreTest, StartupCompletesAfterFiveReadyTicks) {
    ZonelApp& a = app();
    Loggin& log = Loggin::instance();
    // Start-up completes once per process, so no earlier test may have run five ticks with a ready
    // GL set.
    ASSERT_FALSE(log.startupDone);
    for (int i = 0; i < 10; ++i) a.update(0.01f);
    EXPECT_FALSE(log.startupDone);  // no GL set is ready
    // Only the flag is set; no GL context is created. The ten ticks before it must not count, so
    // the fifth tick from here is the one that completes start-up.
    a.mContexts[ZonelApp::ContextMain].initialized = true;
    for (int i = 0; i < 4; ++i) a.update(0.01f);
    EXPECT_FALSE(log.startupDone);
    a.update(0.01f);
    EXPECT_TRUE(log.startupDone);
    // Put back so that later tests do not tick with a GL set that is marked ready but does not
    // exist.
    a.mContexts[ZonelApp::ContextMain].initialized = false;
}

// ---- Quit -----------------------------------------------------------------------------------------

TEST_F(CoreTest, QuitStoresPreferencesAndHandlesTheAutosave) {
    ZonelApp& a = app();
    QSettings& store = Platform::preferencesStore();
    const int launches = Prefs::instance().launchCount;
    a.mForegroundColor = QMath::Vec3(1.0f, 0.0f, 0.0f);
    a.mPaintOpacity = 0.5f;
    a.mBackgroundColor = QMath::Vec3(0.0f, 0.0f, 1.0f);
    a.mPenPressureMode = 3;

    const std::string autosave = ZonelApp::getAutosaveName();
    // Stands in for a real autosave. quit(true) has to leave the file where it is, and quit(false)
    // has to remove it.
    zt::writeFile(autosave, "ZONELS!");
    a.quit(true);
    EXPECT_TRUE(zt::fileExists(autosave));
    // The opacity is stored as the last two digits of the foreground: 0.5 * 255 = 127.5 becomes
    // 128, which is 80 in hexadecimal. The background is stored with ff there.
    EXPECT_EQ(store.value("ForegroundColor").toString().toStdString(), "ff000080");  // 0.5 rounds up
    EXPECT_EQ(store.value("BackgroundColor").toString().toStdString(), "0000ffff");
    // The launch count goes up on each quit, which is why the second call below expects two more
    // than at the start.
    EXPECT_EQ(store.value("LaunchCount").toInt(), launches + 1);
    EXPECT_EQ(store.value("TabletMode").toInt(), 3);

    a.quit(false);
    EXPECT_FALSE(zt::fileExists(autosave));
    EXPECT_EQ(store.value("LaunchCount").toInt(), launches + 2);
    a.quit(false);  // no file: no error
}

// ---- Crash check ----------------------------------------------------------------------------------

struct CrashCase {
    bool crashedInStartup;
    const char* previousLog;
    const char* alert;  // start of the expected alert text, or null for none
    bool shaderFlag;
};

TEST_F(CoreTest, CrashCheckAtStartup) {
    // The shader verdict needs a crash and a log in which the first shader enable begins but is
    // not reported successful. With the success line, or with an empty log, it is an ordinary
    // start-up crash. Without a crash the log is not held against the shaders.
    const CrashCase cases[] = {
        {true, "INFO Begin first shader enable\n",
         "ALERT: It appears that Zonels crashed while initializing shaders.  Shaders will be disabled for future "
         "launches. <a href=\"",
         true},
        {true, "INFO Begin first shader enable\nINFO First shader enable successful\n",
         "ALERT: It appears that Zonels crashed while starting up.  Would you like to help Oakrim Studios out by "
         "sending them your log file?",
         false},
        {true, "", "ALERT: It appears that Zonels crashed while starting up.", false},
        {false, "INFO Begin first shader enable\n", nullptr, false},
    };
    // Loggin is shared by the whole process, so the three fields changed here are kept and put
    // back after the loop.
    Loggin& log = Loggin::instance();
    const bool crashed = log.crashedInStartup;
    const bool lockExisted = log.lockExisted;
    const std::string previous = log.previousLog;
    log.lockExisted = true;
    for (const CrashCase& c : cases) {
        SCOPED_TRACE(c.previousLog);
        // The first case raises this flag both in memory and in the store, so both are cleared
        // each time; otherwise the cases that expect false would see the old result.
        Prefs::instance().shaderCrashDetected2 = false;
        Platform::preferencesStore().remove("ShaderCrashDetected2");
        log.crashedInStartup = c.crashedInStartup;
        log.previousLog = c.previousLog;
        const std::size_t mark = logMark();
        ::testing::internal::CaptureStdout();
        // earlyInit can run again on a started program. Here it repeats the crash check with the
        // values just set, and standard output is captured around it to keep the alerts out of the
        // test's own.
        app().earlyInit();
        ::testing::internal::GetCapturedStdout();
        const std::string lines = logSince(mark);
        if (c.alert) {
            EXPECT_NE(lines.find(c.alert), std::string::npos) << lines;
            EXPECT_NE(lines.find("zonels.example.org/support/"), std::string::npos);
        } else {
            EXPECT_EQ(lines.find("ALERT: "), std::string::npos) << lines;
        }
        EXPECT_EQ(Prefs::instance().shaderCrashDetected2, c.shaderFlag);
        // The flag must reach the store and not just memory, because it is the next launch that
        // has to start without shaders.
        EXPECT_EQ(Platform::preferencesStore().value("ShaderCrashDetected2").toBool(), c.shaderFlag);
    }
    log.crashedInStartup = crashed;
    log.lockExisted = lockExisted;
    log.previousLog = previous;
}

TEST_F(CoreTest, SupportPageIsASetting) {
    Loggin& log = Loggin::instance();
    const bool crashed = log.crashedInStartup;
    log.crashedInStartup = true;
    const std::size_t mark = logMark();
    ::testing::internal::CaptureStdout();
    // earlyInit reads the working folder's settings file again.
    // The first line with a key wins, so the test's address goes in front of the shipped one.
    zt::writeFile(gRun.work + "/resources/defaults.txt",
                  "SupportURL = https://support.example.net/zonels\n" + zt::readFile(kShippedDefaults));
    // Loads the settings and runs the crash check in one call, so the file and the crash flag have
    // to be in place beforehand. The next SetUp writes the shipped file back.
    app().earlyInit();
    ::testing::internal::GetCapturedStdout();
    EXPECT_NE(logSince(mark).find("<a href=\"https://support.example.net/zonels\">Oakrim Support Page.</a>"),
              std::string::npos);
    log.crashedInStartup = crashed;
}

// ---- The view -------------------------------------------------------------------------------------

TEST_F(CoreTest, WindowSizeIsEven) {
    // Width and height passed in, then those expected: odd sizes lose one pixel, 1001 to 1000 and
    // 1 to 0, and negative ones become 0.
    const int cases[][4] = {{1001, 701, 1000, 700}, {1000, 700, 1000, 700}, {1, 1, 0, 0}, {0, 0, 0, 0}, {-7, -3, 0, 0}};
    for (const auto& c : cases) {
        app().setWindowSize(c[0], c[1]);
        EXPECT_EQ(app().mWindowWidth, c[2]);
        EXPECT_EQ(app().mWindowHeight, c[3]);
        EXPECT_TRUE(app().mNeedsRedraw);
        const ZonelApp::ScrollBounds b = app().getScrollBounds();
        // A window of size 0 is reached by these cases, so neither the bounds nor the mouse
        // position may divide by the window size.
        EXPECT_TRUE(std::isfinite(b.minX) && std::isfinite(b.maxX) && std::isfinite(b.minY) && std::isfinite(b.maxY));
        EXPECT_TRUE(std::isfinite(app().getRawLocalMousePos().x));
    }
}

TEST_F(CoreTest, ZoomStepsAtTheEnds) {
    ZonelApp& a = app();
    a.mZoomIndex = 0;
    a.zoomIn();
    EXPECT_EQ(a.mZoomIndex, 0);
    // The two ends differ: zooming in at the first step returns without a redraw, while zooming
    // out at the last one keeps the step but still asks for a redraw.
    EXPECT_FALSE(a.mNeedsRedraw);

    const int last = int(a.mZoomLevels.size()) - 1;
    a.mZoomIndex = last;
    a.zoomOut();
    EXPECT_EQ(a.mZoomIndex, last);
    EXPECT_TRUE(a.mNeedsRedraw);

    a.zoomStandard();
    EXPECT_EQ(a.mZoomIndex, 7);
    a.zoomOut();
    EXPECT_EQ(a.mZoomIndex, 8);
    a.zoomIn();
    a.zoomIn();
    EXPECT_EQ(a.mZoomIndex, 6);
}

TEST_F(CoreTest, SetPanToTheSamePlaceDoesNothing) {
    ZonelApp& a = app();
    // Has to be on for the check below to mean something; with the preference off, the turbo timer
    // would stay at 0 even if the pan had moved.
    Prefs::instance().allowTurboMode = true;
    a.setPan(a.docData().panX, a.docData().panY);
    EXPECT_FALSE(a.mNeedsRedraw);
    EXPECT_FLOAT_EQ(a.mTurboTimer, 0.0f);

    a.setPan(a.docData().panX - 1.0f, a.docData().panY);
    EXPECT_TRUE(a.mNeedsRedraw);
    EXPECT_FLOAT_EQ(a.mTurboTimer, 0.1f);
    EXPECT_FLOAT_EQ(a.docData().panX, -26.0f);
}

TEST_F(CoreTest, ScrollBoundsWidenTheCanvas) {
    ZonelApp& a = app();
    ZonelDrawer* drawer = a.getCurrentDrawer();
    const QMath::Vec3 t = drawer->getExportTopLeft();
    const QMath::Vec3 s = drawer->getExportSizeForResolution(1.0f);
    const ZonelApp::ScrollBounds b = a.getScrollBounds();
    // The margin on each side is 40 percent of the window in local units: 0.4 * 1000 / 25 = 16
    // across and 0.4 * 700 / 25 = 11.2 down.
    const float mx = 0.4f * 1000.0f / 25.0f;
    const float my = 0.4f * 700.0f / 25.0f;
    EXPECT_NEAR(b.maxX - b.minX, s.x + 2 * mx, 1e-4);
    EXPECT_NEAR(b.maxY - b.minY, s.y + 2 * my, 1e-4);
    // The pan is the negative of a position, so the canvas's left edge sets the largest panX and
    // its far edge the smallest.
    EXPECT_NEAR(b.maxX, mx - t.x, 1e-5);
    EXPECT_NEAR(b.minY, -(t.y + my), 1e-5);

    // The pan is confined to the bounds.
    a.setPan(1e6f, -1e6f);
    EXPECT_FLOAT_EQ(a.docData().panX, b.maxX);
    EXPECT_FLOAT_EQ(a.docData().panY, b.minY);
    a.setPan(std::numeric_limits<float>::quiet_NaN(), 0.0f);
    // NaN fails every ordering comparison and could slip through a plain clamp; once in the pan,
    // it would spread to all screen positions.
    EXPECT_TRUE(std::isfinite(a.docData().panX));

    // A one-cell canvas in a window of no size: its vertical span is nothing, so the pan may
    // move 0.1 either side of its middle.
    a.docData().cropX1 = a.docData().cropY1 = 1;
    a.setWindowSize(0, 0);
    const ZonelApp::ScrollBounds narrow = a.getScrollBounds();
    // With no window the margins are 0, so both limits would fall on this one value; the bounds
    // widen that to a span of 0.2. The horizontal span of the single cell is wider already and
    // needs no such help.
    const float middle = -a.getCurrentDrawer()->getExportTopLeft().y;
    EXPECT_NEAR(narrow.minY, middle - 0.1f, 1e-6);
    EXPECT_NEAR(narrow.maxY, middle + 0.1f, 1e-6);
    EXPECT_GT(narrow.maxX - narrow.minX, 0.2f);
}

TEST_F(CoreTest, ScrollBoundsApplyTheTargetZoomWithoutDynamicZoom) {
    Prefs::instance().dynamicZoom = false;
    app().zoomIn();
    app().zoomIn();  // 40, applied by the bounds of the re-clamp
    // No tick has run here. Steps 6 and 5 are zooms of 30 and 40, and the value arrives in the
    // document at once.
    EXPECT_FLOAT_EQ(app().docData().zoom, 40.0f);
}

TEST_F(CoreTest, ScreenAndLocalRoundTrip) {
    ZonelApp& a = app();
    const float views[][3] = {{25, -25, 14}, {600, -3.3f, 2.7f}, {1, -10, 10}, {16, -40.5f, 30.25f}};
    const int points[][2] = {{0, 0}, {500, 350}, {999, 1}, {123, 654}, {1000, 700}};
    for (const auto& v : views) {
        // Written straight into the document, past the limits of setPan, so the conversion is
        // tested for the views as listed.
        a.docData().zoom = v[0];
        a.docData().panX = v[1];
        a.docData().panY = v[2];
        for (const auto& p : points) {
            a.mRawMousePos = {p[0], p[1]};
            const QMath::Vec3 screen = a.localToScreen(a.getRawLocalMousePos());
            // The allowed error grows with the zoom, since a rounding error in local units is
            // multiplied by it: 0.001 pixels up to a zoom of 25, 0.024 at 600.
            EXPECT_NEAR(screen.x, p[0], 1e-3 * std::max(1.0f, v[0] / 25.0f)) << v[0] << " " << p[0];
            EXPECT_NEAR(screen.y, p[1], 1e-3 * std::max(1.0f, v[0] / 25.0f)) << v[0] << " " << p[1];
            EXPECT_EQ(screen.z, 0.0f);
        }
    }
}

TEST_F(CoreTest, MouseSnapsToCellCentres) {
    ZonelApp& a = app();
    // Cell (4, 3), an odd row: local centre (4.5, 3).
    const QMath::Vec3 centre(4.5f, 3.0f, 0.0f);
    const QMath::Vec3 nearby(4.7f, 3.2f, 0.0f);
    const QMath::Vec3 screen = a.localToScreen(nearby);
    // Mouse positions are whole pixels. At a zoom of 25 a pixel is 0.04 units, so rounding moves
    // the point by at most 0.02 on each axis and it stays nearest the same cell centre.
    a.mRawMousePos = {int(std::lround(screen.x)), int(std::lround(screen.y))};

    const QMath::Vec3 snapped = a.getLocalMousePos();
    EXPECT_NEAR(snapped.x, centre.x, 1e-4);
    EXPECT_NEAR(snapped.y, centre.y, 1e-4);
    a.snapMouse();
    const QMath::Vec3 centreOnScreen = a.localToScreen(centre);
    // snapMouse moves the mouse to the centre of the cell and cuts off the fraction, so the
    // expected value is cast and not rounded.
    EXPECT_EQ(a.mMousePos.x, int(centreOnScreen.x));
    EXPECT_EQ(a.mMousePos.y, int(centreOnScreen.y));
    EXPECT_TRUE(a.mouseIsOnScreen());

    // These tools work with free positions, so they get the raw one even though snapping is still
    // switched on.
    for (int tool : {ZonelApp::Pan, ZonelApp::GridPaint, ZonelApp::GridPaintInverse}) {
        a.mTool = tool;
        const QMath::Vec3 raw = a.getLocalMousePos();
        EXPECT_EQ(raw, a.getRawLocalMousePos());
    }
    a.mTool = ZonelApp::Paint;
    a.mSnapToGrid = false;
    EXPECT_EQ(a.getLocalMousePos(), a.getRawLocalMousePos());

    // Off the canvas nothing snaps.
    const QMath::Vec3 outside(-5.0f, -5.0f, 0.0f);
    EXPECT_EQ(a.snapToZonel(outside), outside);
    // The window's far edges count as on screen: 1000 is inside a width of 1000, and 1001 is the
    // first value outside.
    a.mMousePos = {1001, 5};
    EXPECT_FALSE(a.mouseIsOnScreen());
    a.mMousePos = {1000, 700};
    EXPECT_TRUE(a.mouseIsOnScreen());
}

TEST_F(CoreTest, CenterViewOnLocationCentresThePoint) {
    ZonelApp& a = app();
    const QMath::Vec3 p(10.5f, 7.0f, 0.0f);
    a.centerViewOnlocation(p);
    const QMath::Vec3 screen = a.localToScreen(p);
    // The middle of the 1000 by 700 window is (500, 350). The integer division is exact because
    // setWindowSize keeps both sides even.
    EXPECT_NEAR(screen.x, a.mWindowWidth / 2, 1e-3);
    EXPECT_NEAR(screen.y, a.mWindowHeight / 2, 1e-3);
}

}  // namespace
