#pragma once
// Shared by the editing tests (tools, painting, selection, undo): the document core headless in
// an isolated home, started once per process, a fresh document before each test with a view that
// shows the whole canvas, and helpers that drive the core through its own entry points (pointer
// moves, button presses, keys) over given cells.

#include "core/UndoField.h"
#include "core/ZonelApp.h"

#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <Qt>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

namespace edit {

// Home, configuration and state in a temporary folder, questions answered by themselves, and a
// working folder with its own copy of the settings file. Made before anything asks for a folder.
struct IsolatedRun {
    zt::TempDir dir;
    std::string work = dir.file("work");
    IsolatedRun() {
        for (const auto& [name, value] : zt::isolatedEnvironment(dir.path())) setenv(name.c_str(), value.c_str(), 1);
        setenv("ZONELS_AUTO_ANSWER", "yes", 1);
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        std::filesystem::create_directories(work + "/resources");
        zt::writeFile(work + "/resources/defaults.txt",
                      zt::readFile(std::string(ZONELS_SOURCE_DIR) + "/resources/defaults.txt"));
        if (chdir(work.c_str()) != 0) std::abort();
    }
};
inline const IsolatedRun& isolatedRun() {
    static const IsolatedRun run;
    return run;
}

inline ZonelApp& app() { return ZonelApp::instance(); }

using Cell = std::pair<int, int>;  // column, row

// The cell bytes R, G, B, A.
struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
inline std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

// Everything undo must restore: every grid cell's stored part, the whole line store and the
// floating selection (stored parts and places).
struct DocImage {
    std::vector<ZonelBytes> cells;
    std::vector<std::uint32_t> lineColors;
    std::vector<signed char> lineWidths;
    struct Copy {
        ZonelBytes bytes;
        int col, row, index;
        bool operator==(const Copy& o) const {
            return bytes == o.bytes && col == o.col && row == o.row && index == o.index;
        }
    };
    std::vector<Copy> selection;
    int cropX0 = 0, cropX1 = 0, cropY0 = 0, cropY1 = 0;

    static DocImage take() {
        ZonelApp& a = app();
        DocImage d;
        const std::size_t n = ZonelApp::cellCount();
        d.cells.resize(n);
        for (std::size_t i = 0; i < n; ++i) d.cells[i] = a.mZonels[i].storedPart();
        const std::size_t slotTotal = ZonelApp::lineSlotCount();
        d.lineColors.assign(a.mLineColors, a.mLineColors + slotTotal);
        d.lineWidths.assign(a.mLineWidths, a.mLineWidths + slotTotal);
        for (const Zonel& z : a.mSelection) d.selection.push_back({z.storedPart(), z.idx, z.idy, z.index});
        d.cropX0 = a.mData.cropX0;
        d.cropX1 = a.mData.cropX1;
        d.cropY0 = a.mData.cropY0;
        d.cropY1 = a.mData.cropY1;
        return d;
    }
    // The first difference, or empty.
    std::string diff(const DocImage& o) const {
        for (std::size_t i = 0; i < cells.size(); ++i)
            if (cells[i] != o.cells[i]) return "cell " + std::to_string(i);
        for (std::size_t i = 0; i < lineColors.size(); ++i)
            if (lineColors[i] != o.lineColors[i] || lineWidths[i] != o.lineWidths[i])
                return "line slot " + std::to_string(i);
        if (selection.size() != o.selection.size())
            return "selection size " + std::to_string(selection.size()) + " vs " + std::to_string(o.selection.size());
        for (std::size_t i = 0; i < selection.size(); ++i)
            if (!(selection[i] == o.selection[i])) return "selection copy " + std::to_string(i);
        if (cropX0 != o.cropX0 || cropX1 != o.cropX1 || cropY0 != o.cropY0 || cropY1 != o.cropY1) return "canvas";
        return {};
    }
};

class EditingTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        isolatedRun();
        static bool started = false;
        if (started) return;
        started = true;
        app().earlyInit();
        app().init();
    }

    void SetUp() override {
        Prefs& prefs = Prefs::instance();
        prefs.allowTurboMode = false;
        prefs.dynamicZoom = false;
        prefs.scrollToZoom = false;
        prefs.lightUpGrid = false;
        prefs.expOn = false;
        prefs.expUnlocked = false;

        ZonelApp& a = app();
        a.mLeftButtonDown = a.mRightButtonDown = false;
        a.mShiftDown = a.mSpaceDown = false;
        a.mTool = a.mBaseTool = ZonelApp::Paint;
        a.newFile();
        a.mClipboard.clear();
        a.mSecretCodeProgress = 0;

        a.mBrushSize = a.mEraseSize = 1;
        a.mPaintOpacity = a.mEraseOpacity = 1.0f;
        a.mForegroundColor = QMath::Vec3(1.0f, 0.0f, 0.0f);
        a.mBackgroundColor = QMath::Vec3(0.0f, 0.0f, 1.0f);
        a.mFillTolerance = 0.0f;
        a.mContiguousFill = true;
        a.mPenPressureActive = false;
        a.mPenPressure = 1.0f;
        a.mPenPressureMode = static_cast<int>(PenPressureMode::None);
        a.mUsingTabletEraser = false;
        a.mGridToolMode = ZonelApp::SetLines;
        a.mGridLineWidth = 24;
        a.mGridLinesOutside = false;
        a.mReplaceMode = false;
        a.mColorDropVisible = a.mColorDropSampleColor = a.mColorDropSampleTexture = true;
        a.mSnapToGrid = true;

        // A view that shows the whole 36 x 36 canvas: 1000 x 1000 pixels at 20 pixels per row,
        // centred on the canvas.
        a.setWindowSize(1000, 1000);
        a.mZoomIndex = 8;
        a.mData.zoom = 20.0f;
        a.setPan(-20.78f, 17.5f);
        // A pointer position no test uses, so that the first move is never a zero move.
        a.mMousePos = a.mRawMousePos = ZonelApp::IntPoint{-7, -7};
        a.mNeedsRedraw = false;
        a.mTurboTimer = 0.0f;
    }

    void TearDown() override {
        ZonelApp& a = app();
        a.mLeftButtonDown = a.mRightButtonDown = false;
        a.mShiftDown = a.mSpaceDown = false;
    }

