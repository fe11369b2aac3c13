// The glow layer as it shows in rendered frames: who casts glow and how much, the inverted glow,
// glow-only frames on both composites, HDR downsampling of strong glow, and the glow of export
// tiles at fractional zooms.
#include "core/render_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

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

// A strong glow of a saturated colour (a field of blue cells whose glows add up): where the plain clip turns it white, HDR downsampling
// scales the over-bright colour back keeping its hue, so blue stays blue at full brightness.
// Colours within range are the same either way.
TEST_F(Glow, HdrDownsamplingKeepsTheHueOfStrongGlow) {
    ASSERT_FALSE(app().mShadersDisabled) << "the composite shader is needed";
    ASSERT_TRUE(shaderUsable());
    ASSERT_TRUE(app().shadersLoaded());
    DocData& d = app().docData();
    d.glowRadius = 6.0f;  // the glows of many cells overlap
    struct Case {
        const char* name;
        float amount;
        zt::Rgba8 cells;
        int minWhiteWithout;  // pixels the plain clip turns white
        int minInRange;       // pixels no channel of which passes full brightness
    };
    const Case cases[] = {
        {"strong glow", 22.0f, {30, 50, 255, 255}, 1000, 0},  // the top of the Glow page's range
        {"faint glow", 0.05f, {15, 25, 120, 255}, 0, 1000},
    };
    for (const Case& c : cases) {
        d.glowAmount = c.amount;
        paint(c.cells, c.cells);
        const View v = viewOfCanvas(200, 180, 16.0f);
        app().mUseHDR = true;
        const Frame on = render(v, 1);
        app().mUseHDR = false;
        const Frame off = render(v, 1);
        int whiteWithout = 0;
        int inRange = 0;
        for (int y = 0; y < v.height; ++y)
            for (int x = 0; x < v.width; ++x) {
                const zt::Rgba8 plain = off.at(x, y);
                const zt::Rgba8 p = on.at(x, y);
                const std::string where = std::string(c.name) + " at " + std::to_string(x) + "," + std::to_string(y) +
                                          ": " + std::to_string(p.r) + " " + std::to_string(p.g) + " " +
                                          std::to_string(p.b);
                if (std::max({plain.r, plain.g, plain.b}) < 250) {
                    // Within range: the setting changes nothing.
                    ++inRange;
                    EXPECT_TRUE(zt::pixelNear(p, plain, 1)) << where;
                } else if (std::min({plain.r, plain.g, plain.b}) >= 245) {
                    ++whiteWithout;
                    EXPECT_GE(p.b, 250) << where;
                    EXPECT_GT(p.b, p.r + 150) << where;
                    EXPECT_GT(p.b, p.g + 150) << where;
                    // The cells' own proportions.
                    EXPECT_NEAR(p.r, c.cells.r, 10) << where;
                    EXPECT_NEAR(p.g, c.cells.g, 10) << where;
                }
                if (::testing::Test::HasFailure()) return;
            }
        EXPECT_GE(whiteWithout, c.minWhiteWithout) << c.name;
        EXPECT_GE(inRange, c.minInRange) << c.name;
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
