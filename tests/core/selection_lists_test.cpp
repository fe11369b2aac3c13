// The scratch lists of the core (brush footprint, line cells, searches) under a long seeded mix of
// selection edits, histogram frames, drags, fills and wand selections. After every step each
// list is empty again and its membership table agrees with it, so a later Fill or Magic Wand
// reaches every cell it should: the fills and wand selections are checked against a search of
// their own over the grid.
#include "core/render_fixture.h"

#include <cstring>
#include <deque>
#include <random>
#include <set>

namespace {

using rt::app;
using CM = ZonelApp::ClickMode;

constexpr int kSide = 24;  // canvas columns and rows; the whole canvas fits the 256 x 256 view

struct Rgba {
    int r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};
std::ostream& operator<<(std::ostream& os, const Rgba& c) {
    return os << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")";
}

class SelectionLists : public rt::RenderTest {
protected:
    void SetUp() override {
        rt::RenderTest::SetUp();
        if (HasFatalFailure()) return;
        Prefs& prefs = Prefs::instance();
        prefs.dynamicZoom = false;
        prefs.scrollToZoom = false;
        prefs.lightUpGrid = false;
        prefs.previewAA = false;
        ZonelApp& a = app();
        a.mLeftButtonDown = a.mRightButtonDown = false;
        a.mShiftDown = a.mSpaceDown = false;
        a.mTool = a.mBaseTool = ZonelApp::Paint;
        a.mBrushSize = a.mEraseSize = 1;
        a.mPaintOpacity = a.mEraseOpacity = 1.0f;
        a.mFillTolerance = 0.0f;
        a.mContiguousFill = true;
        a.mPenPressureActive = false;
        a.mPenPressure = 1.0f;
        a.mPenPressureMode = static_cast<int>(PenPressureMode::None);
        a.mReplaceMode = false;
        a.mSnapToGrid = true;
        DocData& d = a.docData();
        d.cropX0 = d.cropY0 = 0;
        d.cropX1 = d.cropY1 = kSide;
        d.canvasType = ZonelApp::Transparent;  // colours match by their own bytes
        d.glowDisabled = true;
        d.gridDisabled = true;
        // 8 pixels per row, centred on the canvas.
        a.setWindowSize(256, 256);
        d.zoom = 8.0f;
        a.setPan(-(kSide / 2) * 1.1547f, kSide / 2 - 0.5f);
        a.mMousePos = a.mRawMousePos = ZonelApp::IntPoint{-7, -7};
    }

    void TearDown() override {
        ZonelApp& a = app();
        a.mShowHistogram = false;
        a.mLeftButtonDown = false;
        rt::RenderTest::TearDown();
    }

    // ---- Cells and pointer ------------------------------------------------------------------

    static Zonel& cell(int col, int row) { return app().mZonels[col + row * ZonelApp::ZONEL_WIDTH]; }
    static Rgba bytes(const Zonel& z) { return {z.color[0], z.color[1], z.color[2], z.color[3]}; }
    static void put(Zonel& z, Rgba c) {
        z.color[0] = std::uint8_t(c.r), z.color[1] = std::uint8_t(c.g), z.color[2] = std::uint8_t(c.b),
        z.color[3] = std::uint8_t(c.a);
    }
    // Moves the pointer over a cell's centre; false when another cell ends up under it.
    static bool moveTo(int col, int row) {
        ZonelApp& a = app();
        const QMath::Vec3 s = a.localToScreen({col + ((row & 1) ? 0.5f : 0.0f), float(row), 0.0f});
        a.mouseMotion(static_cast<int>(s.x), a.mWindowHeight - static_cast<int>(s.y));
        return a.zonelUnderMouse() == &cell(col, row);
    }
    static void frame() {
        harness()->bindScreen();
        app().mPreviewAge = 0.0f;  // no thumbnail pass: the frames are here for the histogram
        app().draw();
    }

    // ---- The lists ---------------------------------------------------------------------------

