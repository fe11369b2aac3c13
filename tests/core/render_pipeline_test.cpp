// The frame pipeline's numbers and decisions: the composite's colour matrix, the adaptive glow
// resolution, skipped frames read back as zeros, and paints that present the stored composite.
#include "core/render_fixture.h"

#include <chrono>

namespace {

using rt::app;
using rt::Frame;
using rt::View;

TEST(PostProcessMatrix, HueRotationRows) {
    const QMath::Matrix m = getPostProcessMatrix(-108.0f);
    const float row0[4] = {0.127323f, 0.985431f, -0.112755f, 0.0f};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.m[0 + 4 * j], row0[j], 1e-5f) << "column " << j;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(m.m[i + 4 * i], 0.127323f, 1e-5f);
    EXPECT_FLOAT_EQ(m.m[15], 1.0f);

    const QMath::Matrix identity = getPostProcessMatrix(0.0f);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(identity.m[i], (i % 5 == 0) ? 1.0f : 0.0f, 1e-6f) << i;
}

class Pipeline : public rt::RenderTest {
protected:
    static RenderData screenFrame(int width, int height) {
        RenderData rd = app().getCurrentRenderData();
        rd.width = width;
        rd.height = height;
        return rd;
    }
};

struct GlowStep {
    float glowTime;
    float sceneTime;
    int factorBefore;
    int factorUsed;
    float storedBeforeAveraging;
};

TEST_F(Pipeline, GlowResolutionFollowsThePassTimes) {
    const GlowStep steps[] = {
        {0.06f, 0.1f, 4, 8, 0.03f},  // slow glow: coarser at once, stored time halved
        {0.06f, 0.1f, 8, 8, 0.06f},  // already at the coarsest factor
        {0.01f, 0.05f, 4, 2, 0.02f},  // fast glow: finer, stored time doubled
        {0.01f, 0.05f, 1, 1, 0.01f},  // already at full resolution
    };
    ZonelApp& a = app();
    a.docData().glowDisabled = false;
    for (const GlowStep& s : steps) {
        a.mGlowTime = s.glowTime;
        a.mSceneTime = s.sceneTime;
        a.mGlowDownsample = s.factorBefore;
        const RenderData rd = screenFrame(100, 60);
        a.getCurrentDrawer()->setupView(rd);
        const auto start = std::chrono::steady_clock::now();
        a.drawGlow(rd);
        const float elapsed = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();

        EXPECT_EQ(a.mGlowDownsample, s.factorUsed) << s.glowTime << " s at " << s.factorBefore;
        const TamFBO* glow = a.mContexts[ZonelApp::ContextMain].glowFBO;
        EXPECT_EQ(glow->width, (100 + s.factorUsed - 1) / s.factorUsed);
        EXPECT_EQ(glow->height, (60 + s.factorUsed - 1) / s.factorUsed);
        // Then the measured time is averaged in with weight 0.1.
        const float low = s.storedBeforeAveraging * 0.9f;
        EXPECT_GE(a.mGlowTime, low - 1e-6f);
        EXPECT_LE(a.mGlowTime, low + 0.1f * elapsed + 1e-6f);
    }
}

TEST_F(Pipeline, FrameDescriptionOfTheCanvas) {
    ZonelApp& a = app();
    a.setWindowSize(1001, 701);
    Prefs::instance().previewAA = true;
    RenderData rd = a.getCurrentRenderData();
    EXPECT_EQ(rd.aaFactor, 2);
    EXPECT_EQ(rd.width, 1000);
    EXPECT_EQ(rd.height, 700);
    EXPECT_TRUE(rd.onScreen);
    EXPECT_TRUE(rd.noPixelSnap);

    a.mTurbo = true;
    EXPECT_EQ(a.getCurrentRenderData().aaFactor, 1);
    a.mTurbo = false;

    a.docData().canvasType = ZonelApp::Transparent;
    rd = a.getCurrentRenderData();
    EXPECT_EQ(rd.canvasColor, QMath::Vec4());
}

// A frame the GL cannot hold is skipped; what comes back is exactly the frame's size, zeroed,
// whatever the frame buffers held from an earlier, larger frame.
TEST_F(Pipeline, SkippedFrameReadsBackZeros) {
    app().docData().glowDisabled = true;
    makeCanvas(0, 0, 8, 8, [](int, int) { return zt::Rgba8{200, 100, 50, 255}; });
    View big = viewOfCanvas(240, 200, 20.0f);
    const Frame first = render(big, 1);
    ASSERT_FALSE(first.pixels.empty());
    ASSERT_NE(first.at(120, 100).a, 0);

    RenderSeams::setMaxFrameSize(100);
    View small = viewOfCanvas(120, 90, 20.0f);
    const Frame skipped = render(small, 1);
    ASSERT_EQ(skipped.pixels.size(), std::size_t(120) * 90 * 4);
    for (std::uint8_t b : skipped.pixels) ASSERT_EQ(b, 0);
    EXPECT_TRUE(app().mNeedsRedraw);

    RenderSeams::setMaxFrameSize(0);
    const Frame drawn = render(small, 1);
    EXPECT_TRUE(zt::pixelNear(drawn.at(60, 45), {200, 100, 50, 255}, 1));
}

// A paint without a redraw request presents the stored composite; a request renders anew.
TEST_F(Pipeline, PaintsPresentTheStoredComposite) {
    ZonelApp& a = app();
    a.setWindowSize(256, 256);
    makeCanvas(0, 0, 36, 36, [](int, int) { return zt::Rgba8{250, 10, 10, 255}; });
    a.docData().glowDisabled = true;
    a.docData().zoom = 20.0f;
    a.docData().panX = -5.0f;
    a.docData().panY = 5.0f;
    a.mNeedsRedraw = true;
    rt::RenderTest::harness()->bindScreen();
    a.draw();
    EXPECT_FALSE(a.mNeedsRedraw);
    const zt::Rgba8 before = harness()->screenPixel(128, 128);
    EXPECT_TRUE(zt::pixelNear(before, {250, 10, 10, 255}, 1));

    makeCanvas(0, 0, 36, 36, [](int, int) { return zt::Rgba8{10, 250, 10, 255}; });
    a.draw();
    EXPECT_TRUE(zt::pixelNear(harness()->screenPixel(128, 128), before, 0)) << "no request, old picture";

    a.postRedraw(false);
    a.draw();
    EXPECT_TRUE(zt::pixelNear(harness()->screenPixel(128, 128), {10, 250, 10, 255}, 1));
}

TEST_F(Pipeline, LowZoomFramesDrawNoCells) {
    makeCanvas(0, 0, 8, 8, [](int, int) { return zt::Rgba8{200, 100, 50, 255}; });
    setColor(app().docData().canvasColor, 0, 0, 0, 255);
    const View v = viewOfCanvas(64, 64, 0.5f);
    const Frame f = render(v, 1);
    EXPECT_TRUE(zt::pixelNear(f.at(32, 32), {0, 0, 0, 255}, 1));
}

}  // namespace
