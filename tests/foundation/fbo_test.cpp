// Off-screen render targets: what is drawn into them, the screen and viewport they hand back,
// their texture storage, bad sizes and the statuses that end the program.

#include "support/GLHarness.h"

#include "foundation/Loggin.h"
#include "foundation/TamFBO.h"
#include "foundation/TamShader.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The log and preferences go to a temporary folder, set before anything logs.
const bool gIsolated = zt::isolateProcessFolders();

using zt::logMark;
using zt::logSince;

// The fields start at -1, which no valid size or format equals, so a query that fails can't pass
// for a match.
struct LevelInfo {
    GLint width = -1, height = -1, format = -1;
};

// Size and internal format of a rectangle texture's level 0.
LevelInfo rectangleLevel(GLuint texture) {
    LevelInfo info;
    // The query reads whichever texture is bound to the target, so the texture is bound first.
    // Afterwards the target is left at 0, not at its earlier binding.
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_WIDTH, &info.width);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_HEIGHT, &info.height);
    glGetTexLevelParameteriv(GL_TEXTURE_RECTANGLE_ARB, 0, GL_TEXTURE_INTERNAL_FORMAT, &info.format);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    return info;
}

// Adds nothing to the shared fixture, but gives these tests a suite name of their own. They reach
// the screen and the pixel reads through its gl member.
class FboTest : public zt::GLTest {};

