/*
 * Draws into a texture through a framebuffer object whose GL names are made lazily: enable(),
 * getTexID() and getID() run glInit(), which generates the names and lets setSize() allocate the
 * image. Attaching is a separate step, so capture() has to run before drawing can reach the
 * texture. The usual order is enable(), capture(), drawing, disable(); called on a disabled
 * target, capture() does its own enabling and disabling. The flags usable, initialized and enabled
 * steer these methods, and mContext ties the GL names to the context they came from.
 */
#include "foundation/GLIncludes.h"

#include "foundation/TamFBO.h"

#include "foundation/Loggin.h"
#include "foundation/Profiler.h"
#include "foundation/UtilAlerts.h"
#include "foundation/UtilGL.h"

#include <cstdio>
#include <cstdlib>

namespace {

// Once-only flags of the entry-point reports and of the capture trace (process-wide).
bool gReportedBindFunctions = false;
bool gReportedCaptureFunctions = false;
bool gCaptureTraced = false;

const char* existsText(const void* pointer) { return pointer ? "exists" : "does not exist!"; }

void reportFunction(const char* name, const void* pointer) {
    Loggin::instance()(LogLevel::Info, "Function %s %s \n", name, existsText(pointer));
}

// The framebuffer entry points, core where the GL has them, else the EXT forms (same
// signatures and enum values).
struct FramebufferApi {
    // The pointers are read when the struct is constructed, so it has to be built after
    // Util::initGLEW() has filled them in. For that reason it is made afresh where it is needed
    // and not kept.
    PFNGLGENFRAMEBUFFERSPROC gen = glGenFramebuffers ? glGenFramebuffers : glGenFramebuffersEXT;
    PFNGLDELETEFRAMEBUFFERSPROC remove = glDeleteFramebuffers ? glDeleteFramebuffers : glDeleteFramebuffersEXT;
    PFNGLBINDFRAMEBUFFERPROC bind = glBindFramebuffer ? glBindFramebuffer : glBindFramebufferEXT;
    PFNGLFRAMEBUFFERTEXTURE2DPROC attach =
        glFramebufferTexture2D ? glFramebufferTexture2D : glFramebufferTexture2DEXT;
    PFNGLCHECKFRAMEBUFFERSTATUSPROC status =
        glCheckFramebufferStatus ? glCheckFramebufferStatus : glCheckFramebufferStatusEXT;
    PFNGLBINDRENDERBUFFERPROC bindRenderbuffer = glBindRenderbuffer ? glBindRenderbuffer : glBindRenderbufferEXT;

    bool complete() const { return gen && remove && bind && attach && status && bindRenderbuffer; }
};

constexpr const char* kFatalAlert = "There was a problem setting up framebuffer objects on your computer.";

}  // namespace

// The allocated size stays 0 x 0 here, which is how setSize() later knows that the image still has
// to be made.
TamFBO::TamFBO(int widthIn, int heightIn, bool floatsIn, bool depthIn)
    : depth(depthIn), width(widthIn), height(heightIn), floats(floatsIn) {
    Loggin::instance()(LogLevel::Info, "Creating TamFBO:  %i x %i, floats:  %s\n", width, height,
                       floats ? "yes" : "no");
}

TamFBO::~TamFBO() {
    // mContext is a QPointer and turns null by itself when the context is destroyed.
    if (!initialized || !mContext) return;  // nothing made, or its context took it along
    // GL names are plain numbers that count within a context. Deleting them under another one
    // could remove unrelated objects that carry the same numbers.
    if (QOpenGLContext::currentContext() != mContext) {
        Loggin::instance()(LogLevel::Warn, "Leaving the GL objects of FBO [%s]: their context is not current\n",
                           name.c_str());
        return;
    }
    disable();  // deleting a bound framebuffer would leave framebuffer 0 bound
    FramebufferApi api;
    if (api.remove) api.remove(1, &fboID);
    glDeleteTextures(1, &texID);
    CHECK_GL_ERRORS();
}

