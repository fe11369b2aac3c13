// The Custom mode drawn by the render pipeline: bodies equal to the Standard mode's for the
// default tile, the replayed and the per-cell outlines agreeing, big outlines drawn whole, and
// halftone sizes.

#include "core/render_fixture.h"

#include "modes/CustomDrawer.h"

#include <cmath>
#include <cstdlib>

namespace {

using rt::RenderTest;

class CustomRender : public RenderTest {
protected:
    CustomDrawer* selectCustom() {
        rt::app().setCurrentDrawer(std::string("Custom"));
        auto* mode = dynamic_cast<CustomDrawer*>(rt::app().getCurrentDrawer());
        DocData& d = rt::app().docData();
        d.glowDisabled = true;
        return mode;
    }
    void TearDown() override {
        if (auto* mode = dynamic_cast<CustomDrawer*>(rt::app().getCurrentDrawer())) mode->resetToNew();
        rt::app().setCurrentDrawer(0);
        RenderTest::TearDown();
    }
    // Pixels that differ by more than tolerance in any channel.
    static int differing(const rt::Frame& a, const rt::Frame& b, int tolerance) {
        if (a.pixels.size() != b.pixels.size()) return -1;
        int count = 0;
        for (std::size_t i = 0; i < a.pixels.size(); i += 4)
            for (int k = 0; k < 4; ++k)
                if (std::abs(a.pixels[i + k] - b.pixels[i + k]) > tolerance) {
                    ++count;
                    break;
                }
        return count;
    }
};

TEST_F(CustomRender, DefaultTileDrawsAsStandard) {
    CustomDrawer* mode = selectCustom();
    ASSERT_NE(mode, nullptr);
    makeCanvas(0, 0, 6, 5, [](int c, int r) {
        return zt::Rgba8{40 * c + 30, 50 * r + 20, 200, 255};
    });
    DocData& d = rt::app().docData();
    d.gridDisabled = true;
    d.HideGrid = true;
    const rt::View v = viewOfCanvas(240, 200, 30.0f);
    const rt::Frame custom = render(v, 1);
    rt::app().setCurrentDrawer(0);
    const rt::Frame standard = render(v, 1);
    rt::app().setCurrentDrawer(std::string("Custom"));
    ASSERT_FALSE(custom.pixels.empty());
    // Triangles and quads may rasterise an edge pixel differently.
    EXPECT_LT(differing(custom, standard, 8), 240 * 200 / 100);
    // A cell centre shows its own colour.
    const QMath::Vec3 c = mode->getPosForZonel(2, 3);
    const zt::Rgba8 p = pixelAtWorld(custom, v, c.x, c.y);
    EXPECT_NEAR(p.r, 110, 2);
    EXPECT_NEAR(p.g, 170, 2);
}

TEST_F(CustomRender, ReplayedAndPerCellOutlinesAgree) {
    CustomDrawer* mode = selectCustom();
    ASSERT_NE(mode, nullptr);
    makeCanvas(0, 0, 5, 4, [](int, int) { return zt::Rgba8{255, 255, 255, 255}; });
    DocData& d = rt::app().docData();
    d.gridDisabled = false;
    d.HideGrid = false;
    d.outlineWidth = 0.08f;
    setColor(d.gridColor, 255, 0, 0, 255);
    const rt::View v = viewOfCanvas(220, 180, 36.0f);
    const rt::Frame fast = render(v, 1);
    // The hexagon is symmetric in y: mirroring odd rows leaves the picture but takes the
    // per-cell path.
    CustomShape s = mode->getShape();
    s.rowVFlip = 1;
    ASSERT_TRUE(mode->setShape(s, true));
    ASSERT_FALSE(mode->mIdentityTransforms);
    const rt::Frame perCell = render(v, 1);
    ASSERT_FALSE(fast.pixels.empty());
    EXPECT_LT(differing(fast, perCell, 8), 20);
    // The outline is there: red on an edge midpoint between two cells.
    const QMath::Vec3 c = mode->getPosForZonel(1, 1);
    const QMath::Vec3 mid = (Zonel::hexPoints[5] + Zonel::hexPoints[0]) * 0.5f;
    const zt::Rgba8 edge = pixelAtWorld(fast, v, c.x + mid.x - 0.02f, c.y + mid.y);
    EXPECT_GT(edge.r, 200);
    EXPECT_LT(edge.g, 120);
}

TEST_F(CustomRender, BigOutlineDrawsEveryEdge) {
    CustomDrawer* mode = selectCustom();
    ASSERT_NE(mode, nullptr);
    // 512 points on a circle: 512 edges x 5 jitter samples x 4 vertices is beyond the line buffer.
    CustomShape s;
    for (int i = 0; i < 512; ++i) {
        const double a = i * 6.283185307 / 512.0;
        s.points.emplace_back(static_cast<float>(std::cos(a) * 0.5), static_cast<float>(std::sin(a) * 0.5), 0.0f);
    }
    ASSERT_TRUE(mode->setShape(s, true));
    makeCanvas(0, 0, 1, 1, [](int, int) { return zt::Rgba8{255, 255, 255, 255}; });
    DocData& d = rt::app().docData();
    d.gridDisabled = false;
    d.HideGrid = false;
    d.outlineWidth = 0.04f;
    setColor(d.gridColor, 0, 0, 255, 255);
    rt::View v;
    v.width = 240;
    v.height = 240;
    v.zoom = 200.0f;
    const QMath::Vec3 c = mode->getPosForZonel(0, 0);
    v.centreX = c.x;
    v.centreY = c.y;
    const rt::Frame f = render(v, 1);
    ASSERT_FALSE(f.pixels.empty());
    int blue = 0;
    for (int k = 0; k < 32; ++k) {
        const double a = (k * 16 + 0.5) * 6.283185307 / 512.0;
        const double r = 0.5 - 0.02;  // inside the band the edge widens into
        const zt::Rgba8 p = pixelAtWorld(f, v, c.x + static_cast<float>(std::cos(a) * r), c.y + static_cast<float>(std::sin(a) * r));
        if (p.b > 200 && p.r < 80) ++blue;
    }
    EXPECT_EQ(blue, 32);
}

TEST_F(CustomRender, HalftoneDrawsHalfSize) {
    CustomDrawer* mode = selectCustom();
    ASSERT_NE(mode, nullptr);
    makeCanvas(0, 0, 1, 1, [](int, int) { return zt::Rgba8{255, 255, 255, 128}; });
    DocData& d = rt::app().docData();
    d.gridDisabled = true;
    d.HideGrid = true;
    d.halftone = true;
    rt::View v;
    v.width = 128;
    v.height = 128;
    v.zoom = 64.0f;
    const QMath::Vec3 c = mode->getPosForZonel(0, 0);
    v.centreX = c.x;
    v.centreY = c.y;
    const rt::Frame f = render(v, 1);
    d.halftone = false;
    ASSERT_FALSE(f.pixels.empty());
    // Opaque inside half the hexagon, nothing between half and whole.
    EXPECT_GT(rt::brightness(pixelAtWorld(f, v, c.x, c.y + 0.25f)), 240);
    EXPECT_LT(rt::brightness(pixelAtWorld(f, v, c.x, c.y + 0.5f)), 100);
    EXPECT_LT(rt::brightness(pixelAtWorld(f, v, c.x + 0.45f, c.y)), 100);
}

// "Flip H" of the columns mirrors the tile of every odd column on the canvas; even columns keep
// theirs. The tile has its right-hand corners pulled in, so the mirror shows on each side.
TEST_F(CustomRender, ColumnFlipMirrorsOddColumnsOnTheCanvas) {
    CustomDrawer* mode = selectCustom();
    ASSERT_NE(mode, nullptr);
    makeCanvas(0, 0, 4, 4, [](int, int) { return zt::Rgba8{255, 255, 255, 255}; });
    DocData& d = rt::app().docData();
    d.gridDisabled = true;
    d.HideGrid = true;
    CustomShape shape = mode->getShape();
    for (QMath::Vec3& p : shape.points)
        if (p.x > 0.3f) p.x *= 0.2f;
    const rt::View v = viewOfCanvas(240, 240, 40.0f);
    // Whether the tile of cell (c, r) covers the point dx to the side of its centre.
    auto covers = [&](const rt::Frame& f, int c, int r, float dx) {
        const QMath::Vec3 centre = mode->getPosForZonel(c, r);
        return rt::brightness(pixelAtWorld(f, v, centre.x + dx, centre.y)) > 200;
    };
    for (std::uint8_t flip : {std::uint8_t{0}, std::uint8_t{1}}) {
        SCOPED_TRACE(int(flip));
        shape.colHFlip = flip;
        ASSERT_TRUE(mode->setShape(shape, true));
        const rt::Frame f = render(v, 1);
        ASSERT_FALSE(f.pixels.empty());
        for (int c : {1, 2}) {
            const bool mirrored = flip && c % 2 == 1;
            EXPECT_EQ(covers(f, c, 2, -0.4f), !mirrored) << "column " << c;
            EXPECT_EQ(covers(f, c, 2, 0.4f), mirrored) << "column " << c;
        }
    }
}

}  // namespace
