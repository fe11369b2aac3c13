// Neighbouring cells meet without a gap: a canvas filled with one colour, the grid hidden, drawn
// at zoom 1 as the document picture and exports draw it, shows no pixel of the canvas colour
// anywhere inside the painted area, even where shared edges fall a hair beside pixel centres.
#include "core/render_fixture.h"

#include "modes/GemDrawer.h"

#include <cmath>
#include <ostream>
#include <string>

namespace {

using rt::app;
using rt::Frame;

struct SeamCase {
    const char* mode;
    int firstRow;  // the canvas's first row
    float shiftX;  // pixels the picture is moved left, below one
    float shiftY;  // pixels it is moved up, from 0 to one third
};

std::string nameOf(const SeamCase& c) {
    auto part = [](float v) { return std::to_string(std::lround(v * 1000.0f)); };
    return std::string(c.mode) + "_Row" + std::to_string(c.firstRow) + "_Shift" + part(c.shiftX) + "_" +
           part(c.shiftY);
}
std::string caseName(const testing::TestParamInfo<SeamCase>& info) { return nameOf(info.param); }
void PrintTo(const SeamCase& c, std::ostream* out) { *out << nameOf(c); }

class BodySeams : public rt::RenderTest, public testing::WithParamInterface<SeamCase> {
protected:
    void TearDown() override {
        app().setCurrentDrawer(0);
        RenderTest::TearDown();
    }
};

TEST_P(BodySeams, NoCanvasShowsBetweenCells) {
    const SeamCase c = GetParam();
    ZonelApp& a = app();
    a.setCurrentDrawer(std::string(c.mode));
    ASSERT_EQ(a.getCurrentDrawer()->getName(), c.mode);
    // Starburst bands as wide as the cell: the plain hexagon.
    auto* starburst = dynamic_cast<GemDrawer*>(a.getCurrentDrawer());
    const float bandWidth = starburst ? starburst->width : 0.0f;
    if (starburst) starburst->width = 1.0f;

    // Wide enough for cell edges far from the origin, where a float has few bits left over for
    // the fraction of a pixel; a few rows high.
    constexpr int kColumns = 512;
    constexpr int kRows = 8;
    ASSERT_LE(kColumns, ZonelApp::ZONEL_WIDTH);
    ASSERT_LE(c.firstRow + kRows, ZonelApp::ZONEL_HEIGHT);
    makeCanvas(0, c.firstRow, kColumns, kRows, [](int, int) { return zt::Rgba8{200, 200, 200, 255}; });
    DocData& d = a.docData();
    setColor(d.canvasColor, 0, 0, 255, 255);
    d.gridDisabled = true;
    d.HideGrid = true;
    d.glowDisabled = true;

    // Pixel x + shiftX shows world x, and pixel row y (from the bottom) the centres of cell row
    // firstRow + 8 - y moved up by shiftY: the rows' upright edges.
    constexpr int kWidth = 590;
    constexpr int kHeight = 9;
    RenderData rd;
    rd.width = kWidth;
    rd.height = kHeight;
    rd.zoom = 1.0f;
    rd.panX = (kWidth * 0.5f + c.shiftX) / kWidth;
    rd.panY = (static_cast<float>(c.firstRow) + 4.0f + c.shiftY) / kHeight;
    rd.lineWidth = 0.0f;
    rd.aaFactor = 1;
    rd.exporting = true;
    rd.texturing = false;
    rd.noPixelSnap = c.shiftX != 0.0f || c.shiftY != 0.0f;
    rd.canvasColor = QMath::Vec4();
    rd.noTextures = rd.directGlow = rd.glowOnly = rd.applyCanvasMask = false;
    rd.opacity = 1.0f;
    rd.lightUpAmount = 1.0f;
    rd.turbo = false;
    unsigned char* buffer = a.drawToBuffer(rd);
    if (starburst) starburst->width = bandWidth;
    ASSERT_NE(buffer, nullptr);
    Frame f;
    f.width = kWidth;
    f.height = kHeight;
    f.pixels.assign(buffer, buffer + static_cast<std::size_t>(kWidth) * kHeight * 4);
    delete[] buffer;

    // Pixel rows 2 to 7 lie inside the canvas's rows, pixels 1 to 588 inside its columns (the
    // canvas is about 591 wide).
    int holes = 0;
    std::string where;
    for (int y = 2; y <= 7; ++y)
        for (int x = 1; x <= 588; ++x) {
            const zt::Rgba8 p = f.at(x, y);
            if (!(p.r < 60 && p.g < 60 && p.b > 200)) continue;
            if (++holes <= 5) where += " (" + std::to_string(x) + ", " + std::to_string(y) + ")";
        }
    EXPECT_EQ(holes, 0) << "pixels not covered by a cell, the first at" << where;
}

// The document picture's own placement (pixel-snapped, pixel centres on the row centres), where
// the edges between the columns near 452 fall a hair right of pixel centres; the same edges
// far down the grid, unsnapped; Starburst's plain hexagons, the cubes and the bevelled cells.
INSTANTIATE_TEST_SUITE_P(Modes, BodySeams,
                         testing::Values(SeamCase{"Standard", 0, 0.0f, 0.0f}, SeamCase{"Standard", 500, 0.0f, 0.25f},
                                         SeamCase{"Starburst", 0, 0.0f, 0.0f}, SeamCase{"Cubes", 0, 0.0f, 0.0f},
                                         SeamCase{"Bevel", 0, 0.0f, 0.0f}),
                         caseName);

}  // namespace
