// ZonelApp: the GL resource sets (one per drawing surface) and the images whose GL textures they
// hold: the glow pattern (default or loaded), the canvas image and the background pattern.

#include "foundation/GLIncludes.h"

#include "core/ZonelApp.h"

#include "core/Errand.h"
#include "core/FrameKeeper.h"
#include "core/GlowPattern.h"
#include "core/PreparedPicture.h"

#include "core/Texturer.h"
#include "foundation/BusyWork.h"
#include "foundation/Loggin.h"
#include "foundation/Prefs.h"
#include "foundation/Profiler.h"
#include "foundation/Settings.h"
#include "foundation/TamFBO.h"
#include "foundation/TamShader.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilBridge.h"
#include "foundation/UtilGL.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilStrings.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <locale.h>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

namespace {

unsigned long addressOf(const void* p) { return static_cast<unsigned long>(reinterpret_cast<std::uintptr_t>(p)); }

const char* glText(GLenum name) {
    const GLubyte* text = glGetString(name);
    return text ? reinterpret_cast<const char*>(text) : "";
}

// The leading number of a version string ("4.5 (Compatibility Profile) Mesa 22.3.6"), read with
// "%f" in the "C" numeric locale whatever the process's locale says; 0 when there is none.
float leadingNumber(const char* text) {
    float value = 0.0f;
    if (!text || !*text) return value;
    locale_t c = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
    locale_t previous = c ? uselocale(c) : static_cast<locale_t>(nullptr);
    if (std::sscanf(text, "%f", &value) != 1) value = 0.0f;
    if (c) {
        uselocale(previous);
        freelocale(c);
    }
    return value;
}

// A glow value from the settings file as a byte: clamped into 0..1 first (NaN counts as 0), so
// that no value can wrap around.
unsigned char glowByte(float v) {
    if (!(v > 0.0f)) return 0;
    if (v > 1.0f) v = 1.0f;
    return static_cast<unsigned char>(v * 255.0f);
}

// Uploads an RGBA image with its mipmaps into the bound 2D texture.
void uploadMipmapped(const unsigned char* pixels, int width, int height) {
    gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
}

// Whether a picture of this size can be held in one buffer (checked before any upload).
bool plausibleImage(const unsigned char* pixels, int width, int height) {
    return pixels && ImageLimits::bufferBytes(width, height) != 0;
}

using PreparedPictures::Picture;

// The document's canvas image or glow pattern, its size in width and height.
const unsigned char* pictureOf(const DocData& data, Picture picture, int& width, int& height) {
    if (picture == Picture::Canvas) {
        width = data.mCanvasImageWidth;
        height = data.mCanvasImageHeight;
        return data.mCanvasImageBuffer;
    }
    width = data.mGlowPatternWidth;
    height = data.mGlowPatternHeight;
    return data.mGlowPatternBuffer;
}

// The levels kept for the buffer of that address and size.
struct KeptLevels {
    const unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    std::shared_ptr<const Util::MipLevels> levels;
};

KeptLevels& keptLevels(Picture picture) {
    static KeptLevels kept[2];
    return kept[picture == Picture::Canvas ? 0 : 1];
}

// Fills the texture (a new one in its place when it held a picture of another shape) with the
// picture and its levels, or, without levels (no memory for them), with those GLU makes on this
// thread; smooth filtering, clamped at the edges.
void fillClamped(unsigned& texture, const unsigned char* pixels, int width, int height, const Util::MipLevels* levels) {
    if (levels)
        texture = Util::textureForPicture(texture, levels->width, levels->height, !levels->levels.empty());
    else
        texture = Util::textureForPicture(texture, width, height, true);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    if (levels)
        Util::uploadWithLevels(pixels, *levels);
    else
        uploadMipmapped(pixels, width, height);
}

// Fills the texture with the document's picture (a plausible one) and its levels.
void uploadPicture(unsigned& texture, const DocData& data, Picture picture) {
    int width = 0, height = 0;
    const unsigned char* pixels = pictureOf(data, picture, width, height);
    const auto levels = PreparedPictures::levelsOf(data, picture);
    fillClamped(texture, pixels, width, height, levels.get());
}

// Deletes the textures and forgets their names.
void deleteTextures(std::vector<unsigned>& names) {
    if (!names.empty()) glDeleteTextures(GLsizei(names.size()), names.data());
    names.clear();
}

// A texture name in place of `name`, its texture (and storage) deleted.
void renewTexture(unsigned& name) {
    if (!name) return;
    GLuint texture = name;
    glDeleteTextures(1, &texture);
    texture = 0;
    glGenTextures(1, &texture);
    name = texture;
}

// The file's picture when it decodes whole (Util::loadWholePicture): its pixels handed to the
// caller, its size in width and height; null and 0 x 0 otherwise.
unsigned char* loadWholePicture(const std::string& path, int& width, int& height) {
    const ImageData image = Util::loadWholePicture(path, false);
    width = image.width;
    height = image.height;
    return image.bufferRaw;
}

// A picture that can't be used: freed, the user told, the log told ("%s" is the path).
void rejectImage(unsigned char* pixels, const std::string& path, const char* logFormat) {
    delete[] pixels;
    Util::showMissingFileAlert(path);
    Loggin::instance()(LogLevel::Warn, logFormat, path.c_str());
}

}  // namespace

