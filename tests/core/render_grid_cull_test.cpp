// The quad grid pass leaves out the parts of edge quads that reach no pixel centre and sends
// the rest of a convex quad as the triangles it needs. Here it
// draws the same grid twice: once as the frame pipeline sets it up, once under a projection
// multiplied through by 2 (every clip coordinate and w doubled: the same window positions to the
// bit), which the pass cannot read as an affine transform and so draws every quad whole. The
// two pictures must be equal to the bit, and the grid must have drawn something.
#include "core/render_fixture.h"

#include "foundation/TamFBO.h"
#include "foundation/UtilGL.h"

#include <string>
#include <vector>

namespace {

struct CullCase {
    const char* name;
    const char* mode;
    float zoom;
    bool halftone;  // cells scaled by their alpha: each cell's outline differs
    bool farCorner; // the canvas at the far corner of the cell grid: large coordinates
};

class GridCull : public rt::RenderTest, public testing::WithParamInterface<CullCase> {
protected:
    static std::vector<std::uint8_t> drawGrid(const rt::View& view, bool wholeQuads) {
        ZonelApp& a = rt::app();
        ZonelDrawer* drawer = a.getCurrentDrawer();
        TamFBO target(view.width, view.height, Util::floatTextureSupported(), false);
        target.setSize(view.width, view.height);
        target.enable();
        target.capture(0);
        glClearColor(0.2f, 0.3f, 0.4f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);

        RenderData rd = exportFrame(view, 1);
        drawer->setupView(rd);
        drawer->renderData = rd;
        if (wholeQuads) {
            glMatrixMode(GL_PROJECTION);
            const GLfloat twice[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2};
            glMultMatrixf(twice);
            glMatrixMode(GL_MODELVIEW);
        }
        glScalef(1.0f, 1.0f, rd.zoom);
        drawer->calcJitter(1.0f / rd.zoom);
        drawer->currentLineWidth = rd.lineWidth;
        drawer->drawLines(true, true);

        std::vector<std::uint8_t> pixels(static_cast<std::size_t>(view.width) * view.height * 4);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, view.width, view.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        target.disable();
        return pixels;
    }
};

TEST_P(GridCull, LeavesOutOnlyWhatCoversNoPixel) {
    const CullCase& c = GetParam();
    ZonelApp& a = rt::app();
    a.setCurrentDrawer(std::string(c.mode));
    const int side = 40;
    const int x0 = c.farCorner ? ZonelApp::ZONEL_WIDTH - side : 2;
    const int y0 = c.farCorner ? ZonelApp::ZONEL_HEIGHT - side : 2;
    makeCanvas(x0, y0, side, side, [](int col, int row) {
        return zt::Rgba8{(col * 37) % 256, (row * 59) % 256, 128, 40 + (col * 7 + row * 13) % 216};
    });
    DocData& d = a.docData();
    d.halftone = c.halftone;
    d.HideGrid = false;
    d.gridDisabled = false;
    const rt::View view = viewOfCanvas(160, 120, c.zoom);

    const std::vector<std::uint8_t> culled = drawGrid(view, false);
    const std::vector<std::uint8_t> whole = drawGrid(view, true);
    d.halftone = false;
    a.setCurrentDrawer("Standard");

    long differing = 0;
    long gridPixels = 0;
    int firstX = -1, firstY = -1;
    for (std::size_t i = 0; i < culled.size(); i += 4) {
        bool differs = false;
        for (int k = 0; k < 4; ++k) differs = differs || culled[i + k] != whole[i + k];
        if (differs && differing++ == 0) {
            firstX = static_cast<int>(i / 4) % view.width;
            firstY = static_cast<int>(i / 4) / view.width;
        }
        if (whole[i] != 51 || whole[i + 1] != 77 || whole[i + 2] != 102) ++gridPixels;
    }
    EXPECT_GT(gridPixels, 100) << "the grid drew too little to show anything";
    EXPECT_EQ(differing, 0) << differing << " pixels differ, the first at (" << firstX << ", " << firstY << ")";
}

INSTANTIATE_TEST_SUITE_P(Cases, GridCull,
                         testing::Values(CullCase{"standard_z1_5", "Standard", 1.5f, false, false},
                                         CullCase{"standard_z3", "Standard", 3.0f, false, false},
                                         CullCase{"standard_z2_3_halftone", "Standard", 2.3f, true, false},
                                         CullCase{"standard_z5_5_far", "Standard", 5.5f, false, true},
                                         CullCase{"bevel_z1_7", "Bevel", 1.7f, false, false},
                                         CullCase{"cubes_z2", "Cubes", 2.0f, false, false}),
                         [](const testing::TestParamInfo<CullCase>& info) { return std::string(info.param.name); });

}  // namespace