    // The set membership bytes (a byte is 0 or 1) are exactly those of the list's members on the grid.
    static testing::AssertionResult tableMatches(const ZonelList& list) {
        std::set<std::size_t> members;
        for (const Zonel* z : list.zonels)
            if (ZonelList::indexInTable(z->index)) members.insert(std::size_t(z->index));
        std::set<std::size_t> set;
        const unsigned char* p = list.haz;
        const unsigned char* end = list.haz + ZonelList::kTableSize;
        while (p < end) {
            const void* hit = std::memchr(p, 1, std::size_t(end - p));
            if (!hit) break;
            p = static_cast<const unsigned char*>(hit);
            set.insert(std::size_t(p - list.haz));
            ++p;
        }
        if (set == members) return testing::AssertionSuccess();
        testing::AssertionResult r = testing::AssertionFailure();
        r << set.size() << " bytes set for " << members.size() << " members";
        for (std::size_t i : set)
            if (!members.count(i)) {
                r << "; byte " << i << " (" << i % ZonelApp::ZONEL_WIDTH << ", " << i / ZonelApp::ZONEL_WIDTH
                  << ") set for no member";
                break;
            }
        return r;
    }
    static void checkLists(const std::string& step) {
        ZonelApp& a = app();
        const std::pair<const char*, ZonelList*> lists[] = {
            {"brush", a.mBrushList}, {"line", a.mLineList}, {"search", a.mSearchList}};
        for (const auto& [name, list] : lists) {
            ASSERT_NE(list, nullptr) << name;
            EXPECT_TRUE(list->empty()) << step << ": the " << name << " list keeps " << list->size() << " cells";
            EXPECT_TRUE(tableMatches(*list)) << step << ": the " << name << " list";
        }
    }

    // ---- What a fill or wand press should take -----------------------------------------------

