/*
 * Answers questions the frame pipeline asks about its surroundings: which framebuffer stands for
 * the window, whether a canvas context can be made current, which separate-blend entry point
 * exists and how large a frame may be. Process-wide functions can stand in for the built-in
 * answers: a setter moves one in, and the matching call uses it when it is non-empty or else falls
 * back to Qt, the measured time or Util. These globals carry no lock, so setters and callers need
 * an order between them.
 */
#include "foundation/GLIncludes.h"

#include "core/GLContextResources.h"

#include "foundation/UtilGL.h"
#include "foundation/UtilImages.h"

#include <utility>

namespace {
std::function<unsigned()> gWindowFramebuffer;
std::function<bool()> gCanvasContext;
int gMaxFrameSize = 0;
RenderSeams::ImageCompressor gCompressor;
RenderSeams::PassTimer gPassTimer;
}  // namespace

namespace RenderTarget {

void setWindowFramebufferSource(std::function<unsigned()> source) { gWindowFramebuffer = std::move(source); }

unsigned windowFramebuffer() {
    if (gWindowFramebuffer) return gWindowFramebuffer();
    QOpenGLContext* context = QOpenGLContext::currentContext();
    return context ? context->defaultFramebufferObject() : 0u;
}

void bindWindow() {
    // The bind functions are pointers that stay null until the loader has run, so the load comes
    // before they are tested.
    if (!Util::initGLEW()) return;
    const GLuint window = windowFramebuffer();
    if (glBindFramebuffer)
        glBindFramebuffer(GL_FRAMEBUFFER, window);
    else if (glBindFramebufferEXT)
        glBindFramebufferEXT(GL_FRAMEBUFFER_EXT, window);
}

void setCanvasContextSource(std::function<bool()> makeCurrent) { gCanvasContext = std::move(makeCurrent); }

bool makeCanvasCurrent() {
    if (gCanvasContext) return gCanvasContext();
    return QOpenGLContext::currentContext() != nullptr;
}

}  // namespace RenderTarget

namespace RenderGL {

bool blendEquationSeparate(unsigned rgb, unsigned alpha) {
    if (glBlendEquationSeparate) {
        glBlendEquationSeparate(rgb, alpha);
        return true;
    }
    if (glBlendEquationSeparateEXT) {
        glBlendEquationSeparateEXT(rgb, alpha);
        return true;
    }
    return false;
}

bool blendFuncSeparate(unsigned srcRGB, unsigned dstRGB, unsigned srcAlpha, unsigned dstAlpha) {
    if (glBlendFuncSeparate) {
        glBlendFuncSeparate(srcRGB, dstRGB, srcAlpha, dstAlpha);
        return true;
    }
    if (glBlendFuncSeparateEXT) {
        glBlendFuncSeparateEXT(srcRGB, dstRGB, srcAlpha, dstAlpha);
        return true;
    }
    return false;
}

}  // namespace RenderGL

namespace RenderSeams {

void setMaxFrameSize(int pixels) { gMaxFrameSize = pixels > 0 ? pixels : 0; }

int maxFrameSize() {
    GLint limit = 0;
    glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &limit);
    // The cap can only lower the limit: where the GL allows 16384, a cap of 4096 gives 4096 and a
    // cap of 20000 gives 16384. A limit of 0, from a query that wrote nothing, lets the cap stand
    // alone.
    if (gMaxFrameSize > 0 && (limit <= 0 || gMaxFrameSize < limit)) return gMaxFrameSize;
    return limit;
}

void setImageCompressor(ImageCompressor compressor) { gCompressor = std::move(compressor); }

unsigned char* compressImage(unsigned char* rgba, int width, int height, std::string format, unsigned int& size) {
    if (gCompressor) return gCompressor(rgba, width, height, std::move(format), size);
    return Util::compressImage(rgba, width, height, std::move(format), size);
}

void setPassTimer(PassTimer timer) { gPassTimer = std::move(timer); }

double passSeconds(Pass pass, int glowFactor, double measured) {
    return gPassTimer ? gPassTimer(pass, glowFactor, measured) : measured;
}

}  // namespace RenderSeams
