/*
 * Loads the GL entry points, reports GL errors, draws text over the canvas and fills mipmapped 2D
 * textures. The GLEW state, the float-texture answer and the text back-off counter are
 * process-wide and have no locking. The GL calls act on whatever context is current. For a
 * picture, textureForPicture comes first, because it leaves the texture bound that
 * uploadWithLevels then fills.
 */
#include "foundation/GLIncludes.h"

#include "foundation/UtilGL.h"

#include "foundation/Loggin.h"
#include "foundation/Settings.h"
#include "foundation/UtilImages.h"
#include "foundation/UtilStrings.h"

#include <QGuiApplication>
#include <QOpenGLContext>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace {

// Set after the first success. From then on initGLEW returns true without looking for a current
// context.
bool gGlewReady = false;

// Whether float textures may be used, once a GL context has answered: -1 until then.
int gFloatTextures = -1;

// A context that keeps failing could report errors forever; we stop draining after this many.
constexpr int kMaxErrorsPerCheck = 32;

}  // namespace

namespace Util {

int gTextTryAgain = 0;

bool initGLEW() {
    if (gGlewReady) return true;
    if (!QOpenGLContext::currentContext()) {
        Loggin::instance()(LogLevel::Warn, "Unable to initialise GLEW: no OpenGL context is current\n");
        return false;
    }
    // Only extensions the driver names get their entry points loaded (no glewExperimental): an
    // entry point we check for is then either real or null, never a dispatch stub.
    glewExperimental = GL_FALSE;
    const GLenum result = glewInit();
    // Without a GLX display (an EGL context) only GLEW's GLX part fails; the GL entry points load.
    if (result != GLEW_OK && result != GLEW_ERROR_NO_GLX_DISPLAY) {
        const GLubyte* text = glewGetErrorString(result);
        Loggin::instance()(LogLevel::Warn, "Unable to initialise GLEW: %s\n",
                           text ? reinterpret_cast<const char*>(text) : "unknown error");
        return false;
    }
    // glewInit's own queries may leave an error flag behind; it is not ours to report.
    for (int i = 0; i < kMaxErrorsPerCheck && glGetError() != GL_NO_ERROR; ++i) {
    }
    gGlewReady = true;
    const GLubyte* version = glGetString(GL_VERSION);
    const GLubyte* renderer = glGetString(GL_RENDERER);
    Loggin::instance()(LogLevel::Info, "GLEW %s ready (OpenGL %s, %s)\n",
                       reinterpret_cast<const char*>(glewGetString(GLEW_VERSION)),
                       version ? reinterpret_cast<const char*>(version) : "unknown",
                       renderer ? reinterpret_cast<const char*>(renderer) : "unknown");
    return true;
}

// The extension string is one space-separated list. When the GL returns none, as without a current
// context, the answer is false.
bool hasGLExtension(const char* name) {
    if (!name || !*name) return false;
    const GLubyte* raw = glGetString(GL_EXTENSIONS);
    if (!raw) return false;
    const std::string_view all(reinterpret_cast<const char*>(raw));
    const std::string_view wanted(name);
    size_t pos = 0;
    while ((pos = all.find(wanted, pos)) != std::string_view::npos) {
        // A hit inside a longer name does not count: GL_EXT_texture is also found at the start of
        // GL_EXT_texture3D, where the next character is 3 and not a space, so the search goes on
        // behind it.
        const bool startsToken = pos == 0 || all[pos - 1] == ' ';
        const size_t end = pos + wanted.size();
        const bool endsToken = end == all.size() || all[end] == ' ';
        if (startsToken && endsToken) return true;
        pos = end;
    }
    return false;
}

void glErrorCallback(int error, const char* file, int line, const char* function) {
    const GLubyte* text = gluErrorString(GLenum(error));
    std::string description = text ? reinterpret_cast<const char*>(text)
                                   : stringWithFormat("Unknown GL Error %x", unsigned(error));
    Loggin::instance()(LogLevel::Warn, "Detected OpenGL error: %s at %s:%i (%s)\n", description.c_str(),
                       file ? file : "?", line, function ? function : "?");
}

bool checkGLErrors(const char* file, int line, const char* function) {
    bool any = false;
    // glGetError hands out one recorded error per call and clears it, so it is asked until it
    // reports none.
    for (int i = 0; i < kMaxErrorsPerCheck; ++i) {
        const GLenum error = glGetError();
        if (error == GL_NO_ERROR) break;
        glErrorCallback(int(error), file, line, function);
        any = true;
    }
    return any;
}

bool drawText(QPainter& painter, int x, int y, const char* format, ...) {
    // The decision uses the count from before this call. After a failure sets it to 100, the next
    // 99 calls take 100 down to 2 and skip, and the one that takes 1 draws again. The count stops
    // at INT_MIN + 1 so that its negation in the message below still fits an int.
    const int taken = gTextTryAgain;
    if (gTextTryAgain > INT_MIN + 1) --gTextTryAgain;
    if (taken >= 2) {
        std::printf("skip text for now...[%i]\n", gTextTryAgain);
        return true;
    }

    std::string text;
    if (format) {
        va_list args;
        va_start(args, format);
        va_list sizing;
        // Measuring uses up an argument list, so it works on a copy and args stays fresh for the
        // real formatting.
        va_copy(sizing, args);
        const int length = std::vsnprintf(nullptr, 0, format, sizing);
        va_end(sizing);
        if (length > 0) {
            // vsnprintf also writes a zero byte, which needs room here and is cut off again
            // afterwards.
            text.resize(size_t(length) + 1);
            std::vsnprintf(text.data(), text.size(), format, args);
            text.resize(size_t(length));
        }
        va_end(args);
    }

    // A painter on a raster widget or image may draw with no GL context current; then there
    // are no GL errors to read.
    const bool haveGL = QOpenGLContext::currentContext() != nullptr;
    // Errors left by earlier GL code are logged and cleared first. Otherwise they would be blamed
    // on the text and start the back-off.
    if (haveGL) checkGLErrors(__FILE__, __LINE__, "drawText");
    painter.drawText(x, y, QString::fromUtf8(text.data(), qsizetype(text.size())));

    bool failed = false;
    for (int i = 0; haveGL && i < kMaxErrorsPerCheck && glGetError() != GL_NO_ERROR; ++i) failed = true;
    if (failed) {
        std::printf("GL ERROR AT DRAW TEXT!!************************!  WILL TRY AGAIN LATER! [%i tries successfully]\n",
                    -gTextTryAgain);
        gTextTryAgain = 100;
        return false;
    }
    return true;
}

QMath::Vec3 getScreenSize(bool allScreens) {
    int right = 0;
    int bottom = 0;
    // Edges are measured from the desktop origin: two 1920 x 1080 screens side by side give 3840 x
    // 1080. A screen lying wholly left of or above the origin does not enlarge the result in that
    // direction.
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect geometry = screen->geometry();
        right = std::max(right, geometry.x() + geometry.width());
        bottom = std::max(bottom, geometry.y() + geometry.height());
        if (!allScreens) break;
    }
    return QMath::Vec3(float(right), float(bottom), 0.0f);
}