// ---- Selecting and preparing a set ----------------------------------------------------------

void ZonelApp::setGLContext(ZonelsGLContext c) {
    if (c < ContextMain || c > ContextExport) return;
    const GLContextResources& set = mContexts[c];
    const bool dirty = set.glowTextureDirty || set.canvasTextureDirty || set.zontureTexturesDirty;
    const bool changed = c != mCurrentContext;
    mCurrentContext = c;
    if (changed || dirty || !set.initialized) initGL();
}

void ZonelApp::makeFrameBuffers(bool floats) {
    GLContextResources& set = mContexts[mCurrentContext];
    const int n = mCurrentContext;
    auto remake = [&](TamFBO*& fbo, std::string name) {
        delete fbo;
        fbo = new TamFBO(1024, 1024, floats, false);
        fbo->name = std::move(name);
    };
    remake(set.zonelFBO, Util::stringWithFormat("Zonel FBO context %i", n));
    remake(set.combinedFBO, Util::stringWithFormat("Combined FBO context %i", n));
    remake(set.aaFBO, Util::stringWithFormat("AA FBO context %i", n));
    remake(set.glowFBO, Util::stringWithFormat("Glow FBO, context %i", n));
}

void ZonelApp::initGL() {
    // Sets are prepared inside GL callbacks and export ticks: a picture that fails tells the user
    // once the event loop is back.
    const Util::AlertsWait alertsWait;
    ScopedBlock block("initGL");
    Loggin& log = Loggin::instance();
    GLContextResources& set = mContexts[mCurrentContext];

    if (set.initialized) {
        releaseWaitingTextures();
        genGlowTexture();
        if (set.canvasTextureDirty) genCanvasTexture();
        if (set.zontureTexturesDirty) genZonture();
        return;
    }

    log(LogLevel::Info, "%s line %i\n", "initGL", __LINE__);
    const char* version = glText(GL_VERSION);
    const char* glsl = glText(GL_SHADING_LANGUAGE_VERSION);
    log(LogLevel::Echo, "GL Version:  %s\n", version);
    log(LogLevel::Echo, "GL Vendor:  %s\n", glText(GL_VENDOR));
    log(LogLevel::Echo, "GLSL Version:  %s\n", glsl);
    mGLVersion = leadingNumber(version);
    log(LogLevel::Echo, "Read GL version %f\n", double(mGLVersion));
    log(LogLevel::Echo, "Read GLSL version %f\n", double(leadingNumber(glsl)));
    log(LogLevel::Echo, "GL Renderer:  %s\n", glText(GL_RENDERER));
    GLint max3D = 0;
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &max3D);
    log(LogLevel::Echo, "Max 3D Texture Size:  %i\n", int(max3D));
    for (const std::string& extension : tokenize(glText(GL_EXTENSIONS), " "))
        if (!extension.empty()) log(LogLevel::Info, "GL Extension:  %s\n", extension.c_str());

    const bool glewReady = Util::initGLEW();
    log(LogLevel::Info, "GLEW init result:  %s\n",
        glewReady ? reinterpret_cast<const char*>(glewGetErrorString(GLEW_OK)) : "GLEW could not be initialised");
    if (!glewReady || !(GLEW_EXT_framebuffer_object || GLEW_ARB_framebuffer_object)) mFBOsDisabled = true;

    set.canvasTextureDirty = true;
    set.zontureTexturesDirty = true;

    delete set.hdrShader;
    bool ok = false;
    set.hdrShader = new TamShader("./resources/HDR2SDR", ok);
    if (Prefs::instance().shaderCrashDetected2) {
        log(LogLevel::Info, "Shader crash was detected in the past.  Running with no shaders.\n");
        mShadersDisabled = true;
    }
    bool allowShaders = true;
    if (Settings::instance().getValue("allowShaders", allowShaders) && !allowShaders) {
        log(LogLevel::Info, "Shaders are blocked on this GPU!\n");
        mShadersDisabled = true;
    }
    if (!*glsl) {
        log(LogLevel::Info, "Shaders aren't supported on this GPU\n");
        mShadersDisabled = true;
    }
    log(LogLevel::Info, "First init of shader\n");

    if (!mShadersDisabled) {
        try {
            log(LogLevel::Info, "Begin first shader enable\n");
            set.hdrShader->enable();
            set.hdrShader->disable();
            log(LogLevel::Info, "First shader enable successful\n");
        } catch (...) {
            log(LogLevel::Info, "Caught an exception setting up the shader!  We won't be using them!");
            mShadersDisabled = true;
        }
    }

    if (!RenderGL::blendEquationSeparate(GL_FUNC_ADD, GL_MAX)) {
        log(LogLevel::Info, "No glBlendEquationSeparateEXT function found!\n");
        log(LogLevel::Info, "No glBlendEquationSeparate function found!\n");
    } else if (!glBlendEquationSeparateEXT) {
        log(LogLevel::Info, "No glBlendEquationSeparateEXT function found!\n");
    }

    set.initialized = true;
    set.shareGroup = QOpenGLContext::currentContext() ? QOpenGLContext::currentContext()->shareGroup() : nullptr;
    log(LogLevel::Info, "InitGL: Make glow and BG textures line %i\n", __LINE__);
    // The first context decides for the run whether float textures exist; without them HDR
    // downsampling cannot draw, so it goes off here once and the Glow page shows it off.
    const bool floats = Util::floatTextureSupported();
    if (!floats && mUseHDR) {
        log(LogLevel::Info, "No float textures: HDR downsampling is off\n");
        mUseHDR = false;
    }
    makeFrameBuffers(floats);

    GLuint names[3] = {0, 0, 0};
    glGenTextures(3, names);
    set.glowTexture = names[0];
    set.backgroundTexture = names[1];
    set.canvasTexture = names[2];

    log(LogLevel::Info, "InitGL: Load background image %i\n", __LINE__);
    loadBGPattern("resources/ui/background.png");
    log(LogLevel::Info, "InitGL: gen glow texture %i\n", __LINE__);
    genGlowTexture();
    genCanvasTexture();
    genZonture();
    mGLReady = true;
    log(LogLevel::Info, "InitGL complete line %i\n", __LINE__);
    CHECK_GL_ERRORS();
}

