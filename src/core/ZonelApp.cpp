// ZonelApp: start-up (earlyInit, init), the new document, the core tick and quit.

#include "core/ZonelApp.h"

#include "core/GlowPattern.h"
#include "core/PreparedPicture.h"
#include "core/Texturer.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/HeapTrim.h"
#include "foundation/Loggin.h"
#include "foundation/Platform.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "foundation/TamShader.h"
#include "foundation/Util.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <new>
#include <utility>
#include <vector>

// Brings the program from settings and preferences to a usable blank document, advances its clocks
// and animations, and stores preferences at exit. earlyInit has to run before init, since it fixes
// the grid size from which cellCount and lineSlotCount size the arrays. init then allocates the
// grid and hands over to newFile, whose clearDocument resets the document record, the cells, the
// textures and the undo history. The update method moves timers, zoom and grid lighting forward
// and reports whether a frame is wanted. Stored settings are kept as a byte string, and comparing
// a fresh one with it reveals edits made outside the undo steps.
int ZonelApp::ZONEL_WIDTH = 512;
int ZonelApp::ZONEL_HEIGHT = ZonelApp::ZONEL_WIDTH;

namespace {

constexpr int kMinGridSide = 128;
// A Zonel holds its column and row in signed 16-bit fields, whose largest value is 32767, so a
// side of 16384 fits with room to spare.
constexpr int kMaxGridSide = 16384;
constexpr int kDefaultCanvasSide = 36;
constexpr float kDefaultPanX = -25.0f;
constexpr float kDefaultPanY = 14.0f;
// A position in mZoomLevels, not a zoom: entry 7 of the table filled in init is 25.
constexpr int kStandardZoomIndex = 7;
// Shown in the crash alerts; the settings key "SupportURL" replaces it.
constexpr const char* kDefaultSupportURL = "https://zonels.example.org/support/";

// Six or eight hexadecimal digits: the colour text the program writes.
bool isHexColorText(const std::string& text) {
    // The length test rejects empty text and also a leading hash sign, since "#ffffff" has seven
    // characters.
    if (text.size() != 6 && text.size() != 8) return false;
    // The lambda takes an unsigned char because isxdigit is undefined for negative values, which a
    // plain char above 127 may give.
    return std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// The colour a preference text names, or opaque white (what an absent preference gives) when the
// text is not a colour.
QMath::Vec4 colorPreference(const std::string& text) {
    // The text is checked before it reaches colorFromHex, so a damaged preference gives opaque
    // white instead of a half-read colour.
    if (!isHexColorText(text)) return {1.0f, 1.0f, 1.0f, 1.0f};
    return Util::colorFromHex(text);
}

// A colour preference's text with each channel rounded to the nearest byte, so that a value the
// user set (an opacity of 50 %, a channel of 128) comes back the same after a restart.
std::string colorPreferenceText(const QMath::Vec4& c) {
    // Rounds to nearest: an opacity of 0.5 becomes 127.5, then 128, and is written as 80. The
    // clamp keeps the result within two hexadecimal digits, and an infinite or NaN channel is
    // written as 00.
    const auto byte = [](float v) { return std::isfinite(v) ? int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)) : 0; };
    // Eight digits and the terminating zero; four channels of at most 255 fill it exactly.
    char text[9];
    std::snprintf(text, sizeof text, "%02x%02x%02x%02x", byte(c.r), byte(c.g), byte(c.b), byte(c.a));
    return text;
}

// Cuts the fraction off where colorPreferenceText rounds: 0.25 gives 63.75 and so 63. Values
// outside 0 to 1 are clamped first, so the conversion stays within a byte.
unsigned char toByte(float channel) { return static_cast<unsigned char>(std::clamp(channel, 0.0f, 1.0f) * 255.0f); }

// The support page's address, ready for an href attribute.
std::string supportURL() {
    // Quotes and angle brackets are replaced because crashCheck places the address inside a quoted
    // attribute, where a quote would end it early. Working character by character into a second
    // string means that replacements are not themselves scanned again.
    const std::string url = ZonelApp::getSupportURL();
    std::string quoted;
    for (char c : url) {
        if (c == '"') quoted += "&quot;";
        else if (c == '<') quoted += "&lt;";
        else if (c == '>') quoted += "&gt;";
        else quoted += c;
    }
    return quoted;
}

// Allocation of a start-up array of count elements, zeroed. A failure ends the program: nothing
// can run without the grid.
template <typename T>
T* allocateZeroed(std::size_t count, const char* name) {
    // This product serves the error message alone. The division two lines below decides whether
    // the size can be represented, and when it cannot, memory stays null and the failure branch
    // runs.
    const std::size_t bytes = count * sizeof(T);
    void* memory = nullptr;
    if (count <= std::numeric_limits<std::size_t>::max() / sizeof(T)) memory = std::calloc(count, sizeof(T));
    if (!memory) {
        Loggin::instance()(LogLevel::Error,
                           "Zonels could not allocate %s (%zu entries, %zu bytes).  There is not enough memory to "
                           "start; lower MaxCanvasWidth and MaxCanvasHeight in the settings file.\n",
                           name, count, bytes);
        // The message is flushed before the program ends, so that it is out even when standard
        // output is buffered.
        std::fflush(stdout);
        std::exit(1);
    }
    return static_cast<T*>(memory);
}

