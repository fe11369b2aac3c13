// The known frame: a 4 x 4 Standard document rendered off screen by drawToBuffer, read back and
// checked at cell centres, shared-edge midpoints and outside the canvas, for every combination
// of composite (shader, fixed function), anti-aliasing (1, 2), frame-buffer format (8-bit,
// float) and canvas (opaque, transparent, glow only).
#include "core/render_fixture.h"

#include "core/Zonel.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

using rt::app;
using rt::Frame;
using rt::View;

enum class Canvas { Opaque, Transparent, GlowOnly };

struct Case {
    bool shader;
    int aa;
    bool floats;
    Canvas canvas;
};

std::string nameOf(const Case& c) {
    std::string name = c.shader ? "Shader" : "Fallback";
    name += c.aa == 2 ? "_AA2" : "_AA1";
    name += c.floats ? "_Float" : "_RGBA8";
    name += c.canvas == Canvas::Opaque ? "_Opaque" : (c.canvas == Canvas::Transparent ? "_Transparent" : "_GlowOnly");
    return name;
}

std::string caseName(const testing::TestParamInfo<Case>& info) { return nameOf(info.param); }
void PrintTo(const Case& c, std::ostream* out) { *out << nameOf(c); }

// Sixteen distinct opaque colours, none near the grid (255, 0, 255) or canvas (0, 0, 255) colour.
zt::Rgba8 cellColour(int col, int row) { return {30 + col * 60, 20 + row * 55, 90 + (col + row) * 10, 255}; }

class KnownFrame : public rt::RenderTest, public testing::WithParamInterface<Case> {};

TEST_P(KnownFrame, CentresEdgesAndOutside) {
    const Case c = GetParam();
    ZonelApp& a = app();
    a.mShadersDisabled = !c.shader;
    if (c.shader) {
        ASSERT_TRUE(a.shadersLoaded() && shaderUsable()) << "the composite shader did not build";
    }
    a.makeFrameBuffers(c.floats);
    ASSERT_EQ(a.mContexts[ZonelApp::ContextMain].zonelFBO->floats, c.floats);

    makeCanvas(0, 0, 4, 4, cellColour);
    DocData& d = a.docData();
    setColor(d.gridColor, 255, 0, 255, 255);
    setColor(d.canvasColor, 0, 0, 255, 255);
    d.glowDisabled = true;
    d.canvasType = c.canvas == Canvas::Transparent ? ZonelApp::Transparent : ZonelApp::Color;

    // The fixed-function composite must not depend on the blend equation in force: a GL
    // without separate blend equations keeps the default one, under which a (one, zero) copy
    // writes the cell layer's alpha.
    if (!c.shader) glBlendEquation(GL_FUNC_ADD);
    const View v = viewOfCanvas(240, 200, 40.0f);
    const Frame f = render(v, c.aa, c.canvas == Canvas::GlowOnly);
    ASSERT_EQ(f.pixels.size(), std::size_t(240) * 200 * 4);

    const zt::Rgba8 black{0, 0, 0, 255};
    for (int row = 0; row < 4; ++row) {
        for (int col = 0; col < 4; ++col) {
            const QMath::Vec3 p = centreOf(col, row);
            const zt::Rgba8 expected = c.canvas == Canvas::GlowOnly ? black : cellColour(col, row);
            EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, p.x, p.y), expected, 1)) << "centre of " << col << ", " << row;

            // Shared edges with the neighbours to the right and below.
            const Zonel& z = a.mZonels[col + row * ZonelApp::ZONEL_WIDTH];
            for (int k = 3; k <= 5; ++k) {
                const int nc = col + z.neighbors[k][0];
                const int nr = row + z.neighbors[k][1];
                if (nc < 0 || nc >= 4 || nr < 0 || nr >= 4) continue;
                const QMath::Vec3 q = centreOf(nc, nr);
                const zt::Rgba8 grid = c.canvas == Canvas::GlowOnly ? black : zt::Rgba8{255, 0, 255, 255};
                EXPECT_TRUE(zt::pixelNear(pixelAtWorld(f, v, (p.x + q.x) * 0.5f, (p.y + q.y) * 0.5f), grid, 2))
                    << "edge between " << col << ", " << row << " and " << nc << ", " << nr;
            }
        }
    }

    // Outside the canvas: the frame's corners and a point beside the canvas.
    for (const auto& [x, y] : {std::pair{2, 2}, std::pair{237, 197}, std::pair{2, 100}, std::pair{237, 3}}) {
        const zt::Rgba8 p = f.at(x, y);
        switch (c.canvas) {
            case Canvas::Opaque: EXPECT_TRUE(zt::pixelNear(p, {0, 0, 255, 255}, 1)) << x << ", " << y; break;
            case Canvas::Transparent: EXPECT_EQ(p.a, 0) << x << ", " << y; break;
            case Canvas::GlowOnly: EXPECT_TRUE(zt::pixelNear(p, black, 1)) << x << ", " << y; break;
        }
    }
}

std::vector<Case> allCases() {
    std::vector<Case> cases;
    for (bool shader : {true, false})
        for (int aa : {1, 2})
            for (bool floats : {false, true})
                for (Canvas canvas : {Canvas::Opaque, Canvas::Transparent, Canvas::GlowOnly})
                    cases.push_back({shader, aa, floats, canvas});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Table, KnownFrame, testing::ValuesIn(allCases()), caseName);

// The composite of the two paths agrees pixel for pixel (glow on, so the glow is compared too).
class Composite : public rt::RenderTest {};

TEST_F(Composite, ShaderAndFallbackAgree) {
    ZonelApp& a = app();
    ASSERT_TRUE(a.shadersLoaded() && shaderUsable());
    makeCanvas(0, 0, 6, 6, [](int col, int row) { return zt::Rgba8{(col * 40) % 256, (row * 40) % 256, 128, 255}; });
    DocData& d = a.docData();
    d.glowDisabled = false;
    d.glowAmount = 1.0f;
    for (std::uint8_t type : {ZonelApp::Color, ZonelApp::Transparent}) {
        d.canvasType = type;
        const View v = viewOfCanvas(160, 140, 20.0f);
        a.mShadersDisabled = false;
        const Frame shaded = render(v, 1);
        a.mShadersDisabled = true;
        const Frame fixed = render(v, 1);
        ASSERT_EQ(shaded.pixels.size(), fixed.pixels.size());
        int worst = 0;
        for (std::size_t i = 0; i < shaded.pixels.size(); ++i)
            worst = std::max(worst, std::abs(int(shaded.pixels[i]) - int(fixed.pixels[i])));
        EXPECT_LE(worst, 2) << "canvas type " << int(type);
    }
}

}  // namespace
