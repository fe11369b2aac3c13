// The Wedgel mode drawn by the render pipeline: every triangle shows its own cell's colour.

#include "core/render_fixture.h"

#include "modes/WedgelDrawer.h"

namespace {

using rt::RenderTest;

// The mode stands in the list's "Wedgel" slot for the test's duration.
class WedgelRender : public RenderTest {
protected:
    void SetUp() override {
        // The base class is set up first and torn down last, with the slot swapped in between.
        RenderTest::SetUp();
        ZonelApp& a = rt::app();
        for (std::size_t i = 0; i < a.mDrawers.size(); ++i) {
            // A slot that already holds a WedgelDrawer is left alone; mSaved then stays null and
            // TearDown has nothing to put back.
            if (a.mDrawers[i]->getName() != "Wedgel" || dynamic_cast<WedgelDrawer*>(a.mDrawers[i])) continue;
            mSlot = i;
            mSaved = a.mDrawers[i];
            // The list gets a plain pointer; mOwned keeps the ownership.
            a.mDrawers[i] = mOwned.get();
        }
    }
    void TearDown() override {
        // Another mode is selected before the slot is restored, so the app doesn't keep mOwned as
        // its current mode when the fixture destroys it.
        rt::app().setCurrentDrawer(0);
        if (mSaved) rt::app().mDrawers[mSlot] = mSaved;
        RenderTest::TearDown();
    }

    std::unique_ptr<WedgelDrawer> mOwned = std::make_unique<WedgelDrawer>();
    ZonelDrawer* mSaved = nullptr;
    std::size_t mSlot = 0;
};

TEST_F(WedgelRender, EachCentroidShowsItsCell) {
    ZonelApp& a = rt::app();
    a.setCurrentDrawer(std::string("Wedgel"));
    ASSERT_EQ(a.getCurrentDrawer()->getName(), "Wedgel");
    // Taken from the app and not from mOwned, because the slot may have held a WedgelDrawer of its
    // own.
    auto* mode = dynamic_cast<WedgelDrawer*>(a.getCurrentDrawer());
    ASSERT_NE(mode, nullptr);
    // Grid lines are turned off so that only the cells' colours are drawn.
    a.docData().gridDisabled = true;
    a.docData().HideGrid = true;
    // Indexed [row][col], with four different colours, so a cell drawn in a neighbour's place is
    // noticed.
    const zt::Rgba8 colours[2][2] = {{{255, 0, 0, 255}, {0, 255, 0, 255}}, {{0, 0, 255, 255}, {255, 255, 0, 255}}};
    for (bool rotate : {false, true}) {
        mode->rotate90 = rotate;
        mode->recalcLines();
        makeCanvas(0, 0, 2, 2, [&](int col, int row) { return colours[row][col]; });
        mode->recalcLines();
        rt::View v;
        v.width = 160;
        v.height = 160;
        v.zoom = 32.0f;
        // The view is centred midway between the positions of the two opposite corner cells.
        const QMath::Vec3 c0 = mode->getPosForZonel(0, 0);
        const QMath::Vec3 c1 = mode->getPosForZonel(1, 1);
        v.centreX = (c0.x + c1.x) * 0.5f;
        v.centreY = (c0.y + c1.y) * 0.5f;
        const rt::Frame f = render(v, 1);
        ASSERT_FALSE(f.pixels.empty());
        for (int row = 0; row < 2; ++row) {
            for (int col = 0; col < 2; ++col) {
                QMath::Vec3 centroid = mode->getPosForZonel(col, row);
                for (int k = 0; k < 3; ++k) {
                    // The two triangle templates alternate along columns, or along rows when
                    // rotated: column 1, row 0 uses template 1 unrotated and template 0 rotated.
                    const int t = (rotate ? row : col) & 1;
                    // The centroid is the cell's position plus the mean of its three corners, a
                    // point well away from the edges where colours may blend.
                    centroid.x += mode->trianglePoints[k][t].x / 3.0f;
                    centroid.y += mode->trianglePoints[k][t].y / 3.0f;
                }
                const zt::Rgba8 p = pixelAtWorld(f, v, centroid.x, centroid.y);
                const zt::Rgba8 want = colours[row][col];
                EXPECT_NEAR(p.r, want.r, 8) << col << "," << row << " rotated " << rotate;
                EXPECT_NEAR(p.g, want.g, 8) << col << "," << row << " rotated " << rotate;
                EXPECT_NEAR(p.b, want.b, 8) << col << "," << row << " rotated " << rotate;
            }
        }
    }
    // The mode may be the app's own and outlive this test, so the rotation is undone.
    mode->rotate90 = false;
    mode->recalcLines();
    a.setCurrentDrawer(0);
}

}  // namespace