// ---- Textures of the current set ------------------------------------------------------------

void ZonelApp::genGlowTexture() {
    FrameKeeper::instance().forget();  // the kept frame shows the old texture
    GLContextResources& set = mContexts[mCurrentContext];
    set.glowTextureDirty = false;
    if (!set.glowTexture) return;
    if (!plausibleImage(mData.mGlowPatternBuffer, mData.mGlowPatternWidth, mData.mGlowPatternHeight)) return;
    uploadPicture(set.glowTexture, mData, PreparedPictures::Picture::Glow);
    CHECK_GL_ERRORS();
}

void ZonelApp::genCanvasTexture() {
    FrameKeeper::instance().forget();  // the kept frame shows the old texture
    GLContextResources& set = mContexts[mCurrentContext];
    set.canvasTextureDirty = false;
    if (!set.canvasTexture) return;
    if (plausibleImage(mData.mCanvasImageBuffer, mData.mCanvasImageWidth, mData.mCanvasImageHeight)) {
        uploadPicture(set.canvasTexture, mData, PreparedPictures::Picture::Canvas);
    } else {
        const unsigned char clear[2 * 2 * 4] = {};
        fillClamped(set.canvasTexture, clear, 2, 2, nullptr);
    }
    CHECK_GL_ERRORS();
}