void TamFBO::glInit() {
    if (initialized) return;
    ScopedBlock block("glInitTamFBO");
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "Initing FBO [%s]\n", name.c_str());

    QOpenGLContext* context = QOpenGLContext::currentContext();
    if (!context || !Util::initGLEW()) {
        // Not a verdict on the GL: the objects are made at the next call with a context current.
        log(LogLevel::Warn, "Unable to init FBO [%s]: no OpenGL context is current\n", name.c_str());
        return;
    }
    FramebufferApi api;
    // Both the extension string and the entry points must be there: a driver may export functions
    // it does not support, and an extension is of no use without its functions.
    const bool offered =
        Util::hasGLExtension("GL_EXT_framebuffer_object") || Util::hasGLExtension("GL_ARB_framebuffer_object");
    if (!offered || !api.complete()) {
        log(LogLevel::Warn, "Framebuffer objects aren't supported on this system!\n");
        // From here enable() and capture() do nothing. initialized stays false, so getTexID() or
        // getID() will run this check again.
        usable = false;
        return;
    }

    log(LogLevel::Info, "Initing FBO [%s] line %i\n", name.c_str(), 1);
    CHECK_GL_ERRORS();
    GLuint framebuffer = 0;
    GLuint texture = 0;
    api.gen(1, &framebuffer);
    glGenTextures(1, &texture);
    fboID = framebuffer;
    texID = texture;
    // This has to precede setSize(), which compares the current context with mContext and
    // allocates nothing when they differ.
    mContext = context;
    log(LogLevel::Info, "Initing FBO [%s] line %i\n", name.c_str(), 2);
    CHECK_GL_ERRORS();

    // initialized is still false at this point, so without noInit setSize() would call back into
    // glInit().
    setSize(width, height, true);
    log(LogLevel::Info, "Initing FBO [%s] line %i\n", name.c_str(), 3);
    CHECK_GL_ERRORS();
    initialized = true;
    usable = true;
    log(LogLevel::Info, "Init complete for FBO [%s]\n", name.c_str());
}

void TamFBO::setSize(int newWidth, int newHeight, bool noInit) {
    // The comparison is with the allocated size, not with width and height, which may hold a
    // request that is still waiting.
    if (newWidth == allocatedWidth && newHeight == allocatedHeight) return;
    Loggin& log = Loggin::instance();
    log(LogLevel::Info, "Resizing FBO [%s] to from %i x %i to %i x %i\n", name.c_str(), allocatedWidth,
        allocatedHeight, newWidth, newHeight);
    allocatedWidth = width = newWidth;
    allocatedHeight = height = newHeight;
    textureTarget = GL_TEXTURE_RECTANGLE_ARB;

    // The new size is already recorded, so the setSize() call inside glInit() returns at once and
    // the image is allocated further down, by this outer call.
    if (!initialized && !noInit) glInit();
    if (!usable) return;
    if (texID == 0 || QOpenGLContext::currentContext() != mContext) {
        // No GL objects yet, or not their context: remember only the request, so that the image
        // is allocated once that is possible.
        if (texID != 0)
            log(LogLevel::Warn, "Unable to resize FBO [%s]: its OpenGL context is not current\n", name.c_str());
        // Asked for 640 x 480 too early, width and height keep those numbers while the allocated
        // size returns to 0 x 0. The later call with 640 x 480 then gets past the early return at
        // the top.
        allocatedWidth = allocatedHeight = 0;
        return;
    }

    GLint internalFormat = GL_RGBA8;
    GLenum format = GL_RGBA;
    GLenum type = GL_UNSIGNED_BYTE;
    // floats is tested first, so the depth format is chosen only for a target without floats.
    if (floats) {
        internalFormat = GL_RGBA32F_ARB;
        type = GL_FLOAT;
    } else if (depth) {
        internalFormat = GL_DEPTH_COMPONENT24;
        format = GL_DEPTH_COMPONENT;
        type = GL_UNSIGNED_INT;
    }

    // The enable state of the target is put back below, but the texture binding is not: texID
    // remains bound to the rectangle target on return.
    const GLboolean targetWasEnabled = glIsEnabled(GL_TEXTURE_RECTANGLE_ARB);
    glEnable(GL_TEXTURE_RECTANGLE_ARB);
    glBindTexture(GL_TEXTURE_RECTANGLE_ARB, texID);
    CHECK_GL_ERRORS();
    // Rectangle textures have no mipmaps and accept no repeating wrap mode, so these settings must
    // stay within that. Nearest filtering returns the stored texels unblended.
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_S, GL_CLAMP);
    glTexParameteri(GL_TEXTURE_RECTANGLE_ARB, GL_TEXTURE_WRAP_T, GL_CLAMP);
    CHECK_GL_ERRORS();
    // A null pointer reserves storage without filling it, so a resize loses the old image and the
    // new contents are undefined until something is drawn.
    glTexImage2D(GL_TEXTURE_RECTANGLE_ARB, 0, internalFormat, newWidth, newHeight, 0, format, type, nullptr);
    CHECK_GL_ERRORS();
    if (!targetWasEnabled) glDisable(GL_TEXTURE_RECTANGLE_ARB);

    FramebufferApi api;
    reactToStatus(api.status(GL_FRAMEBUFFER));
}