// A ZonelList carries its membership table of 8388608 bytes inside the object, so it belongs on
// the heap. The nothrow form returns null on failure, which lets this function print the list's
// name before exiting; on success the caller gets a list that must be released with delete.
ZonelList* allocateList(const char* name) {
    ZonelList* list = new (std::nothrow) ZonelList();
    if (!list) {
        Loggin::instance()(LogLevel::Error, "Zonels could not allocate %s.  There is not enough memory to start.\n",
                           name);
        std::fflush(stdout);
        std::exit(1);
    }
    return list;
}

}  // namespace

ZonelApp& ZonelApp::instance() {
    // Built on the first call and destroyed at normal program exit, which is when the destructor
    // below releases the grid and the other buffers.
    static ZonelApp app;
    return app;
}

ZonelApp::ZonelApp() {
    mData = DocData();
    mPreviousData = DocData();
    mColorDropVisible = mColorDropSampleTexture = mColorDropSampleColor = true;
}

// Releases each block in the way it was obtained: delete for single objects, delete[] for picture
// and glow buffers, and free for the arrays that allocateZeroed took from calloc. Moving an array
// from one kind of allocation to another means changing its line here too.
ZonelApp::~ZonelApp() {
    clearUndoHistory();
    for (ZonelDrawer* drawer : mDrawers) delete drawer;
    mDrawers.clear();
    for (GLContextResources& set : mContexts) {
        delete set.hdrShader;
        set.hdrShader = nullptr;
    }
    delete mTexturer;
    delete[] mData.mGlowPatternBuffer;
    delete[] mData.mCanvasImageBuffer;
    delete[] mData.mCanvasImageBufferCompressed;
    delete[] mPreview;
    delete mBrushList;
    delete mLineList;
    delete mSearchList;
    std::free(mZonels);
    std::free(mSLUT);
    std::free(mLineWidths);
    std::free(mLineColors);
    std::free(mPreviousLineWidths);
    std::free(mPreviousLineColors);
    std::free(mPreviousZonels);
    std::free(mCoverage);
}

std::size_t ZonelApp::cellCount() {
    // Both factors are widened before the multiplication, so the product is formed in size_t
    // rather than int.
    return static_cast<std::size_t>(ZONEL_WIDTH) * static_cast<std::size_t>(ZONEL_HEIGHT);
}

std::size_t ZonelApp::lineSlotCount() {
    // Equals kLinesPerZonel * (width + 1) * (height + 1), that is, slots for one more column and
    // one more row than the grid has. At 512 x 512 this makes room for 513 x 513 cells' worth of
    // slots.
    return (static_cast<std::size_t>(ZONEL_WIDTH) * kLinesPerZonel + kLinesPerZonel) *
           (static_cast<std::size_t>(ZONEL_HEIGHT) + 1);
}

// Adjusts both values in place and returns true just when the cell limit forced the height down.
// Clamping a side to 128..16384 alone returns false, so the caller's warning does not cover it.
bool ZonelApp::fitGridSize(int& width, int& height) {
    width = std::clamp(width, kMinGridSide, kMaxGridSide);
    height = std::clamp(height, kMinGridSide, kMaxGridSide);
    if (static_cast<std::int64_t>(width) * height <= kMaxGridCells) return false;
    // The width wins and the height gives way. Integer division rounds down, so width * height
    // cannot exceed kMaxGridCells afterwards.
    height = static_cast<int>(kMaxGridCells / width);
    return true;
}

// ---- earlyInit ------------------------------------------------------------------------------

void ZonelApp::earlyInit() {
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo,
        "GPBuffer:  %i.  \nhasCustomGlow: %i.  \ngridDisabled:  %i.  \nexportBorders:  %i.  \nCIBuffer:  %i.  "
        "\nHideGrid:  %i.  \nZonelTransparency:  %i.\n",
        int(offsetof(DocData, mGlowPatternBuffer)), int(offsetof(DocData, hasCustomGlow)),
        int(offsetof(DocData, gridDisabled)), int(offsetof(DocData, exportBorders)),
        int(offsetof(DocData, mCanvasImageBuffer)), int(offsetof(DocData, HideGrid)),
        int(offsetof(DocData, ZonelTransparency)));
    log(LogLevel::Echo,
        "CIBufferCompressed:  %i.  \nCIBufferCompressedSize: %i.  \nZonturing:  %i.  \nzoom:  %i.  \nhalftone:  %i\n",
        int(offsetof(DocData, mCanvasImageBufferCompressed)), int(offsetof(DocData, CIBufferCompressedSize)),
        int(offsetof(DocData, Zonturing)), int(offsetof(DocData, zoom)), int(offsetof(DocData, halftone)));

    Settings::load("resources/defaults.txt");
    Prefs& prefs = Prefs::instance();
    // Defaults go in before the stored preferences are read, so that a stored value replaces its
    // default and not the other way round.
    prefs.setDefaults();
    prefs.read();

    // The present size serves as the starting value, so a setting that is absent leaves that side
    // at 512 on a first run.
    int width = ZONEL_WIDTH;
    int height = ZONEL_HEIGHT;
    Settings& settings = Settings::instance();
    settings.getValue("MaxCanvasWidth", width);
    settings.getValue("MaxCanvasHeight", height);
    // fitGridSize overwrites height, so the clamped request is worked out beforehand for the
    // warning to quote both the requested and the lowered value.
    const int requestedHeight = std::clamp(height, kMinGridSide, kMaxGridSide);
    if (fitGridSize(width, height)) {
        log(LogLevel::Warn,
            "A %i x %i grid holds more than %lli cells; lowering MaxCanvasHeight to %i\n", width, requestedHeight,
            static_cast<long long>(kMaxGridCells), height);
    }
    // Arrays already allocated were sized from the old dimensions. Changing the two statics now
    // would make cellCount and the row arithmetic describe a grid other than the one in memory.
    if (mZonels && (width != ZONEL_WIDTH || height != ZONEL_HEIGHT)) {
        // The grid is allocated once; its size cannot change for the rest of the run.
        log(LogLevel::Warn, "The grid is already %i x %i; keeping it\n", ZONEL_WIDTH, ZONEL_HEIGHT);
    } else {
        ZONEL_WIDTH = width;
        ZONEL_HEIGHT = height;
    }
    std::printf("read canvas size:  %i x %i\n", ZONEL_WIDTH, ZONEL_HEIGHT);
    std::fflush(stdout);
    mFirstLaunchOfVersion = false;

    // Runs after the preferences are read because it may set a flag in them, which a later read
    // could overwrite.
    crashCheck();

    mZNLDirectory = prefs.lastZNLDir;
    if (mZNLDirectory.empty()) mZNLDirectory = Util::getDefaultSaveDir();
    mShowDebugInfo = false;
}

