#pragma once
// Shared set-up of the render tests: the core started once per process in a home and a working
// folder of its own (with its own settings file and the program's shaders and images), one
// off-screen GL context standing for the canvas, and frames rendered with drawToBuffer and
// read back as bytes.
//
// Include first: it brings in the GL headers in the right order.

#include "support/GLHarness.h"

#include "core/GLContextResources.h"
#include "core/ZonelApp.h"
#include "drawers/ZonelDrawer.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Settings.h"
#include "foundation/TamFBO.h"
#include "foundation/TamShader.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace rt {

inline const std::string& shippedResources() {
    static const std::string path = std::string(ZONELS_SOURCE_DIR) + "/resources";
    return path;
}

// Home, configuration and state in a temporary folder; the working folder holds a copy of the
// settings file (tests rewrite it) and links to the shaders and images.
struct Environment {
    zt::TempDir dir;
    std::string work = dir.file("work");
    Environment() {
        for (const auto& [name, value] : zt::isolatedEnvironment(dir.path())) setenv(name.c_str(), value.c_str(), 1);
        setenv("ZONELS_AUTO_ANSWER", "no", 1);
        namespace fs = std::filesystem;
        fs::create_directories(work + "/resources");
        zt::writeFile(work + "/resources/defaults.txt", zt::readFile(shippedResources() + "/defaults.txt"));
        for (const char* name : {"HDR2SDR.vert", "HDR2SDR.frag", "ui"})
            fs::create_symlink(shippedResources() + "/" + name, work + "/resources/" + name);
        fs::create_symlink(work + "/resources", work + "/Resources");
        if (chdir(work.c_str()) != 0) std::abort();
    }
};

inline Environment& environment() {
    static Environment env;
    return env;
}

// Replaces the settings file with the shipped one plus extra lines, and reads it.
// The first line of a key counts, so the shipped lines of the keys in extra are left out.
inline void writeSettings(const std::string& extra) {
    auto keyOf = [](const std::string& line) {
        const std::size_t eq = line.find('=');
        std::string key = eq == std::string::npos ? std::string() : line.substr(0, eq);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        return key;
    };
    std::set<std::string> replaced;
    std::istringstream added(extra);
    for (std::string line; std::getline(added, line);)
        if (!keyOf(line).empty()) replaced.insert(keyOf(line));
    std::string text;
    std::istringstream shipped(zt::readFile(shippedResources() + "/defaults.txt"));
    for (std::string line; std::getline(shipped, line);)
        if (!replaced.count(keyOf(line))) text += line + "\n";
    zt::writeFile(environment().work + "/resources/defaults.txt", text + extra + "\n");
    Settings::load("resources/defaults.txt");
}

inline ZonelApp& app() { return ZonelApp::instance(); }

// Puts the settings, the preferences and the core in the state a fresh render test starts
// from, short of making the canvas context current: a caller sets its own extras first.
inline void resetCoreState(bool hqGlow) {
    writeSettings("");
    Prefs& prefs = Prefs::instance();
    prefs.allowTurboMode = false;
    prefs.hqGlow = hqGlow;
    prefs.hqLinePreview = true;
    prefs.previewAA = true;
    prefs.noFBO = false;
    ZonelApp& a = app();
    a.newFile();
    a.mFBOsDisabled = false;
    a.mUseHDR = false;
    a.mShaderTestMode = false;
    a.mTurbo = false;
    a.mTurboTimer = 0.0f;
    a.mGlowDownsample = 4;
    a.mGlowTime = a.mSceneTime = 0.05f;
    a.mExportGlowSampling = 1;
    a.mPreviewAge = 0.0f;
}

// The window's kept frame (the combined frame buffer the canvas shows), RGBA bytes, rows bottom-up.
inline std::vector<std::uint8_t> keptFrame() {
    TamFBO* combined = app().mContexts[ZonelApp::ContextMain].combinedFBO;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(combined->width) * combined->height * 4);
    combined->enable();
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, combined->width, combined->height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    combined->disable();
    return pixels;
}

// One frame read back: rows bottom-up, RGBA bytes.
struct Frame {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;

    zt::Rgba8 at(int x, int y) const {
        if (x < 0 || y < 0 || x >= width || y >= height) return {-1, -1, -1, -1};
        const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 4;
        return {pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    }
};

// Where a frame looks: its size, the zoom and the world point at its centre.
struct View {
    int width = 200;
    int height = 160;
    float zoom = 40.0f;
    float centreX = 0.0f;
    float centreY = 0.0f;

    // The pixel (x from the left, y from the bottom) showing a world point.
    void pixelOf(float wx, float wy, int& x, int& y) const {
        x = static_cast<int>(std::floor((wx - centreX) * zoom + width * 0.5f));
        y = static_cast<int>(std::floor((wy - centreY) * zoom + height * 0.5f));
    }
};

class RenderTest : public ::testing::Test {
    struct HarnessCleanup : testing::Environment {
        void TearDown() override { harness().reset(); }
    };

protected:
    static std::unique_ptr<zt::GLHarness>& harness() {
        static std::unique_ptr<zt::GLHarness> gl;
        return gl;
    }