bool floatTextureSupported() {
    static const bool allowed = [] {
        bool allow = true;
        Settings::instance().getValue("allowFloatTextures", allow);
        return allow;
    }();
    if (!allowed) return false;
    if (gFloatTextures < 0) {
        // The extension list can only be read with a context current; without one the question
        // stays open and nothing is refused yet.
        if (!QOpenGLContext::currentContext()) return true;
        // Once stored as 0 or 1, the answer is not asked for again, even if another context
        // becomes current.
        gFloatTextures = hasGLExtension("GL_ARB_texture_float") ? 1 : 0;
    }
    return gFloatTextures == 1;
}

void uploadWithLevels(const unsigned char* rgba, const MipLevels& levels) {
    GLint largest = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &largest);
    GLint level = 0;
    auto upload = [&](const unsigned char* pixels, int width, int height) {
        // level stays 0 while pictures are too large, so the first that fits becomes the base.
        // With a limit of 4096, a 10000 x 5000 picture starts at 2500 x 1250. If the limit query
        // leaves 0, nothing is left out.
        if (level == 0 && largest > 0 && (width > largest || height > largest)) return;
        glTexImage2D(GL_TEXTURE_2D, level++, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    };
    // RGBA rows are multiples of 4 bytes, so this alignment means no padding. With 8, the GL would
    // expect 4 extra bytes after each row of odd width.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    upload(rgba, levels.width, levels.height);
    for (const MipLevels::Level& smaller : levels.levels) upload(smaller.pixels.get(), smaller.width, smaller.height);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    // The GL treats a mipmapped texture as incomplete if a level up to the maximum is missing, so
    // the range ends at the last one uploaded: 4 x 4, 2 x 2 and 1 x 1 give a maximum of 2.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, level > 0 ? level - 1 : 0);
}

unsigned textureForPicture(unsigned name, int width, int height, bool levels) {
    GLuint texture = name;
    if (texture) {
        glBindTexture(GL_TEXTURE_2D, texture);
        GLint first[2] = {0, 0};
        GLint second = 0;
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &first[0]);
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &first[1]);
        // A level that was never specified reports width 0, so the width of level 1 tells whether
        // the texture has smaller levels.
        glGetTexLevelParameteriv(GL_TEXTURE_2D, 1, GL_TEXTURE_WIDTH, &second);
        if (first[0] == width && first[1] == height && (second > 0) == levels) return texture;
        glDeleteTextures(1, &texture);
        texture = 0;
    }
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    return texture;
}

}  // namespace Util

void glProfBeginFrame() {}
void glProfCheckpoint(std::string) {}
void glProfEndFrame() {}