    // Tolerance 0 over a transparent canvas: the same four bytes, or both cells empty.
    static bool sameColour(const Zonel& x, const Zonel& y) {
        return (x.color[3] == 0 && y.color[3] == 0) || std::memcmp(x.color, y.color, 4) == 0;
    }
    // The grid cells of the canvas a press on (col, row) takes without a selection.
    static std::set<int> expectedRegion(int col, int row, bool contiguous) {
        ZonelApp& a = app();
        const Zonel& seed = cell(col, row);
        std::set<int> out;
        if (!contiguous) {
            for (int c = 0; c < kSide; ++c)
                for (int r = 0; r < kSide; ++r)
                    if (sameColour(seed, cell(c, r))) out.insert(cell(c, r).index);
            return out;
        }
        std::deque<Zonel*> open = {&cell(col, row)};
        out.insert(seed.index);
        while (!open.empty()) {
            Zonel* z = open.front();
            open.pop_front();
            for (Zonel* n : a.getNeighborsForZonel(z))
                if (n && sameColour(seed, *n) && out.insert(n->index).second) open.push_back(n);
        }
        return out;
    }
};

TEST_F(SelectionLists, ASeededMixOfEditsLeavesEveryListEmptyAndEveryFillWhole) {
    ZonelApp& a = app();
    a.mShowHistogram = true;
    std::mt19937 rng(20261214);
    auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    const Rgba palette[] = {{0, 0, 0, 0}, {200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 128}};
    auto anyColour = [&]() { return palette[uniform(0, 3)]; };
    for (int c = 0; c < kSide; ++c)
        for (int r = 0; r < kSide; ++r) put(cell(c, r), anyColour());
    a.mSelection.shrink_to_fit();  // growing the selection moves its storage
    frame();
    checkLists("start");

    enum Op { Select, SelectAll, Adjust, Flatten, Frame, Move, Drag, Drop, Fill, Wand, History, Paint, Clipboard,
              Count };
    const char* names[] = {"select", "select all", "adjust",  "flatten", "frame", "move",     "drag",
                           "drop",   "fill",       "wand",    "history", "paint", "clipboard"};
    int fillsChecked = 0, wandsChecked = 0, drags = 0;
    for (int step = 0; step < 300 && !HasFatalFailure(); ++step) {
        const Op op = static_cast<Op>(uniform(0, Count - 1));
        const std::string label = "step " + std::to_string(step) + " (" + names[op] + ")";
        SCOPED_TRACE(label);
        switch (op) {
        case Select: {
            a.addUndoState(UndoField::Selection, "Select");
            for (int n = uniform(1, 4); n > 0; --n)
                a.selectZonel(&cell(uniform(0, kSide - 1), uniform(0, kSide - 1)), false);
            a.updateSLUT();
            break;
        }
        case SelectAll:
            if (uniform(0, 1))
                a.selectAll();
            else
                a.invertSelection();
            break;
        case Adjust:
            a.adjustSelection(float(uniform(50, 150)), float(uniform(50, 200)), float(uniform(-90, 90)),
                              float(uniform(50, 150)));
            break;
        case Flatten:
            a.flattenImage();
            break;
        case Frame:
            frame();
            break;
        case Move:
            a.moveSelection(uniform(-2, 2), uniform(-2, 2), false);
            frame();
            break;
        case Drag: {
            // Grab an on-canvas copy and drag it a few cells, a frame after every motion.
            const Zonel* grab = nullptr;
            for (const Zonel& z : a.mSelection)
                if (z.index >= 0 && z.idx < kSide && z.idy < kSide) grab = &z;
            if (!grab) break;
            const int col = grab->idx, row = grab->idy;
            a.setTool(CM::Select);
            ASSERT_TRUE(moveTo(col, row));
            if (a.mTool != CM::Drag) break;
            a.mouseClick(false, true);
            for (int k = 0; k < 3; ++k) {
                ASSERT_TRUE(moveTo(std::clamp(col + uniform(-2, 2), 0, kSide - 1),
                                   std::clamp(row + uniform(-2, 2), 0, kSide - 1)));
                frame();
            }
            a.mouseClick(false, false);
            a.setTool(CM::Paint);
            ++drags;
            break;
        }
        case Drop:
            a.selectNone();
            break;
        case Fill:
        case Wand: {
            const int col = uniform(0, kSide - 1), row = uniform(0, kSide - 1);
            a.mContiguousFill = uniform(0, 3) != 0;
            const bool add = op == Wand && uniform(0, 2) == 0;
            const CM tool = op == Fill ? CM::Fill : add ? CM::MagicWandAdd : CM::MagicWand;
            const Rgba paint = palette[uniform(1, 3)];
            a.mForegroundColor = QMath::Vec3(paint.r / 255.0f, paint.g / 255.0f, paint.b / 255.0f);
            // The wand drops the selection first; half the fills do too, so that they can be checked.
            if (tool == CM::MagicWand || (op == Fill && uniform(0, 1))) a.selectNone();
            const bool free = a.mSelection.empty();
            std::vector<ZonelBytes> grid;
            for (int c = 0; c < kSide; ++c)
                for (int r = 0; r < kSide; ++r) grid.push_back(cell(c, r).storedPart());
            const std::set<int> region = free ? expectedRegion(col, row, a.mContiguousFill) : std::set<int>();

            a.setTool(tool);
            ASSERT_TRUE(moveTo(col, row));
            testing::internal::CaptureStdout();
            a.mouseClick(false, true);
            a.mouseClick(false, false);
            const std::string out = testing::internal::GetCapturedStdout();
            a.setTool(CM::Paint);
            EXPECT_EQ(out.find("zonellist"), std::string::npos) << out;

            if (tool == CM::Fill && free) {
                // Every cell of the region takes the paint colour (opaque); no other cell changes.
                const Rgba painted{paint.r, paint.g, paint.b, 255};
                std::size_t i = 0;
                for (int c = 0; c < kSide; ++c)
                    for (int r = 0; r < kSide; ++r, ++i) {
                        if (region.count(cell(c, r).index))
                            EXPECT_EQ(bytes(cell(c, r)), painted) << c << "," << r;
                        else
                            EXPECT_TRUE(cell(c, r).storedPart() == grid[i]) << c << "," << r;
                    }
                ++fillsChecked;
            } else if (tool == CM::Fill) {
                // With a selection only the copies change.
                std::size_t i = 0;
                for (int c = 0; c < kSide; ++c)
                    for (int r = 0; r < kSide; ++r, ++i)
                        EXPECT_TRUE(cell(c, r).storedPart() == grid[i]) << c << "," << r;
            } else if (tool == CM::MagicWand) {
                std::set<int> selected;
                for (const Zonel& z : a.mSelection) selected.insert(z.index);
                EXPECT_EQ(selected, region);
                ++wandsChecked;
            }
            break;
        }
        case History:
            if (uniform(0, 1))
                a.undo();
            else
                a.redo();
            break;
        case Paint: {
            a.setTool(CM::Paint);
            a.mBrushSize = uniform(1, 3);
            a.mForegroundColor = QMath::Vec3(palette[1].r / 255.0f, palette[1].g / 255.0f, palette[1].b / 255.0f);
            const int col = uniform(0, kSide - 3), row = uniform(0, kSide - 3);
            ASSERT_TRUE(moveTo(col, row));
            a.mouseClick(false, true);
            ASSERT_TRUE(moveTo(col + 2, row + 1));
            a.mouseClick(false, false);
            a.mBrushSize = 1;
            break;
        }
        case Clipboard:
            if (uniform(0, 1))
                a.copy(uniform(0, 1) == 0);
            else
                a.paste();
            break;
        case Count:
            break;
        }
        checkLists(label);
    }
    // The mix did reach the checks that matter.
    EXPECT_GT(fillsChecked, 5);
    EXPECT_GT(wandsChecked, 5);
    EXPECT_GT(drags, 3);
}

}  // namespace
