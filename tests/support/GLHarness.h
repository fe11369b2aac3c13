#pragma once
// The off-screen GL harness of the tests.
//
// A GLHarness makes a QOffscreenSurface and a QOpenGLContext (the default surface format: a 2.1
// compatibility profile), makes the context current, loads GLEW through the program's own
// Util::initGLEW(), and binds a framebuffer object of its own, RGBA8 with depth and stencil, as
// the "screen" with the viewport over all of it. That is what a QOpenGLWidget does, so code that
// binds framebuffer 0 instead of the framebuffer it found draws where no test looks, and fails.
//
// Tests read pixels back and compare them with a tolerance. Without a display or a usable context
// a test FAILS with the reason; it never skips.
//
// Typical use:
//
//     #include "support/GLHarness.h"   // first: it brings in the GL headers in the right order
//
//     class MyGLTest : public zt::GLTest {};
//     TEST_F(MyGLTest, DrawsRed) {
//         glColor4f(1, 0, 0, 1);
//         zt::GLHarness::fillViewport();
//         EXPECT_TRUE(zt::pixelNear(gl->screenPixel(3, 3), {255, 0, 0, 255}, 1));
//     }
//
// Include this header before any Qt or system GL header.

#include "foundation/GLIncludes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

class QApplication;
class QOffscreenSurface;

namespace zt {

// The process's QApplication, made on the first call through the program's own set-up
// (prepareApplicationEnvironment before it, finishApplicationSetup after it); an application
// object that already exists is used as it is. Null when none can be made, with the reason in
// *failure.
QApplication* application(std::string* failure = nullptr);

struct Rgba8 {
    int r = 0, g = 0, b = 0, a = 0;
};
struct RgbaF {
    float r = 0, g = 0, b = 0, a = 0;
};
std::ostream& operator<<(std::ostream& out, const Rgba8& p);
std::ostream& operator<<(std::ostream& out, const RgbaF& p);

// Every channel within tolerance of the expected one.
testing::AssertionResult pixelNear(const Rgba8& actual, const Rgba8& expected, int tolerance);
testing::AssertionResult pixelNear(const RgbaF& actual, const RgbaF& expected, float tolerance);

class GLHarness {
public:
    // Makes the context and a screen of width x height pixels, cleared to (0, 0, 0, 0), bound,
    // with the viewport over it and identity matrices.
    explicit GLHarness(int width = 64, int height = 64);
    // Deletes the screen and the context.
    ~GLHarness();
    GLHarness(const GLHarness&) = delete;
    GLHarness& operator=(const GLHarness&) = delete;

    // Whether the harness is usable; failure() says why not.
    bool ready() const { return mReady; }
    const std::string& failure() const { return mFailure; }

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    QOpenGLContext* context() const { return mContext.get(); }
    // The framebuffer object that stands for the window.
    GLuint screenFramebuffer() const { return mScreen; }

    // Makes the context current again (after code that called doneCurrent, say).
    bool makeCurrent();
    // Binds the screen and sets the viewport over all of it.
    void bindScreen();
    // Clears the framebuffer that is bound.
    static void clear(float r, float g, float b, float a);
    // Draws the quad (x0, y0)-(x1, y1) with texture coordinates 0..1 across it, through the
    // current matrices and program (identity matrices: normalised device coordinates).
    static void drawQuad(float x0, float y0, float x1, float y1);
    // drawQuad(-1, -1, 1, 1): the whole viewport under identity matrices.
    static void fillViewport();

    // Pixels of any framebuffer, rows bottom up as GL gives them, 4 values a pixel (RGBA).
    // Empty when the rectangle is empty or negative. The read binding is restored afterwards.
    std::vector<std::uint8_t> readBytes(GLuint framebuffer, int x, int y, int w, int h) const;
    std::vector<float> readFloats(GLuint framebuffer, int x, int y, int w, int h) const;
    Rgba8 pixel8(GLuint framebuffer, int x, int y) const;
    RgbaF pixelF(GLuint framebuffer, int x, int y) const;
    // A pixel of the screen, x from the left, y from the bottom.
    Rgba8 screenPixel(int x, int y) const { return pixel8(mScreen, x, y); }

    // GL state probes.
    static GLint boundFramebuffer();
    static std::array<GLint, 4> viewport();
    static GLint currentProgram();
    // Every pending GL error as text ("" when there is none); reading them clears them.
    static std::string takeErrors();

private:
    // Makes the context and the screen; returns why not, or "" when all is well.
    std::string setUp();

    int mWidth;
    int mHeight;
    bool mReady = false;
    std::string mFailure;
    std::unique_ptr<QOffscreenSurface> mSurface;
    std::unique_ptr<QOpenGLContext> mContext;
    GLuint mScreen = 0;
    GLuint mColorBuffer = 0;
    GLuint mDepthBuffer = 0;
};

// A fixture with a fresh harness per test (64 x 64 screen); SetUp fails the test with the
// harness's reason when there is no GL.
class GLTest : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<GLHarness> gl;
};

}  // namespace zt