// Acts when the log reports a crash during the previous start, and tells two cases apart by two
// marker texts. If the first shader enable began but its success line is absent, shaders are
// flagged off for later launches. In the other cases the user is offered the log folder.
void ZonelApp::crashCheck() {
    Loggin& log = Loggin::instance();
    if (!log.crashedInStartup) return;
    const bool began = log.findInCrashLog("Begin first shader enable");
    const bool succeeded = log.findInCrashLog("First shader enable successful");
    const std::string url = supportURL();
    if (began && !succeeded) {
        log(LogLevel::Info, "Zonels crashed while loading shaders.  Flagging no shaders in preferences\n");
        Prefs::instance().shaderCrashDetected2 = true;
        Prefs::instance().setCallback();
        Util::showAlert("It appears that Zonels crashed while initializing shaders.  Shaders will be disabled for "
                        "future launches. <a href=\"" + url + "\">Click for more info.</a>");
        // Returning here keeps the shader case to a single alert; the offer to show the log is not
        // made as well.
        return;
    }
    const bool show = Util::showAlert(
        "It appears that Zonels crashed while starting up.  Would you like to help Oakrim Studios out by sending them "
        "your log file?  Click \"Yes\" to show your Zonels-crash-log file.    Learn more at the <a href=\"" + url +
            "\">Oakrim Support Page.</a>",
        true, true);
    if (show) Platform::revealFolder(Loggin::logDirectory());
}

// ---- init -------------------------------------------------------------------------------------

void ZonelApp::logSystemInfo() {
    Loggin& log = Loggin::instance();
    log(LogLevel::Echo, "_______SYSTEM INFO________\n");
    log(LogLevel::Echo, "OS:  %s\n", Util::getOSDescription().c_str());
    log(LogLevel::Echo, "Zonels Version:  %s\n", Util::getVersionString().c_str());
    log(LogLevel::Echo, "Launch Count:  %i\n", Prefs::instance().launchCount);
    log(LogLevel::Echo, "Max canvas:  %i x %i\n", ZONEL_WIDTH, ZONEL_HEIGHT);
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The C library counts months from 0 and years from 1900, hence the two additions.
    log(LogLevel::Echo, "Running Zonels on %i-%i-%i %02i:%02i\n", local.tm_mon + 1, local.tm_mday,
        local.tm_year + 1900, local.tm_hour, local.tm_min);
}

// Runs once, with mZonels as the marker. Since mZonels is filled after the other arrays, a
// non-null value also means that those exist. The sizes come from ZONEL_WIDTH and ZONEL_HEIGHT, so
// these must be final before the call.
void ZonelApp::allocateGrid() {
    if (mZonels) return;  // allocated once per run
    ScopedBlock block("Allocate Zonel stuff");
    const std::size_t cells = cellCount();
    const std::size_t slotCount = lineSlotCount();
    // Sized to the larger of two needs, the number of line slots and the list table size, so an
    // index valid for either stays inside the buffer.
    mCoverage = allocateZeroed<float>(std::max<std::size_t>(slotCount, ZonelList::kTableSize), "the coverage buffer");
    mPreviousZonels = allocateZeroed<ZonelBytes>(cells, "the previous cells");
    mPreviousLineColors = allocateZeroed<std::uint32_t>(slotCount, "the previous line colours");
    mPreviousLineWidths = allocateZeroed<signed char>(slotCount, "the previous line widths");
    mLineColors = allocateZeroed<std::uint32_t>(slotCount, "the line colours");
    mLineWidths = allocateZeroed<signed char>(slotCount, "the line widths");
    // The line arrays have just come zeroed from calloc, so the first resetCells can skip clearing
    // them.
    mLineStoreFresh = true;
    mSLUT = allocateZeroed<std::int64_t>(cells, "the selection lookup table");
    std::printf("Some sizes:  HW:  %i.  HH:  %i.    %i, %i, %i, all Zonels:  %li\n", ZONEL_WIDTH, ZONEL_HEIGHT,
                int(ZonelList::kTableSize), int(slotCount), int(cells), long(cells * sizeof(Zonel)));
    std::fflush(stdout);
    updateSLUT();
    // No constructor runs on these cells. That works because the member defaults of Zonel are zero
    // throughout, the same state calloc leaves. Their places are set later by resetCells.
    mZonels = allocateZeroed<Zonel>(cells, "the cell grid");
    mBrushList = allocateList("the brush list");
    mLineList = allocateList("the line list");
    mSearchList = allocateList("the search list");
}

