// Shaders blocked by the settings file from the start: the resource set is prepared without
// them, the log says why, and the fixed-function composite gives the cells the colours the
// shader gives them. (A process of its own: the composite logs its path at its first use.)
#include "core/render_fixture.h"

namespace {

using rt::app;

class NoShaders : public rt::RenderTest {
protected:
    static void SetUpTestSuite() {
        rt::environment();
        rt::writeSettings("allowShaders = false");
        rt::RenderTest::SetUpTestSuite();
    }
};

std::size_t count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST_F(NoShaders, BlockedShadersGiveTheSameCells) {
    ZonelApp& a = app();
    const std::string& log = Loggin::instance().sessionLog;
    EXPECT_TRUE(a.mShadersDisabled);
    EXPECT_FALSE(a.shadersLoaded());
    EXPECT_EQ(count(log, "Shaders are blocked on this GPU!"), 1u);
    EXPECT_EQ(count(log, "Begin first shader enable"), 0u);

    auto colour = [](int col, int row) { return zt::Rgba8{20 + col * 70, 200 - row * 60, 100, 255}; };
    makeCanvas(0, 0, 3, 3, colour);
    a.docData().glowDisabled = true;
    const rt::View v = viewOfCanvas(160, 120, 30.0f);
    const rt::Frame fixed = render(v, 2);
    EXPECT_EQ(count(log, "DRAWING WITHOUT SHADERS"), 1u);
    EXPECT_EQ(count(log, "DRAWING WITH SHADERS"), 0u);

    // The same frame through the shader, once the set is prepared again with shaders allowed.
    rt::writeSettings("");
    a.mShadersDisabled = false;
    a.mContexts[ZonelApp::ContextMain].initialized = false;
    a.setGLContext(ZonelApp::ContextMain);
    ASSERT_TRUE(a.shadersLoaded() && shaderUsable());
    const rt::Frame shaded = render(v, 2);

    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) {
            const QMath::Vec3 p = centreOf(col, row);
            EXPECT_TRUE(zt::pixelNear(pixelAtWorld(fixed, v, p.x, p.y), colour(col, row), 1)) << col << ", " << row;
            EXPECT_TRUE(zt::pixelNear(pixelAtWorld(fixed, v, p.x, p.y), pixelAtWorld(shaded, v, p.x, p.y), 1));
        }
}

}  // namespace