void ZonelApp::genZonture() {
    FrameKeeper::instance().forget();  // the kept frame shows the old texture
    GLContextResources& set = mContexts[mCurrentContext];
    set.zontureTexturesDirty = false;
    // One texture per slot of the library and none beyond it: a slot removed, or a library
    // replaced by a smaller one, gives its texture's storage back.
    const std::size_t count = mTexturer ? mTexturer->textures.size() : 0;
    if (set.zontureTextures.size() > count) {
        glDeleteTextures(GLsizei(set.zontureTextures.size() - count), set.zontureTextures.data() + count);
        set.zontureTextures.resize(count);
    }
    if (!mTexturer) return;
    const auto start = std::chrono::steady_clock::now();
    set.zontureTextures.resize(count, 0u);
    for (std::size_t i = 0; i < count; ++i) {
        Texturer::Zonture& z = mTexturer->textures[i];
        unsigned& texture = set.zontureTextures[i];
        if (plausibleImage(z.croppedBuffer, z.bufferW, z.bufferH)) {
            if (z.sampleMode == Texturer::NearestNeighbor) {
                // Sampled from its first level alone (setParametersForZonture): no smaller level
                // is uploaded, nor kept for it.
                z.levels.reset();
                texture = Util::textureForPicture(texture, z.bufferW, z.bufferH, false);
                glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, z.bufferW, z.bufferH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                             z.croppedBuffer);
            } else if (const auto levels = z.mipLevels()) {
                texture = Util::textureForPicture(texture, levels->width, levels->height, !levels->levels.empty());
                Util::uploadWithLevels(z.croppedBuffer, *levels);
            } else {
                texture = Util::textureForPicture(texture, z.bufferW, z.bufferH, true);
                uploadMipmapped(z.croppedBuffer, z.bufferW, z.bufferH);  // no memory for the levels
            }
        } else {
            unsigned char white[16 * 16 * 4];
            std::fill(std::begin(white), std::end(white), static_cast<unsigned char>(255));
            Loggin::instance()(LogLevel::Echo, "Using the zero buffer ):\n");
            texture = Util::textureForPicture(texture, 16, 16, true);
            uploadMipmapped(white, 16, 16);
        }
        mTexturer->setParametersForZonture(static_cast<int>(i));
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    Loggin::instance()(LogLevel::Info, "Texture gen took %.2f ms\n", ms);
    CHECK_GL_ERRORS();
}

void ZonelApp::refreshZonture() {
    for (GLContextResources& set : mContexts) set.zontureTexturesDirty = true;
}

void ZonelApp::releaseWaitingTextures() {
    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context) return;
    const void* group = context->shareGroup();
    for (int c = ContextMain; c <= ContextExport; ++c) {
        GLContextResources& set = mContexts[c];
        if (c == mCurrentContext || !set.initialized || set.shareGroup != group) continue;
        if (set.zontureTexturesDirty) deleteTextures(set.zontureTextures);
        if (set.canvasTextureDirty) renewTexture(set.canvasTexture);
        if (set.glowTextureDirty) renewTexture(set.glowTexture);
    }
}

// ---- The default glow pattern ---------------------------------------------------------------

namespace {

// The default glow pattern for one radial profile (radii R1..R4 in pixels, values V1..V4, linear
// in between). It depends on nothing else, so the last one built is kept and copied: a document
// read builds it at least once, and the pattern costs a square root per pixel.
struct DefaultGlowPattern {
    static constexpr int kSide = 256;
    static constexpr std::size_t kBytes = std::size_t(kSide) * kSide * 4;
    float radius[4] = {};
    float value[4] = {};
    std::vector<unsigned char> pixels;
    // The document buffer last filled with these pixels, while it still holds them: only a
    // pattern read into the default pattern's buffer writes there, and that forgets it.
    const unsigned char* filled = nullptr;
    // The buffer buildGlowTexture made for the default pattern, until it is freed.
    unsigned char* defaultBuffer = nullptr;

    bool builtFor(const float (&r)[4], const float (&v)[4]) const {
        return !pixels.empty() && std::memcmp(radius, r, sizeof radius) == 0 && std::memcmp(value, v, sizeof value) == 0;
    }