void ZonelApp::readColorPreferences() {
    const Prefs& prefs = Prefs::instance();
    const QMath::Vec4 fg = colorPreference(prefs.foregroundColor);
    const QMath::Vec4 bg = colorPreference(prefs.backgroundColor);
    mForegroundColor = QMath::Vec3(fg.r, fg.g, fg.b);
    // The foreground's fourth channel doubles as the paint opacity, which quit writes back into
    // the same preference. The background's fourth channel is not used.
    mPaintOpacity = fg.a;
    mBackgroundColor = QMath::Vec3(bg.r, bg.g, bg.b);
    std::printf("foreground color:  %.2f, %.2f, %.2f (%.2f)\n", fg.r, fg.g, fg.b, fg.a);
    std::fflush(stdout);
}

void ZonelApp::makeShaderObjects() {
    for (GLContextResources& set : mContexts) {
        // A set that already has its shader is passed over, so a repeated call neither leaks nor
        // replaces one.
        if (set.hdrShader) continue;
        bool ok = false;
        set.hdrShader = new TamShader("./resources/HDR2SDR", ok);
    }
}

// Turns text into seconds, falling back to 10 when it is null, empty, not a plain number or longer
// than a day (86400000 ms). For example "2500" gives 2.5.
float ZonelApp::firstAutosaveSeconds(const char* milliseconds) {
    constexpr float kUsual = 10.0f;
    constexpr unsigned long kLongest = 24ul * 60 * 60 * 1000;
    if (!milliseconds) return kUsual;
    const char* end = milliseconds + std::strlen(milliseconds);
    unsigned long ms = 0;
    // from_chars skips no spaces and takes no sign for an unsigned type, so " 500" and "-5" fail.
    // Comparing stop with end also rejects trailing text such as "500ms".
    const auto [stop, error] = std::from_chars(milliseconds, end, ms);
    if (milliseconds == end || error != std::errc() || stop != end || ms > kLongest) return kUsual;
    return static_cast<float>(ms) / 1000.0f;
}

void ZonelApp::init() {
    ScopedBlock block("Init Zonel App");
    Loggin& log = Loggin::instance();
    logSystemInfo();

    {
        ScopedBlock points("Init Zonel points");
        mShadersDisabled = false;
        bool allowFBO = true;
        Settings::instance().getValue("allowFBO", allowFBO);
        mFBOsDisabled = !allowFBO;
        mTurbo = false;
        mTurboTimer = 0.0f;
        mExportPath.clear();
        mExportBuffer = nullptr;
        mExportTilesX = mExportTilesY = mExportTileX = mExportTileY = 0;
        mExportGlowOnly = false;
        mShowDebugInfo = mShaderDebugMode = mShaderTestMode = false;
        mShowHistogram = false;
        mSecretCodeProgress = 0;
        mGridToolMode = SetLines;

        mGLVersion = 1.1f;
        Zonel::initGeometry();
        mAutosaveTimer = firstAutosaveSeconds(std::getenv("ZONELS_FIRST_AUTOSAVE_AFTER_MS"));
    }
    {
        ScopedBlock three("Init 3");
        mBGPatternWidth = mBGPatternHeight = 32;
        log(LogLevel::Info, "zonel size:  %i\n", int(sizeof(Zonel)));
        mUseHDR = true;
        mGridLineWidth = 24;
        mLightupGrid = false;
        mLightupAmount = 0.0f;
        mLightupRate = 1.0f;
        mLightupHold = 0.0f;
        mLightupHoldTime = 0.5f;

        // The document record starts from zero; the new document below fills it in.
        unsigned char zeros[DocData::kSize] = {};
        // The glow buffer's pointer is held aside while the record is overwritten from zero bytes,
        // then put back, so that the buffer is not lost.
        unsigned char* glow = mData.mGlowPatternBuffer;
        mData.fromBytes(zeros);
        mData.mGlowPatternBuffer = glow;
        buildGlowTexture();
        mCurrentContext = ContextMain;
        mHeadless = false;
        mGlowDownsample = 4;
    }
    // Has to come before newFile below, because resetCells returns at once while there is no grid.
    allocateGrid();
    {
        ScopedBlock four("Init 4");
        mFillTolerance = 0.0f;
        mShiftDown = mSpaceDown = false;
        mData.panX = kDefaultPanX;
        mData.panY = kDefaultPanY;
        mGLReady = false;
        mLeftButtonDown = mRightButtonDown = false;
        mMousePos = IntPoint();
        mRawMousePos = IntPoint();
        mWindowWidth = 1000;
        mWindowHeight = 700;
        // A starting value that readColorPreferences, called next, replaces with the stored
        // opacity.
        mPaintOpacity = 1.0f;
        readColorPreferences();

        mAlwaysDoFullRedraw = false;
        Settings::instance().getValue("alwaysDoFullRedraw", mAlwaysDoFullRedraw);
        mBaseTool = Paint;
        // Runs from the closest zoom to the farthest. It must be filled before newFile, since
        // resetDocData reads the entry at mZoomIndex.
        mZoomLevels = {600, 400, 200, 100, 50, 40, 30, 25, 20, 16, 12, 10, 8, 6, 3, 2, 1};
        mZoomIndex = kStandardZoomIndex;
        if (!mTexturer) mTexturer = new Texturer();

        mShowBackground = true;
        mSnapToGrid = true;
        mHasSelection = false;
        newFile();
    }
    {
        ScopedBlock five("Init 5");
        mGlowTime = mSceneTime = 0.05f;
        mTool = Paint;
        mMaxUndoStates = 50;
        mBrushSize = mEraseSize = 1;
        mEraseOpacity = 1.0f;
        const int tabletMode = Prefs::instance().tabletMode;
        // A stored mode outside the range None to TwoColor becomes None, so that a damaged
        // preference cannot select a mode that does not exist.
        mPenPressureMode = (tabletMode >= static_cast<int>(PenPressureMode::None) &&
                            tabletMode <= static_cast<int>(PenPressureMode::TwoColor))
                               ? tabletMode
                               : static_cast<int>(PenPressureMode::None);
        mPenPressure = 0.0f;
        mContiguousFill = true;
        mExportGlowSampling = 1;
        makeShaderObjects();

        mData.zoom = mZoomLevels[static_cast<std::size_t>(mZoomIndex)];
        mGridLinesOutside = false;
        updateInterfaceForCurrentVersion();
    }
    // Set again after newFile because the steps since then may have touched the document. Taking
    // the settings baseline last keeps start-up itself from being noticed as an edit.
    mNeedsSave = false;
    mNeedsAutosave = false;
    keepStoredSettings();
}

