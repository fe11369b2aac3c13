// Partial redraws: after a seeded random series of edits (strokes, fills, edge lines, moves of
// a floating selection, undo and redo), the frame the canvas keeps, brought up to date by
// redrawing only what changed, equals a full redraw of the same document, pixel for pixel.
#include "core/render_fixture.h"

#include "core/FrameKeeper.h"
#include "modes/CustomDrawer.h"

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using rt::app;
using rt::keptFrame;

struct Series {
    const char* mode;
    bool antiAliased;
    bool highQualityGlow;
    unsigned seed;
};

std::string seriesName(const testing::TestParamInfo<Series>& info) {
    return std::string(info.param.mode) + (info.param.antiAliased ? "_AA2" : "_AA1") +
           (info.param.highQualityGlow ? "_FullGlow" : "_LowGlow");
}

class KeptFrame : public rt::RenderTest {
protected:
    static constexpr int kSide = 128;

    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        ZonelApp& a = app();
        a.mHeadless = false;
        a.mWindowWidth = 250;
        a.mWindowHeight = 190;
        a.mAlwaysDoFullRedraw = false;
    }

    void TearDown() override {
        app().setCurrentDrawer(0);
        app().docData().wrapped = false;
        RenderTest::TearDown();
    }

    // One paint of the canvas, with the glow resolution held where it is: the glow time is
    // too long for a finer glow, and eighth resolution is the coarsest.
    static void paint() {
        ZonelApp& a = app();
        a.mGlowTime = 5.0f;
        a.mSceneTime = 0.02f;
        a.mPreviewAge = 0.0f;
        a.mNeedsRedraw = true;
        a.draw();
    }

    static int index(int col, int row) { return col + row * ZonelApp::ZONEL_WIDTH; }

    // The number of differing bytes of the kept frame and a full redraw of the same document.
    static std::size_t differenceFromAFullRedraw(std::size_t& first) {
        const std::vector<std::uint8_t> partial = keptFrame();
        FrameKeeper::instance().forget();
        paint();
        const std::vector<std::uint8_t> full = keptFrame();
        if (partial.size() != full.size()) return std::max(partial.size(), full.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < full.size(); ++i)
            if (partial[i] != full[i] && differing++ == 0) first = i;
        return differing;
    }
};

class PartialRedraw : public KeptFrame, public testing::WithParamInterface<Series> {};

// A new document starts out drawing its painted edge lines, until its first stroke finds it
// has none: that changes no pixel, so the stroke's one cell is all the next paint redraws.
TEST_F(KeptFrame, TheFirstStrokeOfANewDocumentRedrawsOnlyItsCell) {
    ZonelApp& a = app();
    makeCanvas(0, 0, 40, 40, [](int col, int row) { return zt::Rgba8{col * 6, row * 6, 90, 255}; });
    DocData& d = a.docData();
    d.gridDisabled = false;
    d.glowDisabled = false;
    d.zoom = 9.0f;  // painted edge lines show from zoom 3
    d.panX = -23.0f;
    d.panY = 20.0f;
    a.clearUndoHistory();
    ASSERT_TRUE(a.mHasLines);
    paint();
    const FrameKeeper& keeper = FrameKeeper::instance();
    const int full = keeper.fullRedraws;
    const int partial = keeper.partialRedraws;

    a.setTool(ZonelApp::Paint);
    a.mForegroundColor = QMath::Vec3(1.0f, 0.5f, 0.0f);
    a.modifyZonels({index(20, 20)}, true);
    a.finishStroke();
    ASSERT_FALSE(a.mHasLines);
    paint();
    EXPECT_EQ(keeper.fullRedraws, full);
    EXPECT_EQ(keeper.partialRedraws, partial + 1);
    EXPECT_GT(keeper.lastRect[2], keeper.lastRect[0]);
    std::size_t first = 0;
    EXPECT_EQ(differenceFromAFullRedraw(first), 0u) << "first difference at byte " << first;
}