    static void SetUpTestSuite() {
        static bool started = false;
        if (started) return;
        started = true;
        environment();
        harness() = std::make_unique<zt::GLHarness>(256, 256);
        // The context goes when the tests are done, not among the exit handlers: its
        // rasteriser threads must be gone before the leak check looks at the process.
        testing::AddGlobalTestEnvironment(new HarnessCleanup);
        if (!harness()->ready()) return;
        RenderTarget::setWindowFramebufferSource([] { return static_cast<unsigned>(harness()->screenFramebuffer()); });
        ZonelApp& a = app();
        a.earlyInit();
        a.init();
        a.setGLContext(ZonelApp::ContextMain);
        shadersDisabledAtStart() = a.mShadersDisabled;
    }

    // Whether preparing the set disabled shaders (a test that switches them puts this back).
    static bool& shadersDisabledAtStart() {
        static bool disabled = false;
        return disabled;
    }

    void SetUp() override {
        ASSERT_TRUE(harness() && harness()->ready()) << "No OpenGL for this test: "
                                                     << (harness() ? harness()->failure() : std::string("none"));
        ASSERT_TRUE(harness()->makeCurrent());
        harness()->bindScreen();
        resetCoreState(false);
        ZonelApp& a = app();
        a.mShadersDisabled = shadersDisabledAtStart();
        a.setGLContext(ZonelApp::ContextMain);
        RenderSeams::setMaxFrameSize(0);
        RenderSeams::setImageCompressor({});
    }

    void TearDown() override {
        RenderSeams::setMaxFrameSize(0);
        RenderSeams::setImageCompressor({});
        if (harness() && harness()->ready()) {
            EXPECT_EQ(zt::GLHarness::takeErrors(), "");
        }
    }

    // A canvas of cols x rows cells, every cell opaque in the colour fill(col, row) gives.
    template <typename Fill>
    static void makeCanvas(int x0, int y0, int cols, int rows, Fill fill) {
        DocData& d = app().docData();
        d.cropX0 = x0;
        d.cropY0 = y0;
        d.cropX1 = x0 + cols;
        d.cropY1 = y0 + rows;
        for (int row = y0; row < y0 + rows; ++row)
            for (int col = x0; col < x0 + cols; ++col) {
                Zonel& z = app().mZonels[col + row * ZonelApp::ZONEL_WIDTH];
                const zt::Rgba8 c = fill(col, row);
                z.color[0] = static_cast<unsigned char>(c.r);
                z.color[1] = static_cast<unsigned char>(c.g);
                z.color[2] = static_cast<unsigned char>(c.b);
                z.color[3] = static_cast<unsigned char>(c.a);
            }
    }

    static void setColor(unsigned char* bytes, int r, int g, int b, int a) {
        bytes[0] = static_cast<unsigned char>(r);
        bytes[1] = static_cast<unsigned char>(g);
        bytes[2] = static_cast<unsigned char>(b);
        bytes[3] = static_cast<unsigned char>(a);
    }

    static QMath::Vec3 centreOf(int col, int row) { return app().getCurrentDrawer()->getPosForZonel(col, row); }

    // The view centred on the middle of the canvas.
    static View viewOfCanvas(int width, int height, float zoom) {
        const DocData& d = app().docData();
        const QMath::Vec3 a = centreOf(d.cropX0, d.cropY0);
        const QMath::Vec3 b = centreOf(d.cropX1 - 1, d.cropY1 - 1);
        View v;
        v.width = width;
        v.height = height;
        v.zoom = zoom;
        v.centreX = (a.x + b.x + 0.577f) * 0.5f;
        v.centreY = (a.y + b.y) * 0.5f;
        return v;
    }

    // The description of an export-style frame showing the view.
    static RenderData exportFrame(const View& v, int aa, bool glowOnly = false) {
        const QMath::Vec3 topLeft = app().getCurrentDrawer()->getExportTopLeft();
        RenderData rd;
        rd.width = v.width;
        rd.height = v.height;
        rd.zoom = v.zoom;
        rd.panX = (v.centreX - topLeft.x) * v.zoom / v.width;
        rd.panY = (topLeft.y - v.centreY) * v.zoom / v.height;
        const DocData& d = app().docData();
        rd.lineWidth = d.gridDisabled ? 0.0f : d.outlineWidth;
        rd.aaFactor = aa;
        rd.exporting = true;
        rd.lightUpGrid = false;
        rd.texturing = false;
        rd.noPixelSnap = true;
        rd.canvasColor = QMath::Vec4();
        rd.noTextures = rd.directGlow = rd.applyCanvasMask = false;
        rd.glowOnly = glowOnly;
        rd.opacity = 1.0f;
        rd.lightUpAmount = 1.0f;
        rd.turbo = false;
        return rd;
    }

    static Frame render(const View& v, int aa, bool glowOnly = false) {
        Frame f;
        f.width = v.width;
        f.height = v.height;
        unsigned char* buffer = app().drawToBuffer(exportFrame(v, aa, glowOnly));
        if (buffer) {
            f.pixels.assign(buffer, buffer + static_cast<std::size_t>(v.width) * v.height * 4);
            delete[] buffer;
        }
        return f;
    }

    static zt::Rgba8 pixelAtWorld(const Frame& f, const View& v, float wx, float wy) {
        int x = 0, y = 0;
        v.pixelOf(wx, wy, x, y);
        return f.at(x, y);
    }

    static bool shaderUsable() {
        const TamShader* shader = app().mContexts[ZonelApp::ContextMain].hdrShader;
        return shader && !shader->hasErrors && shader->programID != 0;
    }
};

inline int brightness(const zt::Rgba8& p) { return (p.r + p.g + p.b) / 3; }

}  // namespace rt
