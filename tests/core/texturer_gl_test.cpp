// The GL state a texture sets up: filtering and wrapping of its GL texture, and the blending and
// texture environment its blend and mapping modes ask for, read back from an off-screen context.

#include "support/GLHarness.h"

#include "core/GLContextResources.h"
#include "core/Texturer.h"
#include "core/ZonelApp.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs as the initializer of a namespace-scope constant, ahead of the tests, so the environment is
// already redirected when the application singleton is first asked for. The folder is static
// because the variables go on pointing to its path after the lambda has returned.
const bool gIsolated = [] {
    static zt::TempDir folders;
    for (const auto& [name, value] : zt::isolatedEnvironment(folders.path())) setenv(name.c_str(), value.c_str(), 1);
    return true;
}();

GLint texParameter(GLenum name) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, name, &value);
    return value;
}

GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

GLint environment(GLenum name) {
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, name, &value);
    return value;
}

class TexturerGLTest : public zt::GLTest {
protected:
    void SetUp() override {
        zt::GLTest::SetUp();
        // The initializer can only return true, so this does not fail; it is the one place that
        // uses the constant.
        ASSERT_TRUE(gIsolated);
        // Texture 0 with a 2 x 2 picture.
        Texturer::Zonture& z = library.textures[0];
        // 2 x 2 pixels of 4 bytes make 16, and the trailing () sets them to zero.
        z.data.bufferRaw = new unsigned char[16]();
        z.data.width = z.data.height = 2;
        z.data.loaded = true;
        z.updateCroppedBuffer();
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        ZonelApp& app = ZonelApp::instance();
        app.mCurrentContext = ZonelApp::ContextMain;
        // The list is indexed by texture number: entry 0 is the GL name that
        // setupStateForTexture(0) is later expected to bind.
        app.mContexts[ZonelApp::ContextMain].zontureTextures = {name};
        // Set again for each test, since the blending test lowers it on the shared application
        // object.
        app.mGLVersion = 2.1f;
    }
    // The singleton outlives the fixture, so its list is emptied before the GL name in it is
    // deleted. Errors are collected after the deletion and before the base class tears down, so a
    // GL error raised anywhere in the test body fails the test here.
    void TearDown() override {
        ZonelApp::instance().mContexts[ZonelApp::ContextMain].zontureTextures.clear();
        glDeleteTextures(1, &name);
        EXPECT_EQ(zt::GLHarness::takeErrors(), "");
        zt::GLTest::TearDown();
    }

    Texturer library;
    GLuint name = 0;
};

TEST_F(TexturerGLTest, FilteringAndWrapping) {
    struct Case {
        std::uint8_t sample, wrap;
        GLint mag, wrapGL;
    };
    // The last row uses wrap mode 9, which names no mode: it has to fall back to plain repeating.
    for (const Case& c :
         std::vector<Case>{{Texturer::Linear, Texturer::Tile, GL_LINEAR, GL_REPEAT},
                           {Texturer::NearestNeighbor, Texturer::MirroredTile, GL_NEAREST, GL_MIRRORED_REPEAT},
                           {Texturer::Linear, Texturer::StretchBorder, GL_LINEAR, GL_CLAMP_TO_EDGE},
                           {Texturer::Linear, Texturer::NoRepeat, GL_LINEAR, GL_CLAMP_TO_BORDER},
                           {Texturer::Linear, 9, GL_LINEAR, GL_REPEAT}}) {
        SCOPED_TRACE(int(c.wrap));
        library.textures[0].sampleMode = c.sample;
        library.textures[0].wrapMode = c.wrap;
        library.setParametersForZonture(0);
        // The minifying filter is nearest in all rows, also where the sample mode is Linear; the
        // mode decides the magnifying filter alone.
        EXPECT_EQ(texParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(texParameter(GL_TEXTURE_MAG_FILTER), c.mag);
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_S), c.wrapGL);
        EXPECT_EQ(texParameter(GL_TEXTURE_WRAP_T), c.wrapGL);
        // Starts as ones, so that a query that writes nothing cannot pass for the expected
        // transparent black, whose components add up to 0.
        GLfloat border[4] = {1, 1, 1, 1};
        glGetTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
        EXPECT_EQ(border[0] + border[1] + border[2] + border[3], 0.0f);
    }
    library.setParametersForZonture(5);  // no such texture: nothing
}

