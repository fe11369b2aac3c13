// The glow layer as it shows in rendered frames: who casts glow and how much, the inverted glow,
// glow-only frames on both composites, and the glow of export tiles at fractional zooms.
#include "core/render_fixture.h"

#include <algorithm>
#include <cstdlib>

namespace {

using rt::app;
using rt::brightness;
using rt::Frame;
using rt::View;

class Glow : public rt::RenderTest {
protected:
    void SetUp() override {
        rt::RenderTest::SetUp();
        DocData& d = app().docData();
        d.glowDisabled = false;
        d.glowAmount = 1.75f;
        d.glowRadius = 6.0f;
        d.gridDisabled = true;
        setColor(d.canvasColor, 0, 0, 0, 255);
    }

    // A 9 x 9 canvas of one colour with the middle cell (4, 4) in another.
    static void paint(zt::Rgba8 field, zt::Rgba8 middle) {
        makeCanvas(0, 0, 9, 9, [&](int col, int row) { return col == 4 && row == 4 ? middle : field; });
    }

    static int maxDifference(const Frame& a, const Frame& b) {
        int worst = 0;
        for (std::size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i)
            worst = std::max(worst, std::abs(int(a.pixels[i]) - int(b.pixels[i])));
        return a.pixels.size() == b.pixels.size() ? worst : 999;
    }

    static Frame withoutGlow(const View& v) {
        DocData& d = app().docData();
        d.glowDisabled = true;
        Frame f = render(v, 1);
        d.glowDisabled = false;
        return f;
    }
};

const zt::Rgba8 kBlack{0, 0, 0, 255};
const zt::Rgba8 kWhite{255, 255, 255, 255};

TEST_F(Glow, WhiteCellLightsItsNeighboursAndBlackCellsCastNone) {
    for (bool shader : {true, false}) {
        app().mShadersDisabled = !shader;
        paint(kBlack, kWhite);
        const View v = viewOfCanvas(200, 180, 16.0f);
        const Frame lit = render(v, 1);
        const Frame dark = withoutGlow(v);
        const Zonel& middle = app().mZonels[4 + 4 * ZonelApp::ZONEL_WIDTH];
        for (int k = 0; k < 6; ++k) {
            const QMath::Vec3 n = centreOf(4 + middle.neighbors[k][0], 4 + middle.neighbors[k][1]);
            const int gain = brightness(pixelAtWorld(lit, v, n.x, n.y)) - brightness(pixelAtWorld(dark, v, n.x, n.y));
            EXPECT_GE(gain, 50) << "neighbour " << k << (shader ? " (shader)" : " (fallback)");
        }

        paint(kBlack, kBlack);
        EXPECT_LE(maxDifference(render(v, 1), withoutGlow(v)), 1) << (shader ? "shader" : "fallback");
    }
}

TEST_F(Glow, InvertedGlowComesFromDarkCells) {
    app().docData().glowInvert = true;
    for (bool shader : {true, false}) {
        app().mShadersDisabled = !shader;
        paint(kWhite, kWhite);
        const View v = viewOfCanvas(200, 180, 16.0f);
        EXPECT_LE(maxDifference(render(v, 1), withoutGlow(v)), 1) << "white casts none";

        paint(kWhite, kBlack);
        const Frame darkened = render(v, 1);
        const Frame plain = withoutGlow(v);
        const Zonel& middle = app().mZonels[4 + 4 * ZonelApp::ZONEL_WIDTH];
        for (int k = 0; k < 6; ++k) {
            const QMath::Vec3 n = centreOf(4 + middle.neighbors[k][0], 4 + middle.neighbors[k][1]);
            const int loss = brightness(pixelAtWorld(plain, v, n.x, n.y)) - brightness(pixelAtWorld(darkened, v, n.x, n.y));
            EXPECT_GE(loss, 50) << "neighbour " << k << (shader ? " (shader)" : " (fallback)");
        }
    }
}

TEST_F(Glow, GlowOnlyFramesAreOpaqueBlackPlusGlow) {
    for (bool shader : {true, false}) {
        app().mShadersDisabled = !shader;
        for (std::uint8_t type : {ZonelApp::Color, ZonelApp::Transparent}) {
            app().docData().canvasType = type;
            setColor(app().docData().canvasColor, 0, 0, 255, 255);
            paint(kBlack, kWhite);
            const View v = viewOfCanvas(200, 180, 16.0f);
            const Frame f = render(v, 1, true);
            const QMath::Vec3 c = centreOf(4, 4);
            const zt::Rgba8 lit = pixelAtWorld(f, v, c.x + 1.0f, c.y);
            EXPECT_GT(brightness(lit), 50) << (shader ? "shader" : "fallback");
            EXPECT_EQ(lit.a, 255);
            // Far from the white cell nothing but black remains, opaque, on any canvas.
            EXPECT_TRUE(zt::pixelNear(f.at(1, 1), kBlack, 1)) << (shader ? "shader" : "fallback") << int(type);
            EXPECT_TRUE(zt::pixelNear(f.at(198, 178), kBlack, 1)) << (shader ? "shader" : "fallback") << int(type);
        }
    }
}

// An export tile at zoom 1.5 far from the origin: the glow lands around its cells.
TEST_F(Glow, ExportTileAtFractionalZoomKeepsItsGlow) {
    makeCanvas(250, 290, 30, 20, [](int col, int row) { return col == 265 && row == 300 ? kWhite : kBlack; });
    const QMath::Vec3 c = centreOf(265, 300);
    ASSERT_GE(std::fabs(c.x), 300.0f);
    ASSERT_GE(std::fabs(c.y), 300.0f);
    View v;
    v.width = 64;
    v.height = 64;
    v.zoom = 1.5f;
    v.centreX = c.x;
    v.centreY = c.y;
    const Frame lit = render(v, 1);
    const Frame dark = withoutGlow(v);
    // Three cells to the right of the white cell: black, lit only by the glow.
    const int gain = brightness(pixelAtWorld(lit, v, c.x + 3.5f, c.y)) - brightness(pixelAtWorld(dark, v, c.x + 3.5f, c.y));
    EXPECT_GE(gain, 20);
}

}  // namespace
