// The GL helpers: the error reporter, text drawing that backs off after a GL error, the screen
// extent, the float-texture test and the upload of a picture with the mip levels made for it.

#include "support/GLHarness.h"

#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilImages.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QOpenGLContext>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// The log and preferences go to a temporary folder, set before anything logs.
const bool gIsolated = zt::isolateProcessFolders();

using zt::logMark;
using zt::logSince;

TEST(GLErrorCallback, NamesTheErrorAndThePlace) {
    const struct {
        int error;
        const char* line;
    } cases[] = {
        {GL_INVALID_ENUM, "Detected OpenGL error: invalid enumerant at f.cpp:7 (fn)\n"},
        {GL_OUT_OF_MEMORY, "Detected OpenGL error: out of memory at f.cpp:7 (fn)\n"},
        {0x1234, "Detected OpenGL error: Unknown GL Error 1234 at f.cpp:7 (fn)\n"},
    };
    for (const auto& c : cases) {
        const size_t mark = logMark();
        Util::glErrorCallback(c.error, "f.cpp", 7, "fn");
        EXPECT_NE(logSince(mark).find(std::string("WARN]  ") + c.line), std::string::npos) << logSince(mark);
    }
}

class UtilGLTest : public zt::GLTest {};

TEST_F(UtilGLTest, CheckReportsThePendingErrorAndClearsIt) {
    glEnable(0xFFFF);  // invalid enumerant
    const size_t mark = logMark();
    EXPECT_TRUE(Util::checkGLErrors("here.cpp", 3, "test"));
    const std::string log = logSince(mark);
    EXPECT_NE(log.find("WARN]  Detected OpenGL error: invalid enumerant at here.cpp:3 (test)\n"), std::string::npos)
        << log;
    EXPECT_FALSE(Util::checkGLErrors("here.cpp", 4, "test"));
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
}

// A paint device whose engine records the texts it draws and, when asked, raises a GL error
// while drawing, as a failing GL paint engine would.
class ProbeEngine : public QPaintEngine {
public:
    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawTextItem(const QPointF& p, const QTextItem& item) override {
        drawn += item.text().toStdString();
        ++items;
        if (items == 1) firstPosition = p;
        if (failNextDraw) {
            glEnable(0xFFFF);
            failNextDraw = false;
        }
    }
    Type type() const override { return QPaintEngine::User; }

    std::string drawn;  // every text item's text, in order
    int items = 0;
    QPointF firstPosition;
    bool failNextDraw = false;
};

class ProbeDevice : public QPaintDevice {
public:
    QPaintEngine* paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth: return 200;
            case PdmHeight: return 100;
            case PdmWidthMM: return 53;
            case PdmHeightMM: return 26;
            case PdmNumColors: return 0;
            case PdmDepth: return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY: return 96;
            case PdmDevicePixelRatio: return 1;
            case PdmDevicePixelRatioScaled: return int(QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }
    mutable ProbeEngine engine;
};

// A texture's levels as the GL holds them: each level's size and pixels.
struct TextureLevel {
    int width = 0, height = 0;
    std::vector<unsigned char> pixels;
    bool operator==(const TextureLevel&) const = default;
};

std::vector<TextureLevel> levelsOfBoundTexture() {
    std::vector<TextureLevel> levels;
    for (int level = 0;; ++level) {
        TextureLevel t;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &t.width);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &t.height);
        if (t.width == 0 || t.height == 0) return levels;
        t.pixels.resize(std::size_t(t.width) * std::size_t(t.height) * 4);
        glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, t.pixels.data());
        levels.push_back(std::move(t));
    }
}

std::vector<unsigned char> noise(int width, int height) {
    std::vector<unsigned char> pixels(std::size_t(width) * std::size_t(height) * 4);
    std::uint32_t state = 7;
    for (unsigned char& p : pixels) {
        state = state * 1664525u + 1013904223u;
        p = static_cast<unsigned char>(state >> 24);
    }
    return pixels;
}