// ---- newFile ----------------------------------------------------------------------------------

void ZonelApp::releaseCanvasImage(const char* where) {
    Loggin& log = Loggin::instance();
    if (mData.mCanvasImageBuffer) {
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "docData().mCanvasImageBuffer",
            reinterpret_cast<unsigned long>(mData.mCanvasImageBuffer), where);
        delete[] mData.mCanvasImageBuffer;
        // Nulling the pointer makes a second call harmless and keeps the destructor from freeing
        // the same block twice.
        mData.mCanvasImageBuffer = nullptr;
    }
    if (mData.mCanvasImageBufferCompressed) {
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "docData().mCanvasImageBufferCompressed",
            reinterpret_cast<unsigned long>(mData.mCanvasImageBufferCompressed), where);
        delete[] mData.mCanvasImageBufferCompressed;
        mData.mCanvasImageBufferCompressed = nullptr;
    }
    // Its levels, and its picture in the GL, go with it.
    PreparedPictures::forgetLevels(PreparedPictures::Picture::Canvas);
    // Done even when there was no buffer, so that both the picture's prepared levels and its GL
    // texture are renewed in every context set.
    for (GLContextResources& set : mContexts) set.canvasTextureDirty = true;
}

void ZonelApp::resetDocData() {
    Settings& settings = Settings::instance();

    // The glow pattern is rebuilt below. A default one, and the default one's buffer holding a
    // read pattern, keep their buffer through the reset (the rebuild fills it again); any other
    // loaded one is freed before the reset forgets it.
    unsigned char* const glow = mData.mGlowPatternBuffer;
    const std::int32_t glowWidth = mData.mGlowPatternWidth, glowHeight = mData.mGlowPatternHeight;
    // Kept when the pattern is not custom, or when it is custom but lives in the default buffer. A
    // custom pattern in its own buffer is freed here, because the assignment below drops the last
    // pointer to it in the record.
    const bool keepGlow = glow && (!mData.hasCustomGlow || GlowPattern::isDefaultBuffer(glow));
    if (glow && !keepGlow) {
        Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "docData().mGlowPatternBuffer",
                           reinterpret_cast<unsigned long>(glow), "newFile");
        delete[] glow;
    }
    // Overwrites the canvas image pointers as well, so releaseCanvasImage has to be called first,
    // as clearDocument does.
    mData = DocData();
    if (keepGlow) {
        mData.mGlowPatternBuffer = glow;
        mData.mGlowPatternWidth = glowWidth;
        mData.mGlowPatternHeight = glowHeight;
    }
    mData.cropX1 = kDefaultCanvasSide;
    mData.cropY1 = kDefaultCanvasSide;
    mData.panX = kDefaultPanX;
    mData.panY = kDefaultPanY;
    mZoomIndex = kStandardZoomIndex;
    // A zoom of 0 would divide the view by zero until the next tick.
    mData.zoom = mZoomLevels[static_cast<std::size_t>(mZoomIndex)];

    mData.hasCustomGlow = false;
    buildGlowTexture();

    int canvasWidth = mData.cropX1;
    // The crop's far edge starts at 36 and is held between 1 and the grid width, so a setting of 0
    // still gives one column and an oversized one stops at the grid's edge.
    if (settings.getValue("canvasWidth", canvasWidth)) mData.cropX1 = std::clamp(canvasWidth, 1, ZONEL_WIDTH);
    int canvasHeight = mData.cropY1;
    if (settings.getValue("canvasHeight", canvasHeight)) mData.cropY1 = std::clamp(canvasHeight, 1, ZONEL_HEIGHT);
    bool gridOff = mData.gridDisabled;
    if (settings.getValue("gridoff", gridOff)) mData.gridDisabled = gridOff;

    mData.canvasColor[0] = mData.canvasColor[1] = mData.canvasColor[2] = toByte(0.25f);
    mData.canvasColor[3] = 255;
    std::string canvasColor;
    // Text that is not six or eight hexadecimal digits leaves the default grey of 63, 63, 63 with
    // full alpha.
    if (settings.getValue("canvasColor", canvasColor) && isHexColorText(canvasColor)) {
        const QMath::Vec4 c = Util::colorFromHex(canvasColor);
        mData.canvasColor[0] = toByte(c.r);
        mData.canvasColor[1] = toByte(c.g);
        mData.canvasColor[2] = toByte(c.b);
        mData.canvasColor[3] = toByte(c.a);
    }
    mData.outlineWidth = 0.05f;
    float outlineWidth = mData.outlineWidth;
    // The finiteness test comes first because clamping does not remove a NaN; such a setting
    // leaves the width at 0.05.
    if (settings.getValue("outlineWidth", outlineWidth) && std::isfinite(outlineWidth))
        mData.outlineWidth = std::clamp(outlineWidth, 0.0f, 0.5f);
}

