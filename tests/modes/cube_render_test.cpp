// The Cubes mode drawn by the render pipeline: the faces of a lit cube.

#include "core/render_fixture.h"

#include "modes/CubeDrawer.h"

namespace {

using rt::RenderTest;

class CubeRender : public RenderTest {
protected:
    // The mode stands in the list's "Cubes" slot for the test's duration.
    CubeDrawer* selectCubes() {
        ZonelApp& a = rt::app();
        for (std::size_t i = 0; i < a.mDrawers.size(); ++i) {
            if (a.mDrawers[i]->getName() != "Cubes" || dynamic_cast<CubeDrawer*>(a.mDrawers[i])) continue;
            mSlot = i;
            mSaved = a.mDrawers[i];
            a.mDrawers[i] = mOwned.get();
        }
        a.setCurrentDrawer(std::string("Cubes"));
        auto* mode = dynamic_cast<CubeDrawer*>(a.getCurrentDrawer());
        a.docData().gridDisabled = true;
        a.docData().HideGrid = true;
        a.docData().glowDisabled = true;
        return mode;
    }
    // Brightness of the top, left and right faces of cell (0, 0), read at points inside each rhombus.
    struct Faces {
        int top, left, right;
    };

    static Faces facesOf(const rt::Frame& f, const rt::View& v, const QMath::Vec3& c, float scale = 1.0f) {
        return {rt::brightness(pixelAtWorld(f, v, c.x, c.y + 0.33f * scale)),
                rt::brightness(pixelAtWorld(f, v, c.x - 0.29f * scale, c.y - 0.17f * scale)),
                rt::brightness(pixelAtWorld(f, v, c.x + 0.29f * scale, c.y - 0.17f * scale))};
    }

    void TearDown() override {
        rt::app().setCurrentDrawer(0);
        if (mSaved) rt::app().mDrawers[mSlot] = mSaved;
        RenderTest::TearDown();
    }

    std::unique_ptr<CubeDrawer> mOwned = std::make_unique<CubeDrawer>();
    ZonelDrawer* mSaved = nullptr;
    std::size_t mSlot = 0;
};

TEST_F(CubeRender, LightedFaces) {
    CubeDrawer* mode = selectCubes();
    ASSERT_NE(mode, nullptr);
    makeCanvas(0, 0, 2, 2, [](int, int) { return zt::Rgba8{255, 255, 255, 255}; });
    for (int i = 0; i < 3; ++i) mode->lightLocality[i] = 0.0f;

    // Light 0 alone, from above: the top at full strength, the sides at the ambient 0.2.
    mode->lightPos[0] = QMath::Vec4(0, 1, 1, 0);
    mode->lightColor[0] = QMath::Vec4(1, 1, 1, 1);
    mode->lightColor[1] = mode->lightColor[2] = QMath::Vec4(0, 0, 0, 1);
    rt::View v;
    v.width = 128;
    v.height = 128;
    v.zoom = 32.0f;
    const QMath::Vec3 c = mode->getPosForZonel(0, 0);
    v.centreX = c.x;
    v.centreY = c.y;
    Faces faces = facesOf(render(v, 1), v, c);
    EXPECT_NEAR(faces.top, 255, 3);
    EXPECT_NEAR(faces.left, 51, 3);
    EXPECT_NEAR(faces.right, 51, 3);

    // Light 1 alone, from the right, in half grey: the right faces take 0.2 + 0.5 of the cell's
    // colour and the others the ambient alone, whatever the zoom (an export renders at another
    // zoom than the screen), and the same as the SVG export gives.
    mode->lightColor[0] = QMath::Vec4(0, 0, 0, 1);
    mode->lightPos[1] = QMath::Vec4(1, 0, 1, 0);
    mode->lightColor[1] = QMath::Vec4(0.5f, 0.5f, 0.5f, 1);
    RenderData svgFrame;
    svgFrame.zoom = 10.0f;
    svgFrame.lineWidth = 0.0f;
    const std::string svg = mode->getZonelBodySVG(&rt::app().mZonels[0], svgFrame);
    EXPECT_NE(svg.find("fill:#b2b2b2"), std::string::npos) << svg;
    for (float zoom : {20.0f, 32.0f, 48.0f}) {
        v.zoom = zoom;
        faces = facesOf(render(v, 1), v, c);
        EXPECT_NEAR(faces.right, 178, 3) << zoom;
        EXPECT_NEAR(faces.top, 51, 3) << zoom;
        EXPECT_NEAR(faces.left, 51, 3) << zoom;
    }
    mode->lightColor[1] = QMath::Vec4(0, 0, 0, 1);

    // Halftone: a half-transparent cell is an opaque cube of half size.
    mode->lightPos[0] = QMath::Vec4(0, 1, 1, 0);
    mode->lightColor[0] = QMath::Vec4(1, 1, 1, 1);
    mode->lightColor[1] = QMath::Vec4(0, 0, 0, 1);
    rt::app().docData().halftone = true;
    rt::app().mZonels[0].color[3] = 128;
    v.zoom = 32.0f;
    const rt::Frame half = render(v, 1);
    faces = facesOf(half, v, c, 0.5f);
    EXPECT_NEAR(faces.top, 255, 4);
    EXPECT_NEAR(faces.left, 51, 4);
    // Beyond the half-size cube, inside the full one: nothing drawn.
    EXPECT_LT(rt::brightness(pixelAtWorld(half, v, c.x, c.y + 0.5f)), 128);
    rt::app().docData().halftone = false;
}

}  // namespace
