// The canvas mask and the marching ants, drawn off screen and read back (run under Xvfb).

#include "support/GLHarness.h"

#include "drawers/DrawerFixture.h"

#include "drawers/ZonelDrawer.h"
#include "foundation/Profiler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace {

class Overlay : public zt::GLTest {
protected:
    // A 64 x 64 screen looking at world x 0..16 and y -16..0 (zoom 4, view centre (8, -8)).
    RenderData frameAndView() {
        RenderData frame;
        frame.width = 64;
        frame.height = 64;
        frame.zoom = 4.0f;
        frame.panX = -8.0f;
        frame.panY = 8.0f;
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(0.0, 16.0, -16.0, 0.0, -5.0, 5.0);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return frame;
    }
    static std::uint16_t rotated(int step) {
        const unsigned r = static_cast<unsigned>(step) % 16u;
        return static_cast<std::uint16_t>(((0x1F1Fu << r) | (0x1F1Fu >> (16u - r))) & 0xFFFFu);
    }
};

TEST_F(Overlay, CanvasMaskGreysOnlyOutsideTheExportArea) {
    dt::TestGrid grid;
    grid.setCanvas(0, 0, 10, 10);  // export area without borders: x 0 .. 10.97, y -9 .. 0
    ZonelDrawer mode;
    const RenderData frame = frameAndView();
    zt::GLHarness::clear(1.0f, 0.0f, 0.0f, 1.0f);
    mode.drawCanvasMask(frame);
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");

    const zt::Rgba8 red{255, 0, 0, 255};
    const zt::Rgba8 grey{102, 102, 102, 255};
    // Inside the export area: untouched.
    for (auto [x, y] : {std::pair{2, 62}, std::pair{20, 40}, std::pair{42, 30}})
        EXPECT_TRUE(zt::pixelNear(gl->screenPixel(x, y), red, 0)) << x << "," << y;
    // Right of it (x > 10.97 world = 43.9 px) and below it (y < -9 world = 28 px from the bottom).
    for (auto [x, y] : {std::pair{46, 60}, std::pair{63, 63}, std::pair{20, 26}, std::pair{2, 2}, std::pair{60, 5}})
        EXPECT_TRUE(zt::pixelNear(gl->screenPixel(x, y), grey, 1)) << x << "," << y;
    // Blending is back on for what follows.
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
}

TEST_F(Overlay, MaskWithBordersStartsLeftOfTheFirstColumn) {
    dt::TestGrid grid;
    grid.setCanvas(0, 0, 10, 10);
    grid.app.docData().exportBorders = true;
    ZonelDrawer mode;
    RenderData frame = frameAndView();
    frame.panX = -7.0f;  // view x -1 .. 15
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1.0, 15.0, -16.0, 0.0, -5.0, 5.0);
    zt::GLHarness::clear(1.0f, 0.0f, 0.0f, 1.0f);
    mode.drawCanvasMask(frame);
    // World x -0.577 is pixel 1.7: pixel 0 is masked, pixel 3 is not.
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(0, 50), {102, 102, 102, 255}, 1));
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(3, 50), {255, 0, 0, 255}, 0));
}

TEST_F(Overlay, MarchingAnts) {
    dt::TestGrid grid;
    grid.setCanvas(0, 0, 10, 10);
    ZonelDrawer mode;
    frameAndView();
    zt::GLHarness::clear(0.0f, 0.0f, 1.0f, 1.0f);
    grid.app.docData().zoom = 20.0f;  // stipple factor 1
    mode.selectionOutline = {QMath::Vec3(0.0f, -8.0f, 0.0f), QMath::Vec3(16.0f, -8.0f, 0.0f)};

    const int before = static_cast<int>(quickprof::Profiler::processSeconds() * 12.0f);
    mode.drawSelectionOutline();
    const int after = static_cast<int>(quickprof::Profiler::processSeconds() * 12.0f);
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");

    GLint pattern = 0, repeat = 0;
    glGetIntegerv(GL_LINE_STIPPLE_PATTERN, &pattern);
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    EXPECT_TRUE(pattern == rotated(before) || pattern == rotated(after)) << std::hex << pattern;
    EXPECT_EQ(repeat, 1);
    EXPECT_FALSE(glIsEnabled(GL_LINE_STIPPLE));

    // Along the line: dashes of black over the white line, five on and three off.
    std::string row;
    for (int x = 0; x < 64; ++x) {
        const zt::Rgba8 p = gl->screenPixel(x, 32);
        const zt::Rgba8 q = gl->screenPixel(x, 31);
        const zt::Rgba8 onLine = (p.b == 255 && p.r == 0) ? q : p;  // the 2-pixel line covers row 31 or 32
        row += onLine.r > 200 ? 'w' : (onLine.r < 50 && onLine.b < 50 ? 'k' : '?');
    }
    EXPECT_EQ(row.find('?'), std::string::npos) << row;
    for (int start = 8; start < 48; start += 8) {
        const std::string window = row.substr(static_cast<std::size_t>(start), 16);
        EXPECT_EQ(std::count(window.begin(), window.end(), 'k'), 10) << row;
    }

    grid.app.docData().zoom = 100.0f;
    mode.drawSelectionOutline();
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    EXPECT_EQ(repeat, 3);
    grid.app.docData().zoom = 45.0f;
    mode.drawSelectionOutline();
    glGetIntegerv(GL_LINE_STIPPLE_REPEAT, &repeat);
    EXPECT_EQ(repeat, 2);
}

}  // namespace