// The statuses named incomplete are logged and leave usable alone, since the attachment is made
// later by capture(). The two other failures do not return to the caller.
void TamFBO::reactToStatus(unsigned status) {
    Loggin& log = Loggin::instance();
    const char* incomplete = nullptr;
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE: break;
        case GL_FRAMEBUFFER_UNDEFINED: incomplete = "GL_FRAMEBUFFER_UNDEFINED"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT: incomplete = "GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT_EXT"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT:
            incomplete = "GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT_EXT";
            break;
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: incomplete = "GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: incomplete = "GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT: incomplete = "GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER_EXT"; break;
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT: incomplete = "GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER_EXT"; break;
        case GL_FRAMEBUFFER_UNSUPPORTED_EXT:
            log(LogLevel::Error, "status:  GL_FRAMEBUFFER_UNSUPPORTED_EXT  ...exiting\n");
            usable = false;
            Util::showAlertBeforeExit(kFatalAlert);
            // exit() runs the destructors of static objects but does not unwind the stack, so
            // locals of the callers are not destroyed.
            std::exit(1);
        // This also takes 0, the value glCheckFramebufferStatus returns when the query itself
        // fails.
        default:
            std::printf("FBO status:  %x\n", status);
            Util::showAlertBeforeExit(std::string(kFatalAlert) + " [other FBO Error]");
            std::exit(1);
    }
    if (incomplete) log(LogLevel::Info, "FBO Status:  %s\n", incomplete);
    log(LogLevel::Info, "Done resizing FBO FBO [%s] line %i\n", name.c_str(), 1);
}

void TamFBO::enable() {
    ScopedBlock block("FBO Enable");
    if (Util::initGLEW() && !gReportedBindFunctions) {
        gReportedBindFunctions = true;
        reportFunction("glBindFramebuffer", reinterpret_cast<const void*>(glBindFramebuffer));
        reportFunction("glBindFramebufferEXT", reinterpret_cast<const void*>(glBindFramebufferEXT));
        reportFunction("glBindRenderbuffer", reinterpret_cast<const void*>(glBindRenderbuffer));
        reportFunction("glBindRenderbufferEXT", reinterpret_cast<const void*>(glBindRenderbufferEXT));
    }
    CHECK_GL_ERRORS();
    // Going on while enabled would save this target's own framebuffer as the one to return to, and
    // disable() could no longer reach the original.
    if (!usable || enabled) return;
    if (!initialized) glInit();
    // glInit() can come back without objects in two ways: no current context leaves initialized
    // false, missing support leaves usable false.
    if (!usable || !initialized) return;

    // Viewport and binding have to be read before the two calls below replace them.
    glGetIntegerv(GL_VIEWPORT, savedViewport);
    GLint boundFramebuffer = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &boundFramebuffer);
    savedFramebuffer = boundFramebuffer;
    enabled = true;
    FramebufferApi().bind(GL_FRAMEBUFFER, fboID);
    glViewport(0, 0, width, height);
}

