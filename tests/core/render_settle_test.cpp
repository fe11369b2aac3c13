// What the canvas redraws while nothing changes and after an edit, counted in redraws rather than
// timed: the adaptive glow resolution settles on a picture whose frames keep being drawn, and an
// edit's turbo period (the turbo timer, turbo frames, a coarser glow) is served by partial
// redraws of the kept frame, never by full ones. The pass times come from a stand-in machine of
// known speed (RenderSeams::setPassTimer), so the decisions do not depend on this one's.
#include "core/render_fixture.h"

#include "core/FrameKeeper.h"

#include <cstdint>
#include <string>
#include <vector>

namespace {

using rt::app;
using rt::keptFrame;

constexpr float kTick = 1.0f / 60.0f;
constexpr int kWidth = 160;
constexpr int kHeight = 120;

class Settle : public rt::RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        if (HasFatalFailure()) return;
        ZonelApp& a = app();
        a.mHeadless = false;
        a.setWindowSize(kWidth, kHeight);
        a.mAlwaysDoFullRedraw = false;
        DocData& d = a.docData();
        d.glowDisabled = false;
        d.glowRadius = 2.5f;
        d.glowAmount = 0.3f;
        d.gridDisabled = false;
        makeCanvas(0, 0, 24, 24, [](int col, int row) {
            return zt::Rgba8{(col * 37) % 256, (row * 53) % 256, ((col + row) * 11) % 256, 255};
        });
        // A zoom level, so that the tick leaves the zoom alone.
        a.mZoomIndex = 13;
        d.zoom = a.mZoomLevels[13];
        const QMath::Vec3 middle = centreOf(12, 12);
        d.panX = -middle.x;
        d.panY = -middle.y;
        a.clearUndoHistory();
    }

    void TearDown() override {
        RenderSeams::setPassTimer({});
        Prefs::instance().allowTurboMode = false;
        app().mAlwaysDoFullRedraw = false;
        RenderTest::TearDown();
    }

    // A machine on which the scene pass takes scene seconds and the glow pass glowAtFull
    // seconds at full resolution, a quarter of that at half resolution and so on.
    static void standIn(double scene, double glowAtFull) {
        RenderSeams::setPassTimer([=](RenderSeams::Pass pass, int factor, double) {
            if (pass == RenderSeams::Pass::Scene) return scene;
            const double f = factor > 0 ? factor : 1;
            return glowAtFull / (f * f);
        });
    }

    // What the window does once per tick: the core's tick, and a paint when it asks for one.
    static void tick() {
        if (app().update(kTick)) app().draw();
    }

};

struct Machine {
    const char* name;
    double scene;
    double glowAtFull;
    int settledFactor;
};

// Every paint a full redraw (the "alwaysDoFullRedraw" setting), as on a picture whose frames
// keep being drawn: after a few frames of adaptation the glow factor stops changing. A large
// picture's slow scene keeps the glow's share of the frame small, which asked for a finer glow
// that then was too slow, and the factor swung between two levels for as long as frames came.
TEST_F(Settle, GlowResolutionSettlesWhileFramesKeepComing) {
    const Machine machines[] = {
        {"large picture, slow scene", 0.4, 0.45, 4},
        {"small picture, fast machine", 0.02, 0.02, 1},
        {"heavy glow", 0.05, 4.0, 8},
    };
    ZonelApp& a = app();
    a.mAlwaysDoFullRedraw = true;
    for (const Machine& m : machines) {
        SCOPED_TRACE(m.name);
        standIn(m.scene, m.glowAtFull);
        a.mGlowDownsample = 4;
        a.mGlowTime = a.mSceneTime = 0.05f;
        int switches = 0;
        int lateSwitches = 0;
        for (int t = 0; t < 80; ++t) {
            const int before = a.mGlowDownsample;
            a.mNeedsRedraw = true;
            tick();
            if (a.mGlowDownsample != before) {
                ++switches;
                if (t >= 40) ++lateSwitches;
            }
        }
        EXPECT_EQ(lateSwitches, 0) << switches << " switches in all";
        EXPECT_EQ(a.mGlowDownsample, m.settledFactor);
    }
}

// With "AllowTurboMode" on and slow frames, an edit starts the turbo timer, the next paint asks
// for a turbo frame (one sample, a coarser glow) and the timer's end asks for a frame again:
// every one of these paints redraws only the edited cells, and the kept frame ends as a full
// redraw at its own quality draws it.
TEST_F(Settle, AnEditsTurboPeriodRedrawsOnlyItsCells) {
    ZonelApp& a = app();
    Prefs::instance().allowTurboMode = true;
    Prefs::instance().previewAA = true;
    standIn(0.1, 0.2);
    a.mGlowDownsample = 4;
    a.mGlowTime = 0.0125f;
    a.mSceneTime = 0.1f;
    a.setTool(ZonelApp::Paint);
    a.mForegroundColor = QMath::Vec3(1.0f, 1.0f, 1.0f);
    auto stroke = [&](int col, int row) {
        a.modifyZonels({col + row * ZonelApp::ZONEL_WIDTH, col + 1 + row * ZonelApp::ZONEL_WIDTH}, true);
        a.finishStroke();
        a.postRedraw(true);
    };
    // The first stroke after a new document learns that it has no edge lines, which the kept
    // frame must be drawn again for; the frame to keep comes after it.
    stroke(4, 4);
    for (int t = 0; t < 30; ++t) tick();
    ASSERT_FALSE(a.mTurbo);

    FrameKeeper& keeper = FrameKeeper::instance();
    const int fullBefore = keeper.fullRedraws;
    const int partialBefore = keeper.partialRedraws;
    const int switchesBefore = a.mGlowDownsample;
    stroke(12, 12);
    EXPECT_GT(a.mTurboTimer, 0.0f);
    int paintsWithTurbo = 0;
    for (int t = 0; t < 30; ++t) {
        const bool changed = a.update(kTick);
        if (!changed) continue;
        a.draw();
        if (a.mTurbo) ++paintsWithTurbo;
        if (keeper.partialRedraws > partialBefore && keeper.lastRect[2] > keeper.lastRect[0]) {
            // Only the edited cells and what their glow and lines reach: part of the frame.
            const int area = (keeper.lastRect[2] - keeper.lastRect[0]) * (keeper.lastRect[3] - keeper.lastRect[1]);
            EXPECT_LT(area, kWidth * kHeight / 2);
        }
    }
    EXPECT_GT(paintsWithTurbo, 0) << "the turbo period was not reached";
    EXPECT_FALSE(a.mTurbo);
    EXPECT_EQ(keeper.fullRedraws, fullBefore);
    EXPECT_GE(keeper.partialRedraws - partialBefore, 2);
    EXPECT_EQ(a.mGlowDownsample, switchesBefore);

    // The kept frame is what a full redraw at its quality draws.
    const std::vector<std::uint8_t> partial = keptFrame();
    keeper.forget();
    a.mNeedsRedraw = true;
    a.draw();
    EXPECT_EQ(a.mGlowDownsample, switchesBefore);
    const std::vector<std::uint8_t> full = keptFrame();
    ASSERT_EQ(partial.size(), full.size());
    std::size_t differing = 0;
    for (std::size_t i = 0; i < full.size(); ++i) differing += partial[i] != full[i];
    EXPECT_EQ(differing, 0u);
}

}  // namespace