    void build(const float (&r)[4], const float (&v)[4]) {
        std::memcpy(radius, r, sizeof radius);
        std::memcpy(value, v, sizeof value);
        filled = nullptr;
        pixels.resize(kBytes);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const float d = std::sqrt(float((x - 128) * (x - 128) + (y - 128) * (y - 128)));
                int k = -1;  // the last profile radius at or inside d
                for (int i = 0; i < 4; ++i)
                    if (d >= radius[i]) k = i;
                float f;
                if (k < 0) {
                    f = value[0];
                } else if (k == 3) {
                    f = value[3];
                } else {
                    const float span = radius[k + 1] - radius[k];
                    const float t = span != 0.0f ? (d - radius[k]) / span : 0.0f;
                    f = t * value[k + 1] + (1.0f - t) * value[k];
                }
                unsigned char* p = pixels.data() + (std::size_t(y) * kSide + std::size_t(x)) * 4;
                p[0] = p[1] = p[2] = glowByte(f);
                p[3] = 255;
            }
        }
    }
};

DefaultGlowPattern& keptGlowPattern() {
    static DefaultGlowPattern kept;
    return kept;
}

}  // namespace

void ZonelApp::buildGlowTexture() {
    Loggin& log = Loggin::instance();
    constexpr int kSide = DefaultGlowPattern::kSide;

    // A default pattern already in place has the right size, and so has the default pattern's
    // buffer holding a read one: it is filled again rather than freed and allocated anew.
    DefaultGlowPattern& kept = keptGlowPattern();
    const bool reuse = mData.mGlowPatternBuffer &&
                       (mData.mGlowPatternBuffer == kept.defaultBuffer ||
                        (!mData.hasCustomGlow && mData.mGlowPatternWidth == kSide && mData.mGlowPatternHeight == kSide));
    if (mData.mGlowPatternBuffer && !reuse) {
        std::printf("delete old glow buffer\n");
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "docData().mGlowPatternBuffer",
            addressOf(mData.mGlowPatternBuffer), "buildGlowTexture");
        delete[] mData.mGlowPatternBuffer;
        mData.mGlowPatternBuffer = nullptr;
    }
    mData.hasCustomGlow = false;

    unsigned char* pixels = reuse ? mData.mGlowPatternBuffer : new unsigned char[DefaultGlowPattern::kBytes];
    mData.mGlowPatternBuffer = pixels;
    kept.defaultBuffer = pixels;
    mData.mGlowPatternWidth = kSide;
    mData.mGlowPatternHeight = kSide;
    std::printf("glow tex is now:  0x%lx [building]\n", addressOf(pixels));
    std::fflush(stdout);

    float radius[4] = {0.0f, 70.0f, 80.0f, 120.0f};
    float value[4] = {0.25f, 1.0f, 0.7f, 0.0f};
    Settings& settings = Settings::instance();
    settings.reload();
    const char* radiusKeys[4] = {"GlowR1", "GlowR2", "GlowR3", "GlowR4"};
    const char* valueKeys[4] = {"GlowV1", "GlowV2", "GlowV3", "GlowV4"};
    for (int k = 0; k < 4; ++k) {
        settings.getValue(radiusKeys[k], radius[k]);
        settings.getValue(valueKeys[k], value[k]);
    }

    if (!kept.builtFor(radius, value)) kept.build(radius, value);
    if (!reuse || kept.filled != pixels) {
        std::memcpy(pixels, kept.pixels.data(), DefaultGlowPattern::kBytes);
        kept.filled = pixels;
    }
    PreparedPictures::forgetLevels(Picture::Glow);
    for (GLContextResources& set : mContexts) set.glowTextureDirty = true;
}

bool GlowPattern::isDefaultBuffer(const unsigned char* buffer) {
    return buffer && buffer == keptGlowPattern().defaultBuffer;
}

void GlowPattern::install(DocData& data, const unsigned char* pixels, std::size_t bytes) {
    DefaultGlowPattern& kept = keptGlowPattern();
    unsigned char* buffer = data.mGlowPatternBuffer;
    if (isDefaultBuffer(buffer) && bytes <= DefaultGlowPattern::kBytes) {
        if (kept.filled == buffer) kept.filled = nullptr;
    } else {
        if (isDefaultBuffer(buffer)) kept.defaultBuffer = nullptr;
        delete[] buffer;
        buffer = new unsigned char[bytes];
    }
    std::memcpy(buffer, pixels, bytes);
    data.mGlowPatternBuffer = buffer;
    data.hasCustomGlow = true;
    PreparedPictures::forgetLevels(Picture::Glow);
}