TEST_F(FboTest, ShaderColourLandsInAnRGBA8Target) {
    zt::TempDir dir;
    // Passes the vertex through untransformed, so the matrices in force play no part in what gets
    // covered.
    zt::writeFile(dir.file("flat.vert"), "void main() {\n    gl_Position = gl_Vertex;\n}\n");
    zt::writeFile(dir.file("flat.frag"), "uniform vec4 uColor;\nvoid main() {\n    gl_FragColor = uColor;\n}\n");
    bool ok = false;
    // One base path names both stages: "flat" stands for flat.vert and flat.frag.
    TamShader shader(dir.file("flat"), ok);

    TamFBO fbo(32, 16, false, false);
    fbo.enable();
    // An argument of 0 selects the target's own texture; another texture's name redirects the
    // drawing, as a later test shows.
    fbo.capture(0);
    zt::GLHarness::clear(0, 0, 0, 0);
    shader.enable();
    shader.setFloat4Parameter("uColor", 0.2f, 0.4f, 0.6f, 1.0f);
    zt::GLHarness::fillViewport();
    shader.disable();
    fbo.disable();

    // 0.2, 0.4 and 0.6 times 255 are 51, 102 and 153. Reading the first and last pixel of the 32 x
    // 16 target shows that the drawing covered it from corner to corner; the tolerance of 1 allows
    // for rounding.
    EXPECT_TRUE(zt::pixelNear(gl->pixel8(fbo.getID(), 0, 0), {51, 102, 153, 255}, 1));
    EXPECT_TRUE(zt::pixelNear(gl->pixel8(fbo.getID(), 31, 15), {51, 102, 153, 255}, 1));
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(10, 10), {0, 0, 0, 0}, 0)) << "the screen stays untouched";
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(FboTest, FloatTargetKeepsValuesAboveOne) {
    TamFBO fbo(8, 8, true, false);
    fbo.enable();
    fbo.capture(0);
    zt::GLHarness::clear(0, 0, 0, 0);
    glEnable(GL_BLEND);
    // Source and destination are simply added, so the passes accumulate on the cleared zero.
    glBlendFunc(GL_ONE, GL_ONE);
    glColor4f(0.6f, 0.6f, 0.6f, 0.6f);
    // Three passes of 0.6 add up to 1.8. An 8-bit target would stop at 1.0, so the sum shows that
    // the storage is really floating point.
    for (int i = 0; i < 3; ++i) zt::GLHarness::fillViewport();
    // Blending is context state and not part of the target, so it must be switched off here or it
    // would affect later drawing.
    glDisable(GL_BLEND);
    fbo.disable();

    EXPECT_TRUE(zt::pixelNear(gl->pixelF(fbo.getID(), 4, 4), {1.8f, 1.8f, 1.8f, 1.8f}, 1e-5f));
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(FboTest, DisableRestoresTheScreenAndTheFirstViewport) {
    TamFBO fbo(16, 8, false, false);
    // An off-centre viewport that matches neither the target nor the whole screen, so a restore to
    // some default would be noticed.
    glViewport(5, 6, 30, 20);
    fbo.enable();
    EXPECT_EQ(zt::GLHarness::boundFramebuffer(), GLint(fbo.getID()));
    EXPECT_EQ(zt::GLHarness::viewport(), (std::array<GLint, 4>{0, 0, 16, 8}));
    // Moves the viewport in the middle of the pass. If the second enable saved again, disable
    // would hand back 1, 1, 2, 2 instead of 5, 6, 30, 20.
    glViewport(1, 1, 2, 2);
    fbo.enable();  // already enabled: saves nothing
    fbo.capture(0);
    fbo.disable();

    EXPECT_EQ(zt::GLHarness::boundFramebuffer(), GLint(gl->screenFramebuffer()));
    EXPECT_EQ(zt::GLHarness::viewport(), (std::array<GLint, 4>{5, 6, 30, 20}));
    // What is drawn next reaches the screen.
    glColor4f(1, 0, 0, 1);
    zt::GLHarness::fillViewport();
    // Pixel (10, 10) lies inside the restored viewport, which spans x from 5 to 35 and y from 6 to
    // 26.
    EXPECT_TRUE(zt::pixelNear(gl->screenPixel(10, 10), {255, 0, 0, 255}, 0));

    // A capture on a disabled target leaves it disabled and the screen as it was.
    gl->bindScreen();
    // The order matters: capture takes effect between enable and disable, and outside such a pair
    // it must change neither the binding nor the viewport.
    fbo.capture(0);
    EXPECT_FALSE(fbo.enabled);
    EXPECT_EQ(zt::GLHarness::boundFramebuffer(), GLint(gl->screenFramebuffer()));
    EXPECT_EQ(zt::GLHarness::viewport(), (std::array<GLint, 4>{0, 0, 64, 64}));
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(FboTest, CaptureOfAnotherTextureDrawsIntoIt) {
    GLuint other = 0;
    glGenTextures(1, &other);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, other);
    // The null pointer allocates storage with undefined contents, so the blue found later can only
    // come from the clear. The size equals that of the target.
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA8, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);

    TamFBO fbo(8, 8, false, false);
    fbo.enable();
    fbo.capture(other);
    zt::GLHarness::clear(0, 0, 1, 1);
    fbo.disable();

    std::array<std::uint8_t, 4> texel{};
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, other);
    // glGetTexImage returns the complete level, so the buffer holds all 8 x 8 texels of 4 bytes,
    // 256 in total, though just the first texel is compared.
    std::vector<std::uint8_t> all(8 * 8 * 4);
    glGetTexImage(GL_TEXTURE_RECTANGLE_ARB, 0, GL_RGBA, GL_UNSIGNED_BYTE, all.data());
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, 0);
    std::copy(all.begin(), all.begin() + 4, texel.begin());
    EXPECT_EQ(texel, (std::array<std::uint8_t, 4>{0, 0, 255, 255}));
    // The test made this texture, so the test deletes it.
    glDeleteTextures(1, &other);
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(FboTest, FreshTargetAllocatesItsKindAtTheConstructedSize) {
    struct Case {
        const char* label;
        bool floats, depth;
        GLint format;
    };
    // The depth flag selects depth storage, the float flag 32-bit float colour, and neither gives
    // 8-bit colour.
    const Case cases[] = {
        {"colour", false, false, GL_RGBA8},
        {"float", true, false, GL_RGBA32F_ARB},
        {"depth", false, true, GL_DEPTH_COMPONENT24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Width and height differ so that swapping them would show.
        TamFBO fbo(24, 12, c.floats, c.depth);
        const GLuint texture = fbo.getTexID();
        ASSERT_NE(texture, 0u);
        EXPECT_TRUE(fbo.initialized);
        EXPECT_EQ(fbo.textureTarget, unsigned(GL_TEXTURE_RECTANGLE_ARB));
        // Asks OpenGL for the real storage instead of trusting the object's own numbers.
        const LevelInfo level = rectangleLevel(texture);
        EXPECT_EQ(level.width, 24);
        EXPECT_EQ(level.height, 12);
        EXPECT_EQ(level.format, c.format);
    }
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(FboTest, DepthTargetTakesTheDepthBuffer) {
    TamFBO fbo(8, 8, false, true);
    fbo.enable();
    fbo.capture(0);
    // With no colour texture attached, the framebuffer must still count as complete.
    EXPECT_EQ(fbo.getStatusString(), "FRAMEBUFFER_COMPLETE");
    // 0.25 differs from the default clear depth of 1.0, so the value read back must come from this
    // clear.
    glClearDepth(0.25);
    glClear(GL_DEPTH_BUFFER_BIT);
    // The clear depth is context state, so it goes back to its default for whatever clears next.
    glClearDepth(1.0);
    // Depth lies between 0 and 1, so -1 would reveal a read that stored nothing.
    float depth = -1;
    glReadPixels(3, 3, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    fbo.disable();
    EXPECT_NEAR(depth, 0.25f, 1e-5f);
    EXPECT_EQ(zt::GLHarness::boundFramebuffer(), GLint(gl->screenFramebuffer()));
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(FboTest, ResizeKeepsTheObjectsAndSameSizeDoesNothing) {
    TamFBO fbo(16, 16, false, false);
    fbo.name = "resize";
    // Both names are noted before the resize, because code that holds the texture name must be
    // able to go on using it afterwards.
    const GLuint framebuffer = fbo.getID();
    const GLuint texture = fbo.getTexID();

    size_t mark = logMark();
    fbo.setSize(16, 16);
    // An empty log is the sign that the early return was taken, since a real resize logs its old
    // and new size.
    EXPECT_EQ(logSince(mark), "");

    fbo.setSize(40, 20);
    EXPECT_NE(logSince(mark).find("Resizing FBO [resize] to from 16 x 16 to 40 x 20"), std::string::npos);
    EXPECT_EQ(fbo.getID(), framebuffer);
    EXPECT_EQ(fbo.getTexID(), texture);
    // Checks that the storage was reallocated under the old name, not just that the object
    // remembers new numbers.
    const LevelInfo level = rectangleLevel(texture);
    EXPECT_EQ(level.width, 40);
    EXPECT_EQ(level.height, 20);

    // The new size is the viewport of the next pass.
    fbo.enable();
    EXPECT_EQ(zt::GLHarness::viewport(), (std::array<GLint, 4>{0, 0, 40, 20}));
    fbo.disable();
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(FboTest, DestructionDeletesTheObjectsAndUnbinds) {
    GLuint framebuffer = 0, texture = 0;
    {
        TamFBO fbo(8, 8, false, false);
        framebuffer = fbo.getID();
        texture = fbo.getTexID();
        // The target is left enabled on purpose, so its destructor must also hand back the screen.
        // Binding matters for the next checks too: glIsFramebuffer is false for a name that was
        // generated but never bound.
        fbo.enable();
        ASSERT_TRUE(glIsFramebuffer(framebuffer));
        ASSERT_TRUE(glIsTexture(texture));
    }
    // The names were copied out of the block, so they can still be asked about when the target is
    // gone.
    EXPECT_FALSE(glIsFramebuffer(framebuffer));
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(zt::GLHarness::boundFramebuffer(), GLint(gl->screenFramebuffer()));
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

TEST_F(FboTest, BadSizesAreReportedNotFatal) {
    GLint maxSize = 0;
    // The limit varies by driver, so the oversized cases are built from the reported value plus
    // one.
    glGetIntegerv(GL_MAX_RECTANGLE_TEXTURE_SIZE_ARB, &maxSize);
    ASSERT_GT(maxSize, 0);
    struct Case {
        const char* label;
        int width, height;
        bool resized;  // made at 8 x 8 and then resized, rather than made at the size
    };
    const Case cases[] = {
        {"zero", 0, 0, false},
        {"zero width", 0, 8, false},
        {"resized to zero", 0, 0, true},
        {"negative", -4, 8, false},
        {"resized negative", 8, -4, true},
        {"beyond the limit", maxSize + 1, 4, false},
        {"resized beyond the limit", 4, maxSize + 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Marked before construction, so errors reported while the target is made count as well as
        // those from the resize or the pass.
        const size_t mark = logMark();
        {
            TamFBO fbo(c.resized ? 8 : c.width, c.resized ? 8 : c.height, false, false);
            if (c.resized) {
                fbo.getID();
                fbo.setSize(c.width, c.height);
            }
            // Runs a complete pass on the unusable target; none of these calls may end the program
            // or leave the target bound.
            fbo.enable();
            fbo.capture(0);
            zt::GLHarness::clear(1, 1, 1, 1);
            fbo.disable();
        }  // the pass's errors surface by the time the target is gone
        const std::string log = logSince(mark);
        // Either message is enough, because drivers differ in whether they raise an error or
        // report an incomplete framebuffer.
        EXPECT_TRUE(log.find("Detected OpenGL error") != std::string::npos ||
                    log.find("FBO Status:") != std::string::npos)
            << log;
        EXPECT_EQ(zt::GLHarness::boundFramebuffer(), GLint(gl->screenFramebuffer()));
        // Errors are expected here, so they are drained and not compared with "". OpenGL keeps
        // them until asked, and leftovers would be blamed on the next case.
        zt::GLHarness::takeErrors();
        // Sets up the screen again, so a viewport left over from a bad size doesn't reach the next
        // case.
        gl->bindScreen();
    }
}

TEST_F(FboTest, IncompleteStatusesAreOnlyLogged) {
    // Each status is passed in directly, with no need to build a framebuffer that is broken in
    // that way. The text is the name expected in the log.
    const std::pair<GLenum, const char*> cases[] = {
        {GL_FRAMEBUFFER_UNDEFINED, "GL_FRAMEBUFFER_UNDEFINED"},
        {GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT, "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT, "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"},
        {GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT, "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"},
    };
    TamFBO fbo(8, 8, false, false);
    fbo.name = "statuses";
    for (const auto& [status, text] : cases) {
        const size_t mark = logMark();
        fbo.reactToStatus(status);
        const std::string log = logSince(mark);
        EXPECT_NE(log.find(std::string("FBO Status:  ") + text + "\n"), std::string::npos) << log;
        EXPECT_NE(log.find("Done resizing FBO FBO [statuses]"), std::string::npos) << log;
        // These statuses leave the target marked as usable, in contrast to the ones below, which
        // exit.
        EXPECT_TRUE(fbo.usable);
    }
}

// Run in the child just before it ends: its log goes to standard error for the matcher.
void dumpLogToStderr() { std::fputs(Loggin::instance().sessionLog.c_str(), stderr); }

TEST(FboFatalStatus, UnsupportedOrUnknownStatusEndsTheProgram) {
    // In this style the child runs the test program afresh up to the death statement instead of
    // continuing from a bare fork, which matters when threads are running.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Set before the first EXPECT_EXIT because the children inherit the environment.
    setenv("ZONELS_AUTO_ANSWER", "yes", 1);
    TamFBO fbo(8, 8, false, false);
    // The matcher takes a regular expression, so the backslashes make the full stop literal.
    const std::string alert = "ALERT: There was a problem setting up framebuffer objects on your computer\\.";
    // The statement runs in a child process, so the exit doesn't end this one. The atexit handler
    // runs during that exit and puts the log on standard error, where the pattern is matched;
    // (.|\n)* bridges the lines between the status and the alert.
    EXPECT_EXIT(
        {
            std::atexit(dumpLogToStderr);
            fbo.reactToStatus(GL_FRAMEBUFFER_UNSUPPORTED_EXT);
        },
        testing::ExitedWithCode(1), "status:  GL_FRAMEBUFFER_UNSUPPORTED_EXT  \\.\\.\\.exiting\n(.|\n)*" + alert + "\n");
    // Other statuses get the same alert with a suffix; the brackets are escaped so that they
    // aren't read as a character class.
    const std::string other = alert + " \\[other FBO Error\\]\n";
    // 0 is what glCheckFramebufferStatus returns on an error, and it is fatal like any unlisted
    // status.
    EXPECT_EXIT(
        {
            std::atexit(dumpLogToStderr);
            fbo.reactToStatus(0);
        },
        testing::ExitedWithCode(1), other);
    EXPECT_EXIT(
        {
            std::atexit(dumpLogToStderr);
            fbo.reactToStatus(0x8CD8);  // duplicate attachment
        },
        testing::ExitedWithCode(1), other);
    // Removes the setting again so that tests run later in this process don't see it.
    unsetenv("ZONELS_AUTO_ANSWER");
}

}  // namespace
