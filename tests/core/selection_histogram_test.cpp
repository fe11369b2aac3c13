// The histogram plot, drawn off screen and read back: background box, base line, bars scaled to
// the largest bin, the mean marker, and the matrices left as they were.

#include "support/GLHarness.h"

#include "core/Histogram.h"
#include "core/Zonel.h"
#include "core/ZonelApp.h"

#include <array>
#include <vector>

namespace {

constexpr int kWidth = 600;
constexpr int kHeight = 200;
constexpr int kX0 = kWidth - 512 - 10;  // left end of the plot

class HistogramPlot : public testing::Test {
protected:
    void SetUp() override {
        gl = std::make_unique<zt::GLHarness>(kWidth, kHeight);
        ASSERT_TRUE(gl->ready()) << gl->failure();
        ZonelApp& app = ZonelApp::instance();
        app.mWindowWidth = kWidth;
        app.mWindowHeight = kHeight;
        app.docData().canvasType = ZonelApp::Transparent;
    }

    // Opaque greys 0..255 (one cell per bin), or a single white cell.
    void draw(bool everyBin) {
        std::vector<Zonel> cells(everyBin ? 256 : 1);
        std::vector<Zonel*> list;
        for (std::size_t i = 0; i < cells.size(); ++i) {
            const unsigned char g = everyBin ? static_cast<unsigned char>(i) : 255;
            cells[i].color[0] = cells[i].color[1] = cells[i].color[2] = g;
            cells[i].color[3] = 255;
            list.push_back(&cells[i]);
        }
        Histogram h;
        h.fromData(&list);
        h.draw();
        glFinish();
    }

    std::unique_ptr<zt::GLHarness> gl;
};

const zt::Rgba8 kBox{77, 77, 102, 255};
const zt::Rgba8 kBar{153, 153, 255, 255};

TEST_F(HistogramPlot, FlatBinsFillTheBoxWithBars) {
    draw(true);
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(kX0 + 100, 100), kBar, 2));
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(kX0 - 1, 100), kBox, 2));
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(20, 100), {0, 0, 0, 0}, 0));  // left of the box
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(kX0 + 100, 180), {0, 0, 0, 0}, 0));  // above it
    // The mean marker, half way along.
    bool red = false;
    for (int x = kX0 + 253; x <= kX0 + 258; ++x) {
        const zt::Rgba8 p = gl->screenPixel(x, 100);
        red = red || (p.r > 150 && p.g < 80 && p.b < 80);
    }
    EXPECT_TRUE(red);
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(HistogramPlot, OneWhiteCellLeavesTheBoxEmptyButTheLastBarAndRestoresTheMatrices) {
    draw(false);
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(kX0 + 100, 100), kBox, 2));
    bool white = false;  // the base line along y = 10
    for (int y = 9; y <= 10; ++y) {
        const zt::Rgba8 p = gl->screenPixel(kX0 + 100, y);
        white = white || (p.r > 240 && p.g > 240 && p.b > 240);
    }
    EXPECT_TRUE(white);
    std::array<float, 16> projection{}, modelview{};
    glGetFloatv(GL_PROJECTION_MATRIX, projection.data());
    glGetFloatv(GL_MODELVIEW_MATRIX, modelview.data());
    for (int i = 0; i < 16; ++i) {
        EXPECT_FLOAT_EQ(projection[i], i % 5 == 0 ? 1.0f : 0.0f);
        EXPECT_FLOAT_EQ(modelview[i], i % 5 == 0 ? 1.0f : 0.0f);
    }
}

TEST_F(HistogramPlot, AnEmptySetDrawsWithoutDividingByZero) {
    Histogram h;
    h.fromData(nullptr);
    h.draw();
    glFinish();
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(kX0 + 100, 100), kBox, 2));
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

}  // namespace