void ZonelApp::resetCells() {
    if (!mZonels) return;
    const std::size_t cells = cellCount();
    // A cell's place (column, row, index, neighbours, centre) never changes once set: every
    // writer of the grid writes stored parts only. So it is set once per grid; after that a new
    // document clears the stored parts alone (all 12 bytes, so that nothing of the document
    // before survives in a cell the next one does not fill).
    if (mPlacedGrid != mZonels) {
        // The index runs row by row, so with a width of 512 cell 1000 lies in column 488 of row 1.
        const std::size_t width = static_cast<std::size_t>(ZONEL_WIDTH);
        for (std::size_t i = 0; i < cells; ++i) mZonels[i].setIndex(int(i % width), int(i / width), int(i));
        mPlacedGrid = mZonels;
    }
    for (std::size_t i = 0; i < cells; ++i) {
        // Plain stores: a copy from a blank part becomes one checked memset call per cell in the
        // sanitizer builds.
        Zonel& cell = mZonels[i];
        cell.color[0] = cell.color[1] = cell.color[2] = cell.color[3] = 0;
        cell.texID = 0;
        cell.unnamed[0] = cell.unnamed[1] = cell.unnamed[2] = 0;
        cell.reserved[0] = cell.reserved[1] = cell.reserved[2] = cell.reserved[3] = 0;
    }
    // Every slot of every cell; the tail of the store past the last cell is never addressed.
    if (!mLineStoreFresh) {
        const std::size_t slotCount = cellCount() * kLinesPerZonel;
        // Whole blocks (a fill by element is checked per element in the sanitizer builds), their
        // pages given back rather than written: the store takes memory only where lines are.
        HeapTrim::zeroAndGiveBack(mLineColors, slotCount * sizeof *mLineColors);
        HeapTrim::zeroAndGiveBack(mLineWidths, slotCount * sizeof *mLineWidths);
    }
    // From here on the document may write lines, so the next reset has to clear the store.
    mLineStoreFresh = false;
}

void ZonelApp::newFile() { clearDocument(true); }

// Order matters here. The preview ends before the record is reset, the canvas image is freed
// before its pointers are overwritten, and the snapshot and the settings baseline come last so
// that they describe the finished blank document. With takeSnapshot false, the previous-state copy
// is left for the caller to deal with.
void ZonelApp::clearDocument(bool takeSnapshot) {
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "MAKE NEW FILE\n");
    PreparedPictures::noteDocumentBegun();
    endPreview();
    postRedraw(true);
    mExportPath.clear();
    mNeedsSave = false;
    mNeedsAutosave = false;
    std::printf("CHANGE FILENAME FROM %s to %s\n", mFilename.c_str(), "");
    std::fflush(stdout);
    mFilename.clear();
    mReadOnlyFile.clear();

    releaseCanvasImage("newFile");
    resetDocData();
    mPreviewAge = 999.9f;  // a preview made before shows the document that was open

    for (ZonelDrawer* drawer : mDrawers) drawer->resetToNew();
    mHasLines = true;
    bool transparent = false;
    // Without the setting, the canvas type stays as the fresh record had it; with it, either value
    // is assigned explicitly.
    if (Settings::instance().getValue("transparentcanvas", transparent))
        mData.canvasType = transparent ? Transparent : Color;

    selectNone();
    resetCells();

    if (mTexturer) {
        mTexturer->clearAll();
        mTexturer->addImage("");
    }
    mData.Zonturing = false;

    mData.glowAmount = 0.02f;
    mData.glowRadius = DocData::kDefaultGlowRadius;

    setCurrentDrawer(0);
    clearUndoHistory();
    if (takeSnapshot) copyToPrevoiusState();
    Util::fileWasLoaded();
    keepStoredSettings();
    // The pictures of the document before were large blocks: those the heap kept rather than
    // mapped on their own go back to the system once the GL, too, has let go of their textures.
    HeapTrim::afterNextFrame();
}