void GlowPattern::adopt(DocData& data, std::unique_ptr<unsigned char[]> pixels) {
    if (data.mGlowPatternBuffer) {
        Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "docData().mGlowPatternBuffer",
                           addressOf(data.mGlowPatternBuffer), "loadGlowPattern");
        if (isDefaultBuffer(data.mGlowPatternBuffer)) keptGlowPattern().defaultBuffer = nullptr;
        delete[] data.mGlowPatternBuffer;
    }
    data.mGlowPatternBuffer = pixels.release();
    data.hasCustomGlow = true;
    PreparedPictures::forgetLevels(Picture::Glow);
}

// ---- Images from files ------------------------------------------------------------------------

void ZonelApp::loadGlowPattern(std::string path) {
    PreparedPictures::putGlowPattern(*this, PreparedPictures::glowPattern(path));
}

void ZonelApp::loadCanvasImage(std::string path) {
    PreparedPictures::putCanvasImage(*this, PreparedPictures::canvasImage(path));
}

namespace PreparedPictures {

namespace {
std::atomic<std::uint64_t> gDocumentsBegun{0};
}  // namespace

std::uint64_t documentsBegun() { return gDocumentsBegun.load(); }
void noteDocumentBegun() { ++gDocumentsBegun; }

PreparedPicture glowPattern(const std::string& path) {
    PreparedPicture prepared;
    prepared.path = path;
    int width = 0;
    int height = 0;
    std::unique_ptr<unsigned char[]> loaded(loadWholePicture(path, width, height));
    if (!plausibleImage(loaded.get(), width, height)) return prepared;
    int side = 0;
    int sideHeight = 0;
    std::unique_ptr<unsigned char[]> padded(
        Util::padImageToAspectRatio(loaded.get(), width, height, 1.0f, side, sideHeight));
    Loggin::instance()(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "buffer", addressOf(loaded.get()), "loadGlowPattern");
    loaded.reset();
    if (!plausibleImage(padded.get(), side, sideHeight) || BusyWork::stopping()) return prepared;
    prepared.decoded = true;
    prepared.levels = Util::makeMipLevels(padded.get(), side, sideHeight);
    prepared.pixels = std::move(padded);
    prepared.width = side;
    prepared.height = sideHeight;
    return prepared;
}

bool putGlowPattern(ZonelApp& app, PreparedPicture picture) {
    Loggin& log = Loggin::instance();
    const std::string& path = picture.path;
    if (!picture.pixels) {
        rejectImage(nullptr, path, "Couldn't load image %s\n");
        return false;
    }
    DocData& data = app.mData;
    const unsigned char* padded = picture.pixels.get();
    GlowPattern::adopt(data, std::move(picture.pixels));
    data.mGlowPatternWidth = picture.width;
    data.mGlowPatternHeight = picture.height;
    keepLevels(data, Picture::Glow, std::move(picture.levels));
    log(LogLevel::Echo, "setting glow pattern to %s:  %i x %i\n", path.c_str(), picture.width, picture.height);
    log(LogLevel::Echo, "glow tex is now:  0x%lx [line %i]\n", addressOf(padded), __LINE__);
    for (GLContextResources& set : app.mContexts) set.glowTextureDirty = true;
    ++app.mPicturesPut;
    return true;
}

PreparedPicture canvasImage(const std::string& path) {
    PreparedPicture prepared;
    prepared.path = path;
    ImageData picture = Util::loadWholePicture(path, true);
    const std::unique_ptr<char[]> fileBytes(picture.fileBuffer);
    std::unique_ptr<unsigned char[]> pixels(picture.bufferRaw);
    if (!plausibleImage(pixels.get(), picture.width, picture.height)) return prepared;
    prepared.levels = Util::makeMipLevels(pixels.get(), picture.width, picture.height);
    // The process is ending: no copy is made (a PNG takes long).
    if (BusyWork::stopping()) {
        prepared.levels.reset();
        return prepared;
    }
    prepared.decoded = true;

    // The copy for the document file: the file's own bytes where they read back as these pixels
    // (nothing to encode, and a copy no larger than the file), else a PNG made from the pixels.
    unsigned int size = 0;
    std::unique_ptr<unsigned char[]> copy;
    const auto* bytes = reinterpret_cast<const unsigned char*>(fileBytes.get());
    if (bytes && Util::ownBytesServeDocument(bytes, picture.fileLength)) {
        copy.reset(new (std::nothrow) unsigned char[picture.fileLength]);
        if (copy) {
            std::memcpy(copy.get(), bytes, picture.fileLength);
            size = picture.fileLength;
        }
    } else {
        copy.reset(RenderSeams::compressImage(pixels.get(), picture.width, picture.height, "PNG", size));
    }
    if (!copy || size == 0 || size > static_cast<unsigned int>(std::numeric_limits<std::int32_t>::max()))
        return prepared;
    prepared.pixels = std::move(pixels);
    prepared.width = picture.width;
    prepared.height = picture.height;
    prepared.copy = std::move(copy);
    prepared.copySize = size;
    return prepared;
}

bool putCanvasImage(ZonelApp& app, PreparedPicture picture) {
    Loggin& log = Loggin::instance();
    const std::string& path = picture.path;
    if (!picture.decoded) {
        rejectImage(nullptr, path, "Couldn't load canvas BG image %s\n");
        return false;
    }
    // Without its copy the picture could not be saved: the previous image, its copy and the
    // canvas type stay as they are.
    if (!picture.pixels || !picture.copy) {
        log(LogLevel::Warn, "Couldn't keep a copy of the canvas image %s for the document\n", path.c_str());
        Util::showAlert("The image " + path +
                        " could not be prepared for saving with the document.  The canvas image was not changed.");
        return false;
    }

    DocData& data = app.mData;
    if (data.mCanvasImageBufferCompressed) {
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "docData().mCanvasImageBufferCompressed",
            addressOf(data.mCanvasImageBufferCompressed), "loadCanvasImage");
        delete[] data.mCanvasImageBufferCompressed;
        data.mCanvasImageBufferCompressed = nullptr;
    }
    if (data.mCanvasImageBuffer) {
        log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "docData().mCanvasImageBuffer",
            addressOf(data.mCanvasImageBuffer), "loadCanvasImage");
        delete[] data.mCanvasImageBuffer;
        data.mCanvasImageBuffer = nullptr;
    }
    unsigned char* pixels = picture.pixels.release();
    data.mCanvasImageBuffer = pixels;
    data.mCanvasImageWidth = picture.width;
    data.mCanvasImageHeight = picture.height;
    data.mCanvasImageBufferCompressed = picture.copy.release();
    data.CIBufferCompressedSize = static_cast<std::int32_t>(picture.copySize);
    keepLevels(data, Picture::Canvas, std::move(picture.levels));
    log(LogLevel::Echo, "setting canvas pattern to %s:  %i x %i\n", path.c_str(), picture.width, picture.height);
    log(LogLevel::Echo, "canvas tex is now:  0x%lx [line %i]\n", addressOf(pixels), __LINE__);
    for (GLContextResources& set : app.mContexts) set.canvasTextureDirty = true;
    if (data.canvasType == ZonelApp::Color) data.canvasType = ZonelApp::ImageColor;
    if (data.canvasType == ZonelApp::Transparent) data.canvasType = ZonelApp::ImageTransparent;
    ++app.mPicturesPut;
    app.postRedraw(false);
    return true;
}