TEST_P(PartialRedraw, EqualsAFullRedrawAfterRandomEdits) {
    const Series s = GetParam();
    ZonelApp& a = app();
    Prefs::instance().previewAA = s.antiAliased;
    Prefs::instance().hqGlow = s.highQualityGlow;
    a.setCurrentDrawer(std::string(s.mode));
    if (auto* custom = dynamic_cast<CustomDrawer*>(a.getCurrentDrawer())) {
        // A tile reaching several cells beyond its own place, mirrored in odd columns.
        custom->loadPreset("Zeez");
        CustomShape shape = custom->getShape();
        for (QMath::Vec3& p : shape.points) p = p * 3.0f;
        shape.colHFlip = 1;
        custom->setShape(shape, true);
    }
    a.mGlowDownsample = 8;
    std::mt19937 random(s.seed);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    makeCanvas(0, 0, kSide, kSide, [&](int, int) {
        return zt::Rgba8{pick(256), pick(256), pick(256), pick(4) == 0 ? 0 : 255};
    });
    DocData& d = a.docData();
    d.glowDisabled = false;
    d.glowRadius = 2.5f;
    d.glowAmount = 0.3f;
    d.gridDisabled = false;
    d.zoom = 9.0f;
    d.panX = -24.0f;
    d.panY = 20.0f;
    a.clearUndoHistory();

    paint();  // the first frame is a full redraw
    const int before = FrameKeeper::instance().partialRedraws;
    int edits = 0;
    int checks = 0;
    for (int round = 0; round < 14; ++round) {
        const int steps = 1 + pick(3);
        for (int step = 0; step < steps; ++step, ++edits) {
            a.mForegroundColor = QMath::Vec3(pick(256) / 255.0f, pick(256) / 255.0f, pick(256) / 255.0f);
            const int col = 18 + pick(28);
            const int row = 14 + pick(24);
            switch (pick(6)) {
                case 0: {  // a short brush stroke
                    a.setTool(ZonelApp::Paint);
                    std::vector<int> cells;
                    for (int k = 0; k < 1 + pick(5); ++k) cells.push_back(index(col + k, row + pick(2)));
                    a.modifyZonels(cells, true);
                    a.finishStroke();
                    break;
                }
                case 1: {  // a fill of a small block
                    a.setTool(ZonelApp::Fill);
                    a.modifyZonels(a.mDrawers[0]->getZonelsInRect(QMath::Vec3(float(col), float(row), 0),
                                                                  QMath::Vec3(float(col + 3), float(row + 2), 0)),
                                   true);
                    a.finishStroke();
                    break;
                }
                case 2: {  // edge lines
                    a.setTool(ZonelApp::GridPaint);
                    std::vector<int> lineSlots;
                    for (int k = 0; k < 1 + pick(4); ++k)
                        lineSlots.push_back(index(col + k, row) * ZonelApp::kLinesPerZonel + pick(3));
                    a.modifyLines(lineSlots, true);
                    a.finishStroke();
                    break;
                }
                case 3: {  // lift a block into a floating selection and move it
                    if (a.mSelection.empty()) {
                        a.addUndoState(UndoField::Selection, "Select");
                        for (int r = row; r < row + 3; ++r)
                            for (int c = col; c < col + 3; ++c) a.selectZonel(&a.mZonels[index(c, r)], false);
                        a.finishUndoLayer();
                    }
                    a.moveSelection(pick(5) - 2, pick(5) - 2, false);
                    break;
                }
                case 4:
                    a.undo();
                    break;
                default:
                    a.redo();
                    break;
            }
            paint();
        }
        std::size_t first = 0;
        const std::size_t differing = differenceFromAFullRedraw(first);
        const int width = a.mContexts[ZonelApp::ContextMain].combinedFBO->width;
        EXPECT_EQ(differing, 0u) << "after edit " << edits << ": first difference at pixel "
                                 << (first / 4) % width << ", " << (first / 4) / width;
        ++checks;
    }
    // The series was served by partial redraws (not by full ones that always agree).
    EXPECT_GE(FrameKeeper::instance().partialRedraws - before, edits / 2) << "of " << edits << " edits";
    EXPECT_EQ(checks, 14);
}

INSTANTIATE_TEST_SUITE_P(Series, PartialRedraw,
                         testing::Values(Series{"Standard", false, false, 11u}, Series{"Standard", true, false, 12u},
                                         Series{"Standard", true, true, 13u}, Series{"Cubes", true, false, 14u},
                                         Series{"Wedgel", false, true, 15u}, Series{"Bevel", true, false, 16u},
                                         Series{"Starburst", false, false, 17u}, Series{"Plus", true, true, 18u},
                                         Series{"Voronoi", true, true, 19u},
                                         Series{"Custom", true, false, 20u}),
                         seriesName);

}  // namespace