// ---- Small setters and getters ------------------------------------------------------------------

void ZonelApp::postRedraw(bool edit) {
    // An edit renews a short turbo period, provided the preference allows it. The update method
    // counts the timer down and asks for one more redraw when it runs out.
    if (edit && Prefs::instance().allowTurboMode) mTurboTimer = 0.1f;
    mNeedsRedraw = true;
}

void ZonelApp::setNeedsSave() {
    mNeedsSave = true;
    mNeedsAutosave = true;
}

// Builds a byte string to compare, not to load: the document record, the current drawer,
// mPicturesPut, the state of the drawers in order, and the texture settings. The preview is set
// aside while it is built, so a value merely being tried does not count as a change.
std::vector<unsigned char> ZonelApp::storedSettings() {
    const PreviewAside aside(*this);
    std::vector<unsigned char> out(DocData::kSize);
    mData.toBytes(out.data());
    constexpr std::size_t view = offsetof(DocData, zoom);
    constexpr std::size_t viewEnd = offsetof(DocData, panY) + sizeof(float);
    // Blanks the span from zoom through panY, so that zooming or panning does not look like an
    // edit. It relies on the order of these fields in DocData; a field placed between them would
    // go unnoticed too.
    std::memset(out.data() + view, 0, viewEnd - view);
    auto put = [&out](const void* from, std::size_t bytes) {
        const auto* b = static_cast<const unsigned char*>(from);
        out.insert(out.end(), b, b + bytes);
    };
    const std::int32_t current = mCurrentDrawer;
    put(&current, sizeof current);
    put(&mPicturesPut, sizeof mPicturesPut);
    for (ZonelDrawer* drawer : mDrawers) {
        const std::vector<char> state = drawer ? drawer->stateRecord() : std::vector<char>();
        // The length goes before the state so that neighbouring records cannot run together: "ab"
        // then "c" differs from "a" then "bc". A missing drawer is written as length 0, which
        // keeps the later ones in step.
        const std::uint32_t length = static_cast<std::uint32_t>(state.size());
        put(&length, sizeof length);
        put(state.data(), state.size());
    }
    if (mTexturer) mTexturer->appendSettingsRecord(out);
    return out;
}

void ZonelApp::markEditOutsideSteps() {
    setNeedsSave();
    ++mMarkEpoch;
}

void ZonelApp::keepStoredSettings() {
    mKeptSettings = storedSettings();
    ++mMarkEpoch;
}

bool ZonelApp::noticeSettingsEdits() {
    std::vector<unsigned char> now = storedSettings();
    if (now == mKeptSettings) return false;
    // The new bytes become the baseline, so one change is reported once and not on each later
    // call.
    mKeptSettings = std::move(now);
    Loggin::instance()(LogLevel::Info, "The document's settings changed\n");
    markEditOutsideSteps();
    return true;
}

void ZonelApp::setCanvasMode(CanvasType type) {
    mData.canvasType = type;
    mNeedsRedraw = true;
}

// Changes the record without marking the document as needing a save; noticeSettingsEdits is what
// compares the stored bytes and does the marking.
void ZonelApp::setGlow(float amount) { mData.glowAmount = amount; }

// The answer on float textures was given once, by the GL with a context current, so this may be
// called from anywhere (a panel's slot runs with no context current).
void ZonelApp::setUseHDR(bool on) { mUseHDR = on && Util::floatTextureSupported(); }

void ZonelApp::setLightupGrid() {
    if (!Prefs::instance().lightUpGrid) return;
    mLightupGrid = true;
    // Restarts the hold period. While it lasts, update brightens the grid, and afterwards lets it
    // fade.
    mLightupHold = mLightupHoldTime;
}

QMath::Vec4 ZonelApp::getCanvasColor() {
    const unsigned char* c = mData.canvasColor;
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

QMath::Vec4 ZonelApp::getGridColor() {
    const unsigned char* c = mData.gridColor;
    return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, c[3] / 255.0f};
}

float ZonelApp::getGLVersion() { return mGLVersion; }

std::string ZonelApp::getSplashImage() { return "resources/ui/splash.png"; }

// ---- The core tick --------------------------------------------------------------------------------