PreparedPicture canvasImageFromCopy(const unsigned char* bytes, std::size_t size, bool redBlueSwapped) {
    PreparedPicture prepared;
    prepared.path = "the document's canvas image";
    if (!bytes || size == 0 || size > std::size_t(std::numeric_limits<std::int32_t>::max())) return prepared;
    int width = 0, height = 0;
    std::unique_ptr<unsigned char[]> pixels(
        Util::uncompressImage(const_cast<unsigned char*>(bytes), width, height, unsigned(size)));
    Loggin::instance()(LogLevel::Echo, "Read canvas image size of %i x %i\n", width, height);
    if (!plausibleImage(pixels.get(), width, height) || BusyWork::stopping()) return prepared;
    if (redBlueSwapped) {
        const std::size_t n = std::size_t(width) * std::size_t(height);
        for (std::size_t p = 0; p < n; ++p) std::swap(pixels[p * 4], pixels[p * 4 + 2]);
    }
    std::unique_ptr<unsigned char[]> copy(new (std::nothrow) unsigned char[size]);
    if (!copy) return prepared;
    std::memcpy(copy.get(), bytes, size);
    prepared.decoded = true;
    prepared.levels = Util::makeMipLevels(pixels.get(), width, height);
    prepared.pixels = std::move(pixels);
    prepared.width = width;
    prepared.height = height;
    prepared.copy = std::move(copy);
    prepared.copySize = unsigned(size);
    return prepared;
}