// Levels made away from the GL are the ones GLU makes for a picture whose sides are powers of
// two, so the default glow pattern and such pictures look as they did; any other picture keeps its
// own size as the first level and gets every level down to 1 x 1. A picture larger than the GL
// takes starts at its first level that fits.
TEST_F(UtilGLTest, UploadedLevelsAreGLUsForPowersOfTwoAndCompleteForAnySize) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    ASSERT_GT(largest, 0);
    const struct {
        int width, height;
        bool likeGlu;        // compared with gluBuild2DMipmaps of the same picture
        int firstWidth;      // the texture's first level
        int levels;
    } cases[] = {
        {8, 8, true, 8, 4},
        {16, 4, true, 16, 5},
        {1, 8, true, 1, 4},
        {5, 3, false, 5, 3},
        {6, 7, false, 6, 3},
        {int(largest) + 2, 1, false, int(largest + 2) / 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        GLuint textures[2] = {0, 0};  // new ones: no levels left from another case
        glGenTextures(2, textures);
        const std::vector<unsigned char> picture = noise(c.width, c.height);
        const auto levels = Util::makeMipLevels(picture.data(), c.width, c.height);
        ASSERT_NE(levels, nullptr);
        glBindTexture(GL_TEXTURE_2D, textures[0]);
        Util::uploadWithLevels(picture.data(), *levels);
        const std::vector<TextureLevel> ours = levelsOfBoundTexture();
        ASSERT_FALSE(ours.empty());
        EXPECT_EQ(ours.front().width, c.firstWidth);
        if (c.levels) EXPECT_EQ(int(ours.size()), c.levels);
        EXPECT_EQ(ours.back().width, 1);
        EXPECT_EQ(ours.back().height, 1);
        GLint maxLevel = -1;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, &maxLevel);
        EXPECT_EQ(maxLevel, int(ours.size()) - 1) << "the texture is not complete";
        if (c.likeGlu) {
            glBindTexture(GL_TEXTURE_2D, textures[1]);
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, c.width, c.height, GL_RGBA, GL_UNSIGNED_BYTE, picture.data());
            const std::vector<TextureLevel> glu = levelsOfBoundTexture();
            ASSERT_EQ(glu.size(), ours.size());
            for (std::size_t i = 0; i < glu.size(); ++i) EXPECT_TRUE(glu[i] == ours[i]) << "level " << i;
        }
        glDeleteTextures(2, textures);
        EXPECT_EQ(zt::GLHarness::takeErrors(), "");
    }
}

TEST_F(UtilGLTest, DrawTextFormatsAndBacksOffAfterAGLError) {
    ProbeDevice device;
    QPainter painter(&device);
    Util::gTextTryAgain = 0;

    // A pending error from elsewhere is reported as drawText's, and the text is drawn.
    glEnable(0xFFFF);
    size_t mark = logMark();
    EXPECT_TRUE(Util::drawText(painter, 5, 40, "Zoom %d%% %s", 250, "x"));
    EXPECT_NE(logSince(mark).find("invalid enumerant at "), std::string::npos);
    EXPECT_NE(logSince(mark).find("(drawText)"), std::string::npos);
    EXPECT_EQ(device.engine.drawn, "Zoom 250% x");
    EXPECT_EQ(device.engine.firstPosition, QPointF(5, 40));

    // Long texts arrive whole.
    const std::string longText(5000, 'w');
    EXPECT_TRUE(Util::drawText(painter, 0, 10, "%s", longText.c_str()));
    EXPECT_EQ(device.engine.drawn, "Zoom 250% x" + longText);

    // A draw that raises a GL error fails; the next 99 calls skip; then drawing resumes.
    device.engine.drawn.clear();
    device.engine.failNextDraw = true;
    EXPECT_FALSE(Util::drawText(painter, 0, 10, "fails"));
    EXPECT_EQ(device.engine.drawn, "fails");
    for (int i = 0; i < 99; ++i) ASSERT_TRUE(Util::drawText(painter, 0, 10, "skipped %d", i)) << i;
    EXPECT_EQ(device.engine.drawn, "fails");
    EXPECT_TRUE(Util::drawText(painter, 0, 10, "again"));
    EXPECT_EQ(device.engine.drawn, "failsagain");
    EXPECT_EQ(zt::GLHarness::takeErrors(), "");
    painter.end();
}