bool ZonelApp::update(float dt) {
    const bool turboAllowed = Prefs::instance().allowTurboMode;
    auto requestRedraw = [&] {
        if (turboAllowed) mTurboTimer = 0.1f;
        mNeedsRedraw = true;
    };

    // A stalled tick must not make the animations jump, and every tick advances. (A negative or
    // NaN dt counts as the shortest tick.)
    if (!(dt >= 0.001f)) dt = 0.001f;
    if (dt > 0.09f) dt = 0.09f;

    mPreviewAge += dt;
    mAutosaveTimer -= dt;
    if (mTexturer) mTexturer->update(dt);

    // With the left button held the timer falls at a tenth of the speed, so 0.1 s of turbo lasts
    // about 1 s during a stroke.
    mTurboTimer -= mLeftButtonDown ? 0.1f * dt : dt;
    // Adding dt back recovers the earlier value when the button is up, so the test holds in the
    // tick that crosses zero and not in those that follow.
    if (mTurboTimer <= 0.0f && mTurboTimer + dt > 0.0f) {
        mNeedsRedraw = true;
        mTurbo = false;
    }

    // Waits for the button to be released, so that no save starts in the middle of a stroke. The
    // timer goes on falling meanwhile, and also while nothing needs saving, so after a long idle
    // spell an edit is saved on the next tick with the button up.
    if (mNeedsAutosave && mAutosaveTimer <= 0.0f && !mLeftButtonDown) {
        save("");
        mAutosaveTimer = 30.0f;
    }

    const float target = mZoomLevels[static_cast<std::size_t>(std::clamp<int>(mZoomIndex, 0, int(mZoomLevels.size()) - 1))];
    if (mData.zoom != target || mZoomSpeed != 0.0f) requestRedraw();

    mTime += dt;

    if (mCurrentContext >= ContextMain && mCurrentContext <= ContextExport && mContexts[mCurrentContext].initialized) {
        ++mReadyTicks;
        // Tests for equality, so that as the count moves past 5 the call is not repeated. Ticks
        // without an initialized context are not counted.
        if (mReadyTicks == 5) Loggin::instance().startupComplete();
    }

    const float v = (target - mData.zoom) * 6.0f;
    // Covers 6 * dt of the remaining gap. From 25 towards 50 with dt 0.05, v is 150 and the zoom
    // becomes 32.5. As dt is at most 0.09, a step covers at most 54 % of the gap and cannot
    // overshoot.
    mData.zoom += dt * v;
    // Speed relative to the zoom just reached, which therefore must not be 0. A leftover non-zero
    // speed makes the next tick ask for one more redraw after the zoom has settled.
    mZoomSpeed = std::fabs(v / mData.zoom);

    // With the rate of 1 set in init, the grid brightens fully in about a sixth of a second and
    // fades over one second once the hold has run out.
    const float step = mLightupRate * dt;
    if (mLightupHold > 0.0f)
        mLightupAmount += 6.0f * step;
    else
        mLightupAmount -= step;
    mLightupHold = std::min(std::max(mLightupHold - dt, 0.0f), mLightupHoldTime);
    if (mLightupAmount > 1.0f) {
        mLightupAmount = 1.0f;
        requestRedraw();
    } else if (mLightupAmount < 0.0f) {
        mLightupAmount = 0.0f;
    } else if (mLightupAmount > 0.0f) {
        requestRedraw();
    }

    if (ZonelDrawer* drawer = getCurrentDrawer())
        if (drawer->update(dt)) mNeedsRedraw = true;

    // Without animated zoom, the step taken above is discarded and the target is reached within
    // this tick.
    if (v != 0.0f && !Prefs::instance().dynamicZoom) {
        mData.zoom = target;
        mZoomSpeed = 0.0f;
        return true;
    }
    if (std::fabs(mData.zoom - target) > 0.1f) {
        pan(0.0f, 0.0f);
        return true;
    }
    // With the zoom at rest, a frame is still wanted while there is a selection, a pending redraw
    // or the full-redraw setting.
    if (mData.zoom == target) return !mSelection.empty() || mNeedsRedraw || mAlwaysDoFullRedraw;
    requestRedraw();
    // The easing shrinks the gap by a fraction at a time and would linger near the target, so the
    // last 0.1 is closed in one step.
    mData.zoom = target;
    pan(0.0f, 0.0f);
    return true;
}

std::string ZonelApp::getSupportURL() {
    std::string url;
    // An empty setting counts as absent, so the result is not empty.
    if (!Settings::instance().getValue("SupportURL", url) || url.empty()) url = kDefaultSupportURL;
    return url;
}

// ---- quit -----------------------------------------------------------------------------------------

void ZonelApp::quit(bool keepAutosave) {
    // A colour only previewed is not stored.
    endPreview();
    Prefs& prefs = Prefs::instance();
    // Colour and opacity go into one eight-digit text, which readColorPreferences takes apart at
    // the next start. This relies on the preview having ended above, so that the members hold the
    // chosen colour.
    prefs.foregroundColor =
        colorPreferenceText(QMath::Vec4(mForegroundColor.x, mForegroundColor.y, mForegroundColor.z, mPaintOpacity));
    prefs.setCallback();
    prefs.backgroundColor =
        colorPreferenceText(QMath::Vec4(mBackgroundColor.x, mBackgroundColor.y, mBackgroundColor.z, 1.0f));
    prefs.setCallback();
    prefs.launchCount += 1;
    prefs.setCallback();
    prefs.tabletMode = mPenPressureMode;
    prefs.setCallback();
    // Comes after the changes above, so that one write carries them together.
    prefs.write();
    // With keepAutosave true, the autosaves stay on disk; otherwise this document's file is
    // removed and forgetOtherAutosaves is called for the rest.
    if (!keepAutosave) {
        std::remove(getAutosaveName().c_str());
        forgetOtherAutosaves(false);
    }
}
