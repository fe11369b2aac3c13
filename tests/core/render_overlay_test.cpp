// The brush outline the tool overlay draws over the canvas frame: the edges of the footprint
// under the pointer in the overlay's own colours (a black pass, then a 50 % grey one), whatever
// colour the grid has, so that it shows over the grid of a new document in every display mode.
#include "core/render_fixture.h"

#include "core/FrameKeeper.h"

#include <algorithm>

namespace {

using rt::app;

constexpr int kWindow = 160;    // window pixels a side
constexpr int kCols = 48;       // the canvas fills the window in every mode
constexpr int kRows = 24;
constexpr float kZoom = 12.0f;  // a zoom level: pixels per row
constexpr int kZoomIndex = 10;  // its place among the levels
constexpr int kStandardZoomIndex = 7;

// The overlay's grey: neutral and near 50 %. Neither the grid, the dark canvas, the painted
// orange nor the grid over it comes close.
bool outlineGrey(const zt::Rgba8& p) {
    const int high = std::max({p.r, p.g, p.b});
    const int low = std::min({p.r, p.g, p.b});
    return high - low <= 16 && low >= 100 && high <= 160;
}

struct Window {
    std::vector<std::uint8_t> pixels;  // rows bottom-up
    zt::Rgba8 at(int x, int y) const {
        const std::size_t i = (static_cast<std::size_t>(y) * kWindow + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

// The window pixels (x from the left, y from the bottom) around the footprint's cell centres.
struct Box {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    bool contains(int x, int y, float margin) const {
        return x >= x0 - margin && x <= x1 + margin && y >= y0 - margin && y <= y1 + margin;
    }
};

class BrushOutline : public rt::RenderTest, public testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        Prefs& prefs = Prefs::instance();
        prefs.lightUpGrid = false;
        prefs.dynamicZoom = false;
        prefs.previewAA = false;  // one sample a pixel: the overlay is drawn so anyway
        ZonelApp& a = app();
        a.mHeadless = false;
        a.mTool = a.mBaseTool = ZonelApp::Paint;
        a.mPenPressureActive = false;
        a.mSnapToGrid = true;
        a.setCurrentDrawer(std::string(GetParam()));
        DocData& d = a.docData();
        d.glowDisabled = true;
        // A new document shows its grid.
        ASSERT_FALSE(d.gridDisabled);
        ASSERT_FALSE(d.HideGrid);
        makeCanvas(0, 0, kCols, kRows, [](int, int) { return zt::Rgba8{0, 0, 0, 0}; });
        a.setWindowSize(kWindow, kWindow);
        a.mZoomIndex = kZoomIndex;
        d.zoom = kZoom;
        const QMath::Vec3 middle = centreOf(kCols / 2, kRows / 2);
        a.setPan(-middle.x, -middle.y);
    }

    void TearDown() override {
        ZonelApp& a = app();
        a.mPointerOverCanvas = true;
        a.mBrushSize = 1;
        a.mZoomIndex = kStandardZoomIndex;
        a.setCurrentDrawer(0);
        RenderTest::TearDown();
    }

    static Window paint() {
        harness()->bindScreen();
        app().mPreviewAge = 0.0f;
        app().draw();
        return Window{harness()->readBytes(harness()->screenFramebuffer(), 0, 0, kWindow, kWindow)};
    }

    static Box footprintBox(Zonel* centre, int size) {
        ZonelApp& a = app();
        ZonelList* cells = a.getZonelgon(centre, size);
        const ZonelListScope emptied(cells);
        Box box;
        for (const Zonel* z : cells->zonels) {
            const QMath::Vec3 c = centreOf(z->idx, z->idy);
            const float x = (c.x + a.docData().panX) * kZoom + kWindow / 2;
            const float y = (c.y + a.docData().panY) * kZoom + kWindow / 2;
            box.x0 = std::min(box.x0, x), box.x1 = std::max(box.x1, x);
            box.y0 = std::min(box.y0, y), box.y1 = std::max(box.y1, y);
        }
        return box;
    }
};

TEST_P(BrushOutline, ShowsOverTheGridOnEmptyAndPaintedCells) {
    ZonelApp& a = app();
    for (const bool painted : {false, true}) {
        makeCanvas(0, 0, kCols, kRows, [painted](int, int) {
            return painted ? zt::Rgba8{230, 110, 20, 255} : zt::Rgba8{0, 0, 0, 0};
        });
        // The cells changed behind the kept frame's back: the next paint draws them all, and the
        // paints after it show that frame with the overlay over it.
        FrameKeeper::instance().forget();
        a.mNeedsRedraw = true;
        for (const int size : {1, 5}) {
            SCOPED_TRACE(std::string(painted ? "painted" : "empty") + " cells, brush size " + std::to_string(size));
            a.mBrushSize = size;
            // The pointer comes onto the middle of the window, over a cell; then it leaves.
            a.mPointerOverCanvas = true;
            a.mouseMotion(kWindow / 2 - 7, kWindow / 2 - 5);
            a.mouseMotion(kWindow / 2, kWindow / 2);
            Zonel* under = a.zonelUnderMouse();
            ASSERT_NE(under, nullptr);
            const Window with = paint();
            a.mPointerOverCanvas = false;
            const Window without = paint();

            const Box box = footprintBox(under, size);
            int changed = 0, grey = 0, stray = 0, greyWithout = 0;
            for (int y = 0; y < kWindow; ++y)
                for (int x = 0; x < kWindow; ++x) {
                    const zt::Rgba8 p = with.at(x, y);
                    const zt::Rgba8 q = without.at(x, y);
                    if (outlineGrey(q)) ++greyWithout;
                    if (p.r == q.r && p.g == q.g && p.b == q.b) continue;
                    ++changed;
                    if (outlineGrey(p)) ++grey;
                    if (!box.contains(x, y, 1.5f * kZoom)) ++stray;
                }
            // A line along the footprint's edges (a cell's are some 40 pixels around), much of
            // it in the overlay's grey, and nothing beyond a cell's reach from the footprint.
            EXPECT_GE(changed, 40) << "pixels changed";
            EXPECT_GE(grey, changed / 4) << "of " << changed << " pixels changed";
            EXPECT_EQ(stray, 0) << "of " << changed << " pixels changed";
            EXPECT_EQ(greyWithout, 0);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Modes, BrushOutline,
                         testing::Values("Standard", "Wedgel", "Cubes", "Starburst", "Bevel", "Plus", "Voronoi",
                                         "Custom"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