TEST_F(TexturerGLTest, BlendingAndEnvironmentByMode) {
    struct Case {
        std::uint8_t tile, blend;
        GLint equationRGB, destination, env, combine;
    };
    // The same blend mode takes two routes. Subtract on OnTopHideZonel subtracts in the
    // framebuffer through the blend equation, while on Global it keeps the normal blending and
    // subtracts in the texture environment. Overlay likewise adds through the destination factor
    // on OnTop and through GL_ADD on Local. A combine of 0 means that no combiner is expected.
    const std::vector<Case> cases = {
        {Texturer::Global, Texturer::Multiply, GL_FUNC_ADD, GL_ONE_MINUS_SRC_ALPHA, GL_MODULATE, 0},
        {Texturer::Global, Texturer::Decal, GL_FUNC_ADD, GL_ONE_MINUS_SRC_ALPHA, GL_DECAL, 0},
        {Texturer::Local, Texturer::Overlay, GL_FUNC_ADD, GL_ONE_MINUS_SRC_ALPHA, GL_ADD, 0},
        {Texturer::OnTop, Texturer::Overlay, GL_FUNC_ADD, GL_ONE, GL_MODULATE, 0},
        {Texturer::OnTopHideZonel, Texturer::Subtract, GL_FUNC_REVERSE_SUBTRACT, GL_ONE, GL_MODULATE, 0},
        {Texturer::Global, Texturer::Subtract, GL_FUNC_ADD, GL_ONE_MINUS_SRC_ALPHA, GL_COMBINE, GL_SUBTRACT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tile) + "/" + std::to_string(c.blend));
        // Unbound first, so that finding the name bound below proves that the setup bound it.
        glBindTexture(GL_TEXTURE_2D, 0);
        library.textures[0].tileMode = c.tile;
        library.textures[0].blendMode = c.blend;
        library.setupStateForTexture(0);
        EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), c.equationRGB);
        EXPECT_EQ(integer(GL_BLEND_EQUATION_ALPHA), GL_MAX);
        EXPECT_EQ(integer(GL_BLEND_SRC_RGB), GL_SRC_ALPHA);
        EXPECT_EQ(integer(GL_BLEND_DST_RGB), c.destination);
        EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D));
        EXPECT_EQ(GLuint(integer(GL_TEXTURE_BINDING_2D)), name);
        EXPECT_EQ(environment(GL_TEXTURE_ENV_MODE), c.env);
        if (c.combine) {
            EXPECT_EQ(environment(GL_COMBINE_RGB), c.combine);
            EXPECT_EQ(environment(GL_SOURCE0_RGB), GL_PREVIOUS);
            EXPECT_EQ(environment(GL_SOURCE1_RGB), GL_TEXTURE);
        }
        // The reset has to bring back ordinary blending, modulation and disabled texturing;
        // otherwise state from one row could satisfy the checks of the next.
        library.resetTextureState();
        EXPECT_EQ(integer(GL_BLEND_EQUATION_RGB), GL_FUNC_ADD);
        EXPECT_EQ(integer(GL_BLEND_DST_RGB), GL_ONE_MINUS_SRC_ALPHA);
        EXPECT_EQ(environment(GL_TEXTURE_ENV_MODE), GL_MODULATE);
        EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    }

    // Subtract needs OpenGL 1.3; without it the cell colour is only modulated.
    ZonelApp::instance().mGLVersion = 1.2f;
    library.textures[0].blendMode = Texturer::Subtract;
    library.textures[0].tileMode = Texturer::Global;
    library.setupStateForTexture(0);
    EXPECT_EQ(environment(GL_TEXTURE_ENV_MODE), GL_MODULATE);
    EXPECT_FALSE(library.canUseBlendMode(Texturer::Subtract));
    EXPECT_TRUE(library.canUseBlendMode(Texturer::Decal));
    EXPECT_FALSE(library.canUseBlendMode(static_cast<Texturer::BlendMode>(4)));

    // A texture without pixels draws untextured.
    library.textures[0].data.destroy();
    // No reset has run since the last setup, so the call itself has to leave texturing off.
    library.setupStateForTexture(0);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
    library.setupStateForTexture(-1);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_2D));
}

}  // namespace