public:
    // ---- Cells --------------------------------------------------------------------------------

    static int indexOf(int col, int row) { return col + row * ZonelApp::ZONEL_WIDTH; }
    static Zonel& cell(int col, int row) { return app().mZonels[indexOf(col, row)]; }
    static Rgba bytes(const Zonel& z) { return {z.color[0], z.color[1], z.color[2], z.color[3]}; }
    static Rgba at(int col, int row) { return bytes(cell(col, row)); }
    static void put(int col, int row, Rgba c, int tex = 0) {
        Zonel& z = cell(col, row);
        z.color[0] = static_cast<unsigned char>(c.r);
        z.color[1] = static_cast<unsigned char>(c.g);
        z.color[2] = static_cast<unsigned char>(c.b);
        z.color[3] = static_cast<unsigned char>(c.a);
        z.texID = static_cast<unsigned char>(tex);
    }
    // The selection copy standing at (col, row), or null.
    static Zonel* copyAt(int col, int row) { return app().getSelectionZonelAt(col, row); }
    static void setCanvas(int x0, int y0, int x1, int y1) {
        DocData& d = app().mData;
        d.cropX0 = x0;
        d.cropY0 = y0;
        d.cropX1 = x1;
        d.cropY1 = y1;
    }
    static int slot(int col, int row, int k) { return indexOf(col, row) * ZonelApp::kLinesPerZonel + k; }

    // ---- Pointer ------------------------------------------------------------------------------

    // The local (document) position of a cell's centre.
    static QMath::Vec3 centre(int col, int row) { return {col + ((row & 1) ? 0.5f : 0.0f), float(row), 0.0f}; }
    // Moves the pointer to a local position (through widget pixels, y downwards).
    static void moveToLocal(QMath::Vec3 p) {
        ZonelApp& a = app();
        const QMath::Vec3 s = a.localToScreen(p);
        a.mouseMotion(static_cast<int>(s.x), a.mWindowHeight - static_cast<int>(s.y));
    }
    static void moveTo(int col, int row) { moveToLocal(centre(col, row)); }
    static void moveTo(Cell c) { moveTo(c.first, c.second); }
    static void press() { app().mouseClick(false, true); }
    static void release() { app().mouseClick(false, false); }
    static void pressAt(int col, int row) {
        moveTo(col, row);
        press();
    }
    static void click(int col, int row) {
        pressAt(col, row);
        release();
    }
    // A press on the first cell, a move over each further cell and a release.
    static void stroke(const std::vector<Cell>& cells) {
        moveTo(cells.front());
        press();
        for (std::size_t i = 1; i < cells.size(); ++i) moveTo(cells[i]);
        release();
    }
    static void key(int k) {
        app().keyboard(k, true);
        app().keyboard(k, false);
    }
    static void tool(ZonelApp::ClickMode t) { app().setTool(t); }

    // ---- Log ----------------------------------------------------------------------------------

    static std::size_t logMark() { return Loggin::instance().sessionLog.size(); }
    static std::string logSince(std::size_t mark) { return Loggin::instance().sessionLog.substr(mark); }
};

}  // namespace edit