TEST(ScreenSize, CoversTheXvfbScreen) {
    std::string why;
    ASSERT_NE(zt::application(&why), nullptr) << why;
    const QMath::Vec3 first = Util::getScreenSize(false);
    EXPECT_EQ(first.x, 1280.0f);
    EXPECT_EQ(first.y, 1024.0f);
    EXPECT_EQ(first.z, 0.0f);
    const QMath::Vec3 all = Util::getScreenSize(true);
    EXPECT_GE(all.x, first.x);
    EXPECT_GE(all.y, first.y);
    EXPECT_EQ(all.z, 0.0f);
}

// The float-texture answer reads the setting once, at the first call: a later change of the
// settings file has no effect. Each direction runs in a process of its own.
int floatAnswersAfterSettingChange(const std::string& first, const std::string& second) {
    zt::TempDir dir;
    const std::string path = dir.file("defaults.txt");
    zt::writeFile(path, "allowFloatTextures = " + first + "\n");
    Settings::load(path);
    zt::GLHarness gl;
    if (!gl.ready()) {
        std::fprintf(stderr, "no GL: %s\n", gl.failure().c_str());
        return 10;
    }
    if (!Util::hasGLExtension("GL_ARB_texture_float")) {
        std::fprintf(stderr, "this GL lacks GL_ARB_texture_float\n");
        return 11;
    }
    const bool before = Util::floatTextureSupported();
    zt::writeFile(path, "allowFloatTextures = " + second + "\n");
    Settings::instance().reload();
    const bool after = Util::floatTextureSupported();
    return (before ? 1 : 0) + (after ? 2 : 0);
}

// The GL answers once, with a context current: before that a call with no context refuses
// nothing, and afterwards a call with no context current (a panel's slot) gives the same answer.
// Bits of the result: 1 = before any context, 2 = with the context, 4 = after it was released.
int floatAnswersAroundAContext() {
    zt::TempDir dir;
    const std::string path = dir.file("defaults.txt");
    zt::writeFile(path, "allowFloatTextures = true\n");
    Settings::load(path);
    if (!zt::application()) return 20;
    const bool before = Util::floatTextureSupported();
    zt::GLHarness gl;
    if (!gl.ready()) return 10;
    if (!Util::hasGLExtension("GL_ARB_texture_float")) return 11;
    const bool with = Util::floatTextureSupported();
    QOpenGLContext::currentContext()->doneCurrent();
    if (QOpenGLContext::currentContext()) return 12;
    const bool after = Util::floatTextureSupported();
    return (before ? 1 : 0) + (with ? 2 : 0) + (after ? 4 : 0);
}

TEST(FloatTextures, DecidedOnceWithAContextCurrent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(_exit(floatAnswersAroundAContext()), testing::ExitedWithCode(7), "");
}

TEST(FloatTextures, SettingIsReadOnceAndCanOnlyForbid) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Forbidden, although this GL has GL_ARB_texture_float, and it stays so.
    EXPECT_EXIT(_exit(floatAnswersAfterSettingChange("false", "true")), testing::ExitedWithCode(0), "");
    // Allowed: the extension decides, and a later "false" changes nothing.
    EXPECT_EXIT(_exit(floatAnswersAfterSettingChange("true", "false")), testing::ExitedWithCode(3), "");
}

}  // namespace