PreparedPicture storedGlowPattern(const unsigned char* pixels, std::size_t bytes, int width, int height) {
    PreparedPicture prepared;
    if (!pixels || !bytes || ImageLimits::bufferBytes(width, height) != bytes) return prepared;
    prepared.decoded = true;
    prepared.width = width;
    prepared.height = height;
    prepared.levels = Util::makeMipLevels(pixels, width, height);
    if (bytes > DefaultGlowPattern::kBytes) {
        prepared.pixels.reset(new (std::nothrow) unsigned char[bytes]);
        if (prepared.pixels) std::memcpy(prepared.pixels.get(), pixels, bytes);
    }
    return prepared;
}

std::shared_ptr<const Util::MipLevels> levelsOf(const DocData& data, Picture picture) {
    int width = 0, height = 0;
    const unsigned char* pixels = pictureOf(data, picture, width, height);
    KeptLevels& kept = keptLevels(picture);
    if (!plausibleImage(pixels, width, height)) {
        kept = KeptLevels();
        return nullptr;
    }
    if (!kept.levels || kept.pixels != pixels || kept.width != width || kept.height != height) {
        Loggin::instance()(LogLevel::Info, "Making the texture levels of the %s (%i x %i) here\n",
                           picture == Picture::Canvas ? "canvas image" : "glow pattern", width, height);
        keepLevels(data, picture, Util::makeMipLevels(pixels, width, height));
    }
    return kept.levels;
}

void keepLevels(const DocData& data, Picture picture, std::shared_ptr<const Util::MipLevels> levels) {
    KeptLevels& kept = keptLevels(picture);
    kept.pixels = pictureOf(data, picture, kept.width, kept.height);
    // Levels made from a picture of another size are no levels of this one.
    if (levels && (levels->width != kept.width || levels->height != kept.height)) levels.reset();
    kept.levels = std::move(levels);
}

void forgetLevels(Picture picture) { keptLevels(picture) = KeptLevels(); }

namespace {

template <typename Read, typename Put>
bool give(ZonelApp& app, const std::string& path, Read read, Put put) {
    const Errand errand(nullptr, "while " + path + " was read", "the picture is not used");
    PreparedPicture picture;
    if (!errand.run([&] { picture = read(path); })) return false;
    const bool wentIn = put(app, std::move(picture));
    // The picture goes to the GL at once, still under the busy cursor.
    if (wentIn) Util::showPicturesNow();
    return wentIn;
}

}  // namespace

bool giveCanvasImage(ZonelApp& app, const std::string& path) { return give(app, path, canvasImage, putCanvasImage); }
bool giveGlowPattern(ZonelApp& app, const std::string& path) { return give(app, path, glowPattern, putGlowPattern); }

}  // namespace PreparedPictures

void ZonelApp::loadBGPattern(std::string path) {
    Loggin& log = Loggin::instance();
    int width = 0;
    int height = 0;
    unsigned char* pixels = loadWholePicture(path, width, height);
    if (!plausibleImage(pixels, width, height)) {
        rejectImage(pixels, path, "Couldn't load image %s\n");
        return;
    }
    mBGPatternWidth = width;
    mBGPatternHeight = height;
    log(LogLevel::Info, "setting BG pattern to %s:  %i x %i\n", path.c_str(), width, height);
    const GLuint texture = mContexts[mCurrentContext].backgroundTexture;
    if (texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        uploadMipmapped(pixels, width, height);
        CHECK_GL_ERRORS();
    }
    log(LogLevel::Info, "Deleting %s (%lx) [%s]\n", "buffer", addressOf(pixels), "loadBGPattern");
    delete[] pixels;
}