// Nested targets must be disabled in reverse order. If B was enabled inside A, B saved A's
// framebuffer, so B.disable() returns to A and A.disable() then returns to what was bound before.
void TamFBO::disable() {
    if (!usable || !enabled) return;
    FramebufferApi().bind(GL_FRAMEBUFFER, GLuint(savedFramebuffer));
    // The renderbuffer binding is cleared, not restored, because enable() does not save it.
    if (depth) FramebufferApi().bindRenderbuffer(GL_RENDERBUFFER, 0);
    glViewport(savedViewport[0], savedViewport[1], savedViewport[2], savedViewport[3]);
    enabled = false;
}

void TamFBO::capture(unsigned int texture) {
    ScopedBlock block("FBO Capture");
    if (Util::initGLEW() && !gReportedCaptureFunctions) {
        gReportedCaptureFunctions = true;
        reportFunction("glFramebufferTexture2DEXT", reinterpret_cast<const void*>(glFramebufferTexture2DEXT));
        reportFunction("glFramebufferRenderbuffer", reinterpret_cast<const void*>(glFramebufferRenderbuffer));
        reportFunction("glFramebufferRenderbufferEXT", reinterpret_cast<const void*>(glFramebufferRenderbufferEXT));
    }
    if (!usable) return;
    Loggin& log = Loggin::instance();
    if (!gCaptureTraced) log(LogLevel::Info, "TamFBO::capture(), line %i\n", 1);

    const bool wasEnabled = enabled;
    if (!wasEnabled) enable();
    // enable() gives no result, so the flags are tested again; without this the texture would be
    // attached to whatever framebuffer the caller had bound.
    if (!usable || !enabled) return;
    if (!gCaptureTraced) log(LogLevel::Info, "TamFBO::capture(), line %i\n", 2);

    const GLuint attached = texture ? texture : texID;
    // textureTarget is the rectangle target once glInit() has run, so a texture passed in must be
    // a rectangle texture too. The attachment belongs to the framebuffer object and outlasts
    // disable().
    FramebufferApi().attach(GL_FRAMEBUFFER, depth ? GL_DEPTH_ATTACHMENT : GL_COLOR_ATTACHMENT0, textureTarget,
                            attached, 0);
    CHECK_GL_ERRORS();
    if (!gCaptureTraced) log(LogLevel::Info, "TamFBO::capture(), line %i\n", 3);
    // Set only after a complete pass, so the numbered trace covers captures up to the first that
    // gets this far.
    gCaptureTraced = true;

    if (!wasEnabled) disable();
}

std::string TamFBO::getStatusString() {
    FramebufferApi api;
    // To learn about this target, call it between enable() and disable(). Without GLEW or the
    // entry point the status is 0, which reads as "Unknown status".
    const GLenum status = Util::initGLEW() && api.status ? api.status(GL_FRAMEBUFFER) : 0;
    switch (status) {
        case GL_FRAMEBUFFER_COMPLETE: return "FRAMEBUFFER_COMPLETE";
        case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "FRAMEBUFFER_INCOMPLETE";
        case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT";
        case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS_EXT: return "FRAMEBUFFER_INCOMPLETE_DIMENSIONS";
        case GL_FRAMEBUFFER_INCOMPLETE_FORMATS_EXT: return "FRAMEBUFFER_INCOMPLETE_FORMATS";
        case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER";
        case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "FRAMEBUFFER_INCOMPLETE_READ_BUFFER";
        case GL_FRAMEBUFFER_UNSUPPORTED: return "FRAMEBUFFER_UNSUPPORTED";
        default: return "Unknown status";
    }
}

// The result is 0 when glInit() could not make the objects, for instance with no context current.
unsigned TamFBO::getTexID() {
    if (!initialized) glInit();
    return texID;
}

unsigned TamFBO::getID() {
    if (!initialized) glInit();
    return fboID;
}

bool TamFBO::usableInCurrentContext() const {
    // The null test matters: with the context destroyed and none current, both pointers are null
    // and would compare equal.
    return !initialized || (mContext && mContext == QOpenGLContext::currentContext());
}
